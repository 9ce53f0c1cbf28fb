// The Zemic containers: chunks bound by the file that holds them, the layout an export
// writes from a sample set, and the status of every way an import can fail, with the names
// it makes checked before anything is written.
#include "main/zemic.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/interrupt.h"
#include "platform/msgbox.h"
#include "platform/work_lock.h"
#include "testing/files.h"
#include "testing/other_user.h"
#include "testing/ordalix_falsos.h"
#include "testing/preload.h"

namespace kestro::ordalix {
namespace {

namespace fs = std::filesystem;

std::string Comprimento(uint32_t n) {
  return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 24)};
}
std::string Bloco(const std::string& dados) { return Comprimento(static_cast<uint32_t>(dados.size())) + dados; }

// Every file under the working folder, but the work files of ".\temp\".
std::set<std::string> Arquivos() {
  std::set<std::string> nomes;
  for (const auto& e : fs::recursive_directory_iterator("."))
    if (e.is_regular_file() && e.path().string().rfind("./temp/", 0) != 0) nomes.insert(e.path().string());
  return nomes;
}

TEST(ZemicTest, ChunksAreBoundByTheFileThatHoldsThem) {
  ASSERT_TRUE(GravaBloco("c.bin", "abc", 3, false));
  ASSERT_TRUE(GravaBloco("c.bin", "", 0, false));
  ASSERT_TRUE(GravaBloco("c.bin", "defgh", 5, false));
  EXPECT_EQ(LeBloco("c.bin", 1, 10), "abc");
  EXPECT_EQ(LeBloco("c.bin", 2, 10), "");
  EXPECT_EQ(LeBloco("c.bin", 3, 2), "de");
  EXPECT_FALSE(LeBloco("c.bin", 4, 10));
  EXPECT_FALSE(LeBloco("nenhum.bin", 1, 10));
  ASSERT_TRUE(ExtraiBloco("d.bin", "c.bin", 3));
  EXPECT_EQ(testkit::ReadFile("d.bin"), "defgh");

  // A length past the end of the file, however the file goes on, and a cut length.
  testkit::WriteFile("grande.bin", Comprimento(0xFFFFFFFF) + std::string(100, 'x'));
  EXPECT_FALSE(LeBloco("grande.bin", 1, 60));
  EXPECT_FALSE(LeBloco("grande.bin", 2, 60));
  EXPECT_FALSE(ExtraiBloco("e.bin", "grande.bin", 1));
  EXPECT_FALSE(fs::exists("e.bin"));
  testkit::WriteFile("cortado.bin", Bloco("abc") + "\x05\x00");
  EXPECT_FALSE(LeBloco("cortado.bin", 2, 60));
  testkit::WriteFile("curto.bin", Comprimento(10) + "abc");
  EXPECT_FALSE(LeBloco("curto.bin", 1, 2));

  // An empty file is no chunk; a header goes in front of what is there.
  testkit::WriteFile("vazio.bin", "");
  EXPECT_FALSE(AnexaArquivo("c.bin", "vazio.bin", false));
  fs::create_directories("temp");
  Identificacao id{};
  id[0] = 'Q';
  ASSERT_TRUE(InsereCabecalho(id, "c.bin"));
  EXPECT_EQ(testkit::ReadFile("c.bin"), Bloco(std::string(id.data(), 60)) + Bloco("abc") + Bloco("") + Bloco("defgh"));
  EXPECT_FALSE(fs::exists("temp/tmp.bin"));
}

class ZemicExporta : public testing::Test {
 protected:
  void SetUp() override {
    const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd QM510_12345678";
    ASSERT_EQ(std::system(comando.c_str()), 0);
    fs::create_directories("exp");
    fs::create_directories("temp");
  }
  ResultadoLinha Exporta(const std::string& tipo, int resposta = platform::kIdYes) {
    perguntas_.clear();
    return ExportaConjunto("exp/", "QM510_12345678", tipo, "25/12/10 09:30:07", [&](const std::string& t) {
      perguntas_.push_back(t);
      return resposta;
    });
  }
  std::vector<std::string> perguntas_;
};

TEST_F(ZemicExporta, AFiscalMemoryAndDetailTapeSet) {
  ASSERT_EQ(Exporta("TDM").status, "Exportado");
  EXPECT_TRUE(perguntas_.empty());
  const std::string mf = "exp/345678_20101225_093007.MF", mfd = "exp/345678_20101225_093007.MFD";
  const std::string imagem = testkit::ReadFile("mfd/QM510_12345678.4");
  const std::string fluxo1 = testkit::ReadFile("mfd/QM510_12345678.1");
  std::string id(60, '\0');
  id.replace(0, 20, imagem.substr(20, 20));
  id.replace(30, 20, imagem.substr(144, 20));
  std::string cabecalho(20, '\0');
  cabecalho[0] = '2';
  // The stream begins with three 0x16 bytes: its dates stand seven bytes further on.
  ASSERT_EQ(fluxo1.substr(0, 3), "\x16\x16\x16");
  cabecalho.replace(2, 8, fluxo1.substr(204, 8));
  cabecalho.replace(11, 8, fluxo1.substr(212, 8));
  EXPECT_EQ(testkit::ReadFile(mf), Bloco(id) + Bloco(cabecalho) + Bloco(imagem));
  EXPECT_EQ(testkit::ReadFile(mfd), Bloco(fluxo1) + Bloco(testkit::ReadFile("mfd/QM510_12345678.2")) +
                                        Bloco(testkit::ReadFile("mfd/QM510_12345678.3")));

  // The same set again: the question, then the operator's answer.
  EXPECT_EQ(Exporta("TDM", platform::kIdNo).status, "Arquivo já exportado");
  EXPECT_EQ(perguntas_, std::vector<std::string>({"Arquivo\r\nQM510_12345678\r\n já exportado!\r\nDeseja substituir?"}));
  const ResultadoLinha cancelado = Exporta("MFD", platform::kIdCancel);
  EXPECT_EQ(cancelado.status, "Interrompido");
  EXPECT_TRUE(cancelado.interrompe);

  // Without the status member the detail tape goes in two chunks; a fiscal memory of kind
  // "MF" carries "3" and no dates.
  fs::remove("mfd/QM510_12345678.3");
  ASSERT_EQ(Exporta("MFD").status, "Exportado");
  EXPECT_EQ(LeBloco(mfd, 3, 10), std::nullopt);
  ASSERT_EQ(Exporta("MF").status, "Exportado");
  EXPECT_EQ(LeBloco(mf, 2, 20), "3" + std::string(19, '\0'));
}

// An export reads the set while no import stores one member by member: it takes the work
// folder's lock, as imports and runs do, for the whole row, its question included.
TEST_F(ZemicExporta, OneExportImportOrRunAtATimeInTheInstallation) {
  {
    platform::WorkFolderLock outra;
    ASSERT_TRUE(outra.TryLock("temp"));
    for (const char* tipo : {"MF", "MFD", "TDM", "RZ"}) {
      EXPECT_EQ(Exporta(tipo).status, "Falha: Outra decodificação ou importação em andamento nesta instalação") << tipo;
      EXPECT_TRUE(perguntas_.empty()) << tipo;
    }
    EXPECT_TRUE(fs::is_empty("exp"));
  }
  ASSERT_EQ(Exporta("MFD").status, "Exportado");
  bool ocupada = false;
  const ResultadoLinha r =
      ExportaConjunto("exp/", "QM510_12345678", "MFD", "25/12/10 09:30:07", [&ocupada](const std::string&) {
        platform::WorkFolderLock outra;
        ocupada = !outra.TryLock("temp") && outra.lastError() == EWOULDBLOCK;
        return platform::kIdYes;
      });
  EXPECT_TRUE(ocupada) << "the work folder was free while the row's question waited";
  EXPECT_EQ(r.status, "Exportado");
}

TEST_F(ZemicExporta, AZReportAndTheErrorsOfEachPart) {
  testkit::WriteFile("mfd/QM510_12345678.5", "quadros");
  ASSERT_EQ(Exporta("RZ").status, "Exportado");
  ASSERT_EQ(Exporta("RZ").status, "Exportado");  // copied again without a question
  EXPECT_TRUE(perguntas_.empty());
  EXPECT_EQ(testkit::ReadFile("exp/345678_20101225_093007.RZ"), "quadros");

  const struct {
    const char* apaga;
    const char* tipo;
    const char* status;
  } casos[] = {
      {"mfd/QM510_12345678.5", "RZ", "Erro 1"},  {"mfd/QM510_12345678.1", "TDM", "Erro 2"},
      {"mfd/QM510_12345678.4", "MF", "Erro 4"},  {"mfd/QM510_12345678.1", "MFD", "Erro 7"},
      {"mfd/QM510_12345678.2", "MFD", "Erro 8"},
  };
  // Each names the file it could not read, and the cause in words.
  for (const auto& c : casos) {
    SetUp();
    fs::remove_all("exp");
    fs::create_directories("exp");
    fs::remove(c.apaga);
    const std::string status = Exporta(c.tipo).status;
    EXPECT_EQ(status.rfind(std::string(c.status) + " - Erro ao ", 0), 0u) << status;
    EXPECT_NE(status.find(fs::absolute(c.apaga).string()), std::string::npos) << status;
    EXPECT_NE(status.find(" (2): "), std::string::npos) << status;
    EXPECT_TRUE(fs::is_empty("exp")) << status;
  }
  SetUp();
  testkit::WriteFile("mfd/QM510_12345678.4", std::string(255, 'x'));  // too short for its identification
  EXPECT_EQ(Exporta("MF", platform::kIdYes).status,
            "Erro 5 - Erro ao ler " + fs::absolute("mfd/QM510_12345678.4").string());
  EXPECT_TRUE(fs::is_empty("exp"));
}

// A container is written whole before it takes its name: a disk that fills up, or a member
// that cannot be read (the status member too), fails the export with the file and the cause,
// and the container exported before stays as it was, with no other file beside it.
TEST_F(ZemicExporta, AFailedExportLeavesTheEarlierContainer) {
  ASSERT_EQ(Exporta("TDM").status, "Exportado");
  const std::string mf = "exp/345678_20101225_093007.MF", mfd = "exp/345678_20101225_093007.MFD";
  const std::string antesMF = testkit::ReadFile(mf), antesMFD = testkit::ReadFile(mfd);
  const auto intactos = [&] {
    EXPECT_EQ(testkit::ReadFile(mf), antesMF);
    EXPECT_EQ(testkit::ReadFile(mfd), antesMFD);
    EXPECT_EQ(std::distance(fs::directory_iterator("exp"), fs::directory_iterator{}), 2);
  };
  // The set changed since: a new export would differ.
  testkit::WriteFile("mfd/QM510_12345678.2", testkit::ReadFile("mfd/QM510_12345678.2") + "mais");
  for (const char* tipo : {"MFD", "MF"}) {
    std::string status;
    testkit::WithFileSizeLimit(1000, [&] {
      status = Exporta(tipo).status;
      return 0;
    });
    const std::string codigo = std::string(tipo) == "MF" ? "Erro 4" : "Erro 7";
    EXPECT_EQ(status, codigo + " - Erro ao gravar " + fs::absolute(std::string(tipo) == "MF" ? mf : mfd).string() +
                          " (27): arquivo grande demais") << status;
    intactos();
  }
  // A status member that is there but is no file it can read.
  fs::rename("mfd/QM510_12345678.3", "guardado.3");
  fs::create_directory("mfd/QM510_12345678.3");
  const std::string status = Exporta("MFD").status;
  EXPECT_EQ(status.rfind("Erro 9 - Erro ao ler " + fs::absolute("mfd/QM510_12345678.3").string() + " (21): ", 0), 0u)
      << status;
  intactos();
  // An empty one is left out, as a missing one.
  fs::remove("mfd/QM510_12345678.3");
  testkit::WriteFile("mfd/QM510_12345678.3", "");
  ASSERT_EQ(Exporta("MFD").status, "Exportado");
  EXPECT_EQ(LeBloco(mfd, 3, 10), std::nullopt);
  EXPECT_EQ(LeBloco(mfd, 2, 1 << 20), testkit::ReadFile("mfd/QM510_12345678.2"));
  // The two containers of a set take their names together: when the second cannot (a folder
  // stands at its name), the first goes back to the earlier one.
  const std::string antesMF2 = testkit::ReadFile(mf);
  testkit::WriteFile("mfd/QM510_12345678.4", testkit::ReadFile("mfd/QM510_12345678.4").substr(0, 300));
  fs::remove(mfd);
  fs::create_directories(mfd + "/ocupado");
  const std::string tdm = Exporta("TDM").status;
  EXPECT_EQ(tdm.rfind("Erro 8 - Erro ao gravar " + fs::absolute(mfd).string() + " (21): ", 0), 0u) << tdm;
  EXPECT_EQ(testkit::ReadFile(mf), antesMF2);
  EXPECT_TRUE(testkit::HiddenTemporaries("exp").empty());
}

// A killed export leaves its hidden files where the containers go (one begun, an earlier
// one kept aside), and a killed import leaves its own in ".\mfd\": the next export sweeps
// the first, the next import the second; only the exact forms of writers that have ended go.
TEST_F(ZemicExporta, TheNextExportOrImportSweepsWhatAKilledOneLeft) {
  ASSERT_EQ(Exporta("TDM").status, "Exportado");
  const pid_t terminado = fork();
  if (terminado == 0) _exit(0);
  ASSERT_GT(terminado, 0);
  ::waitpid(terminado, nullptr, 0);
  const std::string morto = std::to_string(terminado);
  const std::string mf = "exp/345678_20101225_093007.MF", mfd = "exp/345678_20101225_093007.MFD";
  struct Caso {
    std::string arquivo;
    bool varrido;
  };
  std::vector<Caso> casos = {
      {"exp/.345678_20101225_093007.MF.~kestro-" + morto + "-1-0.tmp", true},   // a container begun
      {"exp/.345678_20101225_093007.MFD.~kestro-" + morto + "-1-1.tmp", true},  // the earlier one kept
      {"exp/.backup.2019.1.tmp", false},                                              // a user's
      {"exp/.345678_20101225_093007.MF." + morto + ".0.tmp", false},
      {"mfd/.QM510_12345678.1.~kestro-" + morto + "-1-0.tmp", true},
      {"mfd/.notas." + morto + "-1.tmp", false},
  };
  const testkit::LiveProcess vivo;
  for (const auto& c : testkit::SweepCases("345678_20101225_093007.MF", vivo))
    casos.push_back({"exp/" + c.name, c.swept});
  for (const auto& c : casos) testkit::WriteFile(c.arquivo, "");
  fs::remove(casos[1].arquivo);
  fs::create_hard_link(mfd, casos[1].arquivo);
  ASSERT_EQ(Exporta("MF").status, "Exportado");
  for (const auto& c : casos) {
    if (!c.arquivo.starts_with("exp/")) continue;
    EXPECT_EQ(fs::exists(c.arquivo), !c.varrido) << c.arquivo;
  }
  testkit::DriverFalso driver;
  const ResultadoLinha r =
      ImportaContainer(driver, mfd, "MFD", "c", [](const std::string&) { return platform::kIdYes; });
  EXPECT_EQ(r.status, "Importado");
  for (const auto& c : casos) EXPECT_EQ(fs::exists(c.arquivo), !c.varrido) << c.arquivo;
}

// The containers go only into a folder no one else may change: one open to others' writes,
// sticky or not, or another user's, is refused and named with how to close it, before a
// container's name there is looked at.
TEST_F(ZemicExporta, AFolderOthersMayChangeTakesNoContainer) {
  const std::string exp = fs::canonical("exp").string();
  for (const mode_t modo : {01777, 0777}) {
    ASSERT_EQ(::chmod("exp", modo), 0);
    const std::string status = Exporta("TDM").status;
    EXPECT_EQ(status.rfind("Falha: A pasta de exportação " + exp + " pode ser alterada por outros usuários", 0), 0u)
        << status;
    EXPECT_NE(status.find("restrinja-a: chmod go-w " + exp), std::string::npos) << status;
    EXPECT_TRUE(fs::is_empty("exp"));
  }
  ASSERT_EQ(::chmod("exp", 0755), 0);
  if (!testkit::CanActAsOtherUser()) GTEST_SKIP() << "a folder of another user needs root to make";
  ASSERT_EQ(::chown("exp", testkit::kOtherUser, testkit::kOtherUser), 0);
  const std::string status = Exporta("MF").status;
  EXPECT_NE(status.find(" (dono 12345, modo 0755); restrinja-a: chown root " + exp), std::string::npos) << status;
  EXPECT_TRUE(fs::is_empty("exp"));
}

// An image as long as the header the readers take first.
std::string Imagem(const std::string& inicio) { return inicio + std::string(256 - inicio.size(), '\xFF'); }

// An ".MF" container: identification, kind header, image.
std::string ContainerMF(const std::string& modelo, const std::string& serie,
                        const std::string& imagem = Imagem("IMAGEM")) {
  std::string id(60, '\0');
  id.replace(0, modelo.size(), modelo);
  id.replace(42, serie.size(), serie);
  return Bloco(id) + Bloco(std::string(20, '\0')) + Bloco(imagem);
}

// Stream 2 with the serial-number field (65) as given.
std::string Fluxo2(const std::string& campo65) {
  std::string f;
  for (int i = 1; i < 65; ++i) f += "x\xFF";
  return f + campo65 + "\xFF" + "fim\xFF";
}

TEST(ZemicImporta, EveryStatusAndNothingWrittenOutsideTheCaptures) {
  fs::create_directories("mfd");
  fs::create_directories("temp");
  testkit::DriverFalso driver;
  const std::string fluxo1 = "\x16\x16\x16" "0000" "10053" "RESTO";
  const struct {
    const char* tipo;
    std::string container;
    const char* status;
    const char* armazenado;
  } casos[] = {
      {"MF", ContainerMF("QM510               ", "12345678"), "Importado", "QM510_12345678"},
      {"MF", ContainerMF("QM720 L", "87654321"), "Importado", "QM720_L_87654321"},
      {"MF", ContainerMF("MFD", "00000001"), "Importado", "MFD_00000001"},
      {"MF", ContainerMF("MFDX", "00000001"), "Inválido", ""},
      {"MF", ContainerMF("OUTRO", "00000001"), "Inválido", ""},
      {"MF", ContainerMF("QM51/../x", "12345678"), "Inválido", ""},
      {"MF", ContainerMF("QM510", "1234/../"), "Inválido", ""},
      {"MF", Comprimento(0xFFFFFFFF) + std::string(100, 'x'), "Erro ao ler (01)", ""},
      {"MF", ContainerMF("QM510", "12345678").substr(0, 64 + 24), "Erro ao ler (02)", ""},
      // An empty image, or one shorter than its header, is no fiscal memory to store.
      {"MF", ContainerMF("QM510", "12345677", ""), "Erro ao ler (02)", ""},
      {"MF", ContainerMF("QM510", "12345677", std::string(255, 'x')), "Erro ao ler (02)", ""},
      {"MFD", Bloco(fluxo1) + Bloco(Fluxo2("QM051000000012345679")) + Bloco("status"), "Importado",
       "QM510_12345679"},
      {"MFD", Comprimento(0xFFFFFFFF) + fluxo1, "Erro ao ler (1)", ""},
      {"MFD", Bloco(fluxo1), "Erro ao ler (2)", ""},
      {"MFD", Bloco("10053") + Bloco(Fluxo2("QM051000000012345679")), "Erro ao ler (4)", ""},
      {"MFD", Bloco("99999ABCDEFGH") + Bloco(Fluxo2("QM051000000012345679")), "Inválido", ""},
      {"MFD", Bloco(fluxo1) + Bloco(Fluxo2("QM05100000001234567")), "Erro ao ler (7)", ""},
      {"MFD", Bloco(fluxo1) + Bloco(Fluxo2("QM0510000000../../xy")), "Erro ao ler (7)", ""},
      {"RZ", "", "Erro ao ler (3)", ""},
  };
  int n = 0;
  for (const auto& c : casos) {
    const std::set<std::string> antes = Arquivos();
    const std::string caminho = "c" + std::to_string(++n) + "." + c.tipo;
    testkit::WriteFile(caminho, c.container);
    const ResultadoLinha r =
        ImportaContainer(driver, caminho, c.tipo, "c", [](const std::string&) { return platform::kIdYes; });
    EXPECT_EQ(r.status, c.status) << caminho;
    EXPECT_EQ(r.armazenado, c.armazenado) << caminho;
    EXPECT_EQ(r.importado, std::string(c.status) == "Importado") << caminho;
    std::set<std::string> novos = Arquivos();
    for (const auto& a : antes) novos.erase(a);
    novos.erase("./" + caminho);
    for (const auto& a : novos) EXPECT_EQ(a.rfind("./mfd/" + std::string(c.armazenado) + ".", 0), 0u) << caminho << ": " << a;
  }
  // The detail tape's status chunk is not taken; the stored streams are the chunks.
  EXPECT_EQ(testkit::ReadFile("mfd/QM510_12345679.1"), fluxo1);
  EXPECT_FALSE(fs::exists("mfd/QM510_12345679.3"));
  EXPECT_EQ(testkit::ReadFile("mfd/QM720_L_87654321.4"), Imagem("IMAGEM"));
  EXPECT_FALSE(fs::exists("mfd/QM510_12345677.4"));
}

// A set is stored only in a folder no one else may fill, in an installation no one else may
// change: refused, the row's status naming the folder and how to close it, nothing written.
TEST(ZemicImporta, AFolderOthersMayChangeIsRefusedAndNamed) {
  testkit::DriverFalso driver;
  testkit::WriteFile("c.MF", ContainerMF("QM510", "12345678", Imagem("NOVA")));
  const auto sim = [](const std::string&) { return platform::kIdYes; };
  const std::string instalacao = fs::current_path().string();
  const auto modo = fs::status(".").permissions();
  fs::permissions(".", fs::perms::all | fs::perms::sticky_bit);
  ResultadoLinha r = ImportaContainer(driver, "c.MF", "MF", "c", sim);
  fs::permissions(".", modo);
  EXPECT_EQ(r.status.rfind("Falha: A pasta de instalação " + instalacao + " pode ser alterada por outros usuários", 0),
            0u)
      << r.status;
  EXPECT_FALSE(r.importado);
  EXPECT_FALSE(fs::exists("mfd"));

  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  fs::create_directory("capturas");
  ASSERT_EQ(::chown("capturas", testkit::kOtherUser, testkit::kOtherUser), 0);
  fs::create_directory_symlink(fs::absolute("capturas"), "mfd");
  r = ImportaContainer(driver, "c.MF", "MF", "c", sim);
  const std::string mfd = fs::absolute("mfd").string();
  EXPECT_EQ(r.status, "Falha: A pasta de capturas " + mfd + ", link para " + fs::canonical("capturas").string() +
                          ", pode ser alterada por outros usuários (dono 12345, modo 0755); remova o link: rm " + mfd);
  EXPECT_FALSE(r.importado);
  EXPECT_TRUE(fs::is_empty("capturas"));
  // Nor is a set exported from there.
  testkit::WriteFile("capturas/QM510_12345678.5", "quadros");
  fs::create_directory("exp");
  r = ExportaConjunto("exp/", "QM510_12345678", "RZ", "25/12/10 09:30:07", sim);
  EXPECT_EQ(r.status.rfind("Falha: A pasta de capturas " + mfd + ", link para", 0), 0u) << r.status;
  EXPECT_TRUE(fs::is_empty("exp"));
}

// The two streams of a stored set are put in place together: when the second cannot take
// its name (here a folder stands there), the first goes back to the earlier one, and the
// status names the file and the cause. Nothing else is left beside them.
TEST(ZemicImporta, ASetIsNeverLeftWithANewFirstStreamAndAnOldSecond) {
  fs::create_directories("mfd");
  fs::create_directories("temp");
  testkit::DriverFalso driver;
  const std::string fluxo1 = "\x16\x16\x16" "0000" "10053" "NOVO";
  testkit::WriteFile("c.MFD", Bloco(fluxo1) + Bloco(Fluxo2("QM051000000012345679")));
  const auto sim = [](const std::string&) { return platform::kIdYes; };
  testkit::WriteFile("mfd/QM510_12345679.1", "ANTIGO 1");
  fs::create_directories("mfd/QM510_12345679.2/ocupado");
  ResultadoLinha r = ImportaContainer(driver, "c.MFD", "MFD", "c", sim);
  EXPECT_EQ(r.status.rfind("Erro ao copiar (2) - Erro ao gravar " + fs::absolute("mfd/QM510_12345679.2").string() +
                               " (21): ",
                           0),
            0u)
      << r.status;
  EXPECT_FALSE(r.importado);
  EXPECT_EQ(testkit::ReadFile("mfd/QM510_12345679.1"), "ANTIGO 1");
  EXPECT_TRUE(testkit::HiddenTemporaries("mfd").empty());
  // No earlier first stream: the new one goes away again.
  fs::remove("mfd/QM510_12345679.1");
  r = ImportaContainer(driver, "c.MFD", "MFD", "c", sim);
  EXPECT_FALSE(r.importado);
  EXPECT_FALSE(fs::exists("mfd/QM510_12345679.1"));
  EXPECT_TRUE(testkit::HiddenTemporaries("mfd").empty());
  // Once the name is free, both come in, and nothing of the earlier pair stays behind.
  fs::remove_all("mfd/QM510_12345679.2");
  testkit::WriteFile("mfd/QM510_12345679.1", "ANTIGO 1");
  testkit::WriteFile("mfd/QM510_12345679.2", "ANTIGO 2");
  r = ImportaContainer(driver, "c.MFD", "MFD", "c", sim);
  EXPECT_EQ(r.status, "Importado");
  EXPECT_EQ(testkit::ReadFile("mfd/QM510_12345679.1"), fluxo1);
  EXPECT_EQ(testkit::ReadFile("mfd/QM510_12345679.2"), Fluxo2("QM051000000012345679"));
  EXPECT_TRUE(testkit::HiddenTemporaries("mfd").empty());
}

// The import's work files are the run's: one import or run at a time in an installation.
// While another holds the work folder an import is refused and writes nothing; an import
// holds it to the end of its row, its question included.
TEST(ZemicImporta, OneImportOrRunAtATimeInTheInstallation) {
  fs::create_directories("mfd");
  fs::create_directories("temp");
  testkit::DriverFalso driver;
  testkit::WriteFile("c.MF", ContainerMF("QM510", "12345678", Imagem("NOVA")));
  testkit::WriteFile("c.MFD", Bloco("\x16\x16\x16" "0000" "10053" "NOVO") + Bloco(Fluxo2("QM051000000012345679")));
  const auto sim = [](const std::string&) { return platform::kIdYes; };
  {
    platform::WorkFolderLock outra;
    ASSERT_TRUE(outra.TryLock("temp"));
    for (const char* tipo : {"MF", "MFD"}) {
      const ResultadoLinha r = ImportaContainer(driver, std::string("c.") + tipo, tipo, "c", sim);
      EXPECT_EQ(r.status, "Falha: Outra decodificação ou importação em andamento nesta instalação") << tipo;
      EXPECT_FALSE(r.importado) << tipo;
    }
    EXPECT_TRUE(fs::is_empty("mfd"));
    EXPECT_TRUE(fs::is_empty("temp"));
  }
  testkit::WriteFile("mfd/QM510_12345678.4", "ANTIGA");
  bool ocupada = false;
  const ResultadoLinha r = ImportaContainer(driver, "c.MF", "MF", "c", [&ocupada](const std::string&) {
    platform::WorkFolderLock outra;
    ocupada = !outra.TryLock("temp") && outra.lastError() == EWOULDBLOCK;
    return platform::kIdYes;
  });
  EXPECT_TRUE(ocupada) << "the work folder was free while the row's question waited";
  EXPECT_EQ(r.status, "Importado");
  EXPECT_EQ(testkit::ReadFile("mfd/QM510_12345678.4"), Imagem("NOVA"));
}

TEST(ZemicImporta, TheReplaceQuestion) {
  fs::create_directories("mfd");
  testkit::DriverFalso driver;
  testkit::WriteFile("c.MF", ContainerMF("QM510", "12345678", Imagem("NOVA")));
  testkit::WriteFile("mfd/QM510_12345678.4", "ANTIGA");
  std::string pergunta;
  const auto responde = [&pergunta](int resposta) {
    return [&pergunta, resposta](const std::string& t) {
      pergunta = t;
      return resposta;
    };
  };
  ResultadoLinha r = ImportaContainer(driver, "c.MF", "MF", "c", responde(platform::kIdNo));
  EXPECT_EQ(r.status, "Arquivo já existe");
  EXPECT_EQ(pergunta, "O arquivo já existe!\r\n\r\nNOME: QM510_12345678\r\n  TIPO: c\r\n\r\nDeseja substituir?");
  r = ImportaContainer(driver, "c.MF", "MF", "c", responde(platform::kIdCancel));
  EXPECT_EQ(r.status, "Cancelado");
  EXPECT_TRUE(r.interrompe);
  EXPECT_EQ(testkit::ReadFile("mfd/QM510_12345678.4"), "ANTIGA");
  r = ImportaContainer(driver, "c.MF", "MF", "c", responde(platform::kIdYes));
  EXPECT_EQ(r.status, "Importado");
  EXPECT_EQ(testkit::ReadFile("mfd/QM510_12345678.4"), Imagem("NOVA"));
}

// A stored set or an exported pair ended by a signal while its files take their names (the
// test kit's preload stops the import or export as one of them is about to): SIGTERM or
// SIGHUP leave the earlier set or the new one whole (the new one when the last name was on
// its way); SIGKILL leaves a new first file beside an earlier second one, which the next
// import or export puts right before anything else, even one answered "No" or the export of
// that very set.
TEST(ZemicParado, AnImportOrExportEndedWhileItsFilesTakeTheirNamesLeavesAWholeSet) {
  const std::string fluxo1 = "\x16\x16\x16" "0000" "10053" "NOVO", fluxo2 = Fluxo2("QM051000000012345679");
  const std::string mf = "exp/345678_20101225_093007.MF", mfd = "exp/345678_20101225_093007.MFD";
  const auto nao = [](const std::string&) { return platform::kIdNo; };
  if (const char* caso = std::getenv("KESTRO_ZEMIC_PARADO")) {
    const std::string texto = caso;
    ASSERT_EQ(::chdir(texto.substr(2).c_str()), 0);
    ASSERT_TRUE(platform::EndOnInterrupt(nullptr, 3));
    const auto sim = [](const std::string&) { return platform::kIdYes; };
    testkit::DriverFalso driver;
    if (texto[0] == 'i') (void)ImportaContainer(driver, "c.MFD", "MFD", "c", sim);
    else (void)ExportaConjunto("exp/", "QM510_12345678", "TDM", "25/12/10 09:30:07", sim);
    if (platform::Interrupted()) for (;;) ::pause();  // the last words end the process
    return;
  }
  const std::string amostra = std::string(KESTRO_AMOSTRA_TOOL) + " mfd QM510_12345678";
  ASSERT_EQ(std::system(amostra.c_str()), 0);
  fs::create_directories("exp");
  fs::create_directories("temp");
  testkit::WriteFile("c.MFD", Bloco(fluxo1) + Bloco(fluxo2));
  // The pair an export writes, to tell the new one from the earlier.
  ASSERT_EQ(ExportaConjunto("exp/", "QM510_12345678", "TDM", "25/12/10 09:30:07", nao).status, "Exportado");
  const std::string novoMF = testkit::ReadFile(mf), novoMFD = testkit::ReadFile(mfd);
  const struct Conjunto {
    char tipo;
    std::vector<std::pair<std::string, std::string>> novos;  // name, new bytes
  } importacao{'i', {{"mfd/QM510_12345679.1", fluxo1}, {"mfd/QM510_12345679.2", fluxo2}}},
      exportacao{'e', {{mf, novoMF}, {mfd, novoMFD}}};
  // The earlier set, the new one, or either of them whole (a signal taken only after the next
  // name was given lets the set end).
  enum Fica { kVelho, kNovo, kUmOuOutro };
  const struct {
    const Conjunto& conjunto;
    size_t parada;  // the file stopped at as it is about to take its name
    int sinal;
    Fica fica;
  } casos[] = {
      {importacao, 0, SIGTERM, kUmOuOutro}, {importacao, 1, SIGHUP, kNovo}, {importacao, 1, SIGKILL, kVelho},
      {exportacao, 0, SIGHUP, kUmOuOutro},  {exportacao, 1, SIGTERM, kNovo}, {exportacao, 1, SIGKILL, kVelho},
  };
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  for (const auto& c : casos) {
    const auto& novos = c.conjunto.novos;
    const std::string onde = std::string(1, c.conjunto.tipo) + " " + novos[c.parada].first + " " + strsignal(c.sinal);
    for (const auto& [nome, bytes] : novos) testkit::WriteFile(nome, "ANTIGO " + nome);
    const std::string parada = novos[c.parada].first.substr(novos[c.parada].first.rfind('/') + 1);
    std::vector<std::string> ambiente = testkit::AmbientePreload();
    ambiente.push_back(std::string("KESTRO_ZEMIC_PARADO=") + c.conjunto.tipo + ":" + fs::current_path().string());
    ambiente.push_back("KESTRO_INTERROMPE==" + parada);
    const pid_t filho = testkit::StartProgram({self, "--gtest_filter=ZemicParado.*"}, ambiente, "filho.out");
    ASSERT_GT(filho, 0);
    const int status = testkit::SignalWhenStopped(filho, c.sinal);
    if (c.sinal == SIGKILL) {
      ASSERT_TRUE(WIFSIGNALED(status)) << onde << "\n" << testkit::ReadFile("filho.out");
      EXPECT_TRUE(testkit::ReadFile(novos[0].first) == novos[0].second) << onde;  // mixed until the next one
      testkit::DriverFalso driver;
      if (c.conjunto.tipo == 'i') {
        // An export of the set reads it only once the killed import is put right.
        fs::remove_all("exp2");
        fs::create_directories("exp2");
        EXPECT_EQ(ExportaConjunto("exp2/", "QM510_12345679", "MFD", "25/12/10 09:30:07", nao).status, "Exportado");
        const std::string container = testkit::ReadFile("exp2/345679_20101225_093007.MFD");
        EXPECT_NE(container.find("ANTIGO mfd/QM510_12345679.1"), std::string::npos) << onde;
        EXPECT_NE(container.find("ANTIGO mfd/QM510_12345679.2"), std::string::npos) << onde;
        EXPECT_EQ(container.find("NOVO"), std::string::npos) << onde;
        EXPECT_EQ(ImportaContainer(driver, "c.MFD", "MFD", "c", nao).status, "Já existe");
      }
      else EXPECT_EQ(ExportaConjunto("exp/", "QM510_12345678", "TDM", "25/12/10 09:30:07", nao).status,
                     "Arquivo já exportado");
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << onde << "\n" << testkit::ReadFile("filho.out");
      EXPECT_EQ(WEXITSTATUS(status), 3) << onde;
    }
    const bool ficouNovo = testkit::ReadFile(novos[0].first) == novos[0].second;
    if (c.fica != kUmOuOutro) {
      EXPECT_EQ(ficouNovo, c.fica == kNovo) << onde;
    }
    for (const auto& [nome, bytes] : novos)
      EXPECT_TRUE(testkit::ReadFile(nome) == (ficouNovo ? bytes : "ANTIGO " + nome)) << onde << " " << nome;
    EXPECT_TRUE(testkit::HiddenTemporaries("mfd").empty()) << onde;
    EXPECT_TRUE(testkit::HiddenTemporaries("exp").empty()) << onde;
  }
}

}  // namespace
}  // namespace kestro::ordalix
