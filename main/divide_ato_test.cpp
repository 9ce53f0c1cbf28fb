#include "main/divide_ato.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testing/files.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// A record line of the given type and length (without CR LF), blank-filled, with fields
// placed at their offsets.
std::string Linha(const std::string& tipo, size_t tamanho,
                  std::initializer_list<std::pair<size_t, std::string>> campos = {}) {
  std::string l(tamanho, ' ');
  l.replace(0, tipo.size(), tipo);
  for (const auto& [pos, valor] : campos) l.replace(pos, valor.size(), valor);
  return l;
}

std::string E01(const std::string& crzIni, const std::string& crzFim, const std::string& dataIni = "20101224",
                const std::string& dataFim = "20101226") {
  return Linha("E01", 166, {{3, "QM051000000000012345"}, {31, "FABRICANTE QUALQUER "},
                            {51, "QM510 ECF           "}, {115, crzIni}, {121, crzFim},
                            {127, dataIni}, {135, dataFim}});
}

std::vector<EntradaRZ> Tabela() {
  return {EntradaDeGetRZ("000099000000000009"), EntradaDeGetRZ("00010020101224000010"),
          EntradaDeGetRZ("00020020101225000011"), EntradaDeGetRZ("00030020101225000012"),
          EntradaDeGetRZ("00040020101226000013")};
}

class DivideAtoTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all("saida");
    fs::create_directories("saida");
  }
  bool Divide(const std::string& conteudo, std::vector<EntradaRZ>& lista, int tipo = kTipoArquivoPlano) {
    testkit::WriteFile("Ato.txt", conteudo);
    return DivideAtoPorRZ("Ato.txt", ".\\saida\\", erro, lista, tipo);
  }
  static size_t Arquivos() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("saida"), fs::directory_iterator{}));
  }
  std::string erro;
};

TEST_F(DivideAtoTest, FileNameAlphabet) {
  EXPECT_EQ(NomeArquivoDia('1', "12345", "20101225"), "QZ112345.PCA");
  EXPECT_EQ(NomeArquivoDia('2', "00001", "20310131"), "QZ200001.V1V");
  EXPECT_EQ(NomeArquivoDia('2', "00001", "20320101"), "");
  EXPECT_EQ(NomeArquivoDia('2', "00001", "19991231"), "");
  EXPECT_EQ(TextoDataSemNome("20420818"), "Data fora de 2000 a 2031");
  EXPECT_EQ(TextoDataSemNome("19991231"), "Data fora de 2000 a 2031");
  EXPECT_EQ(TextoDataSemNome("20101301"), "Data invalida");
  EXPECT_EQ(TextoDataSemNome("00000000"), "Data invalida");
}

// A reduction whose date the day file's name cannot hold gets no file, and says why; the
// other days are written.
TEST_F(DivideAtoTest, ADateTheNameCannotHoldRefusesThatDayOnly) {
  std::vector<EntradaRZ> lista = {EntradaDeGetRZ("00009900000000000009"), EntradaDeGetRZ("00010020420818000010"),
                                  EntradaDeGetRZ("00020020101225000011")};
  ASSERT_TRUE(Divide(E01("000010", "000011") + "\r\n" + Linha("E16", 90, {{46, "000100"}}) + "\r\n", lista)) << erro;
  EXPECT_TRUE(lista[1].dono);
  EXPECT_TRUE(lista[1].erro);
  EXPECT_TRUE(lista[1].semNome);
  EXPECT_EQ(lista[1].textoErro, "Data fora de 2000 a 2031");
  EXPECT_FALSE(lista[2].erro);
  EXPECT_FALSE(lista[2].semNome);
  EXPECT_EQ(Arquivos(), 1u);
  EXPECT_TRUE(fs::exists("saida/QZ112345.PCA"));
}

TEST_F(DivideAtoTest, LineLengths) {
  EXPECT_EQ(TamanhoLinha("E01\r\nE02", 8), 5u);
  EXPECT_EQ(TamanhoLinha("E01\rE02", 7), 4u);
  EXPECT_EQ(TamanhoLinha("E01\nE02", 7), 3u);
  EXPECT_EQ(TamanhoLinha("E01", 3), 3u);
}

TEST_F(DivideAtoTest, SplitsPerDayWithE01RangesAndRouting) {
  const std::string e02 = Linha("E02", 272) + "\r\n";
  const std::string e12a = Linha("E12", 100, {{46, "000011"}}) + "\r\n";
  const std::string e12b = Linha("E12", 100, {{46, "000012"}}) + "\r\n";
  const std::string e16a = Linha("E16", 90, {{46, "000150"}}) + "\r\n";  // day of COO 200
  const std::string e16b = Linha("E16", 90, {{46, "000400"}}) + "\r\n";  // equals last reduction
  const std::string e16c = Linha("E16", 90, {{46, "000401"}}) + "\r\n";  // after the last Z
  const std::string ead = "EAD" + std::string(256, 'A') + "\r\n";
  auto lista = Tabela();
  ASSERT_TRUE(Divide(E01("000010", "000013") + "\r\n" + e02 + e12a + e12b + e16a + e16b + e16c + ead, lista));

  // 24th, 25th (two reductions) and 26th: three files, owned by the day's first reduction.
  EXPECT_EQ(Arquivos(), 3u);
  EXPECT_TRUE(lista[1].dono);
  EXPECT_TRUE(lista[2].dono);
  EXPECT_FALSE(lista[3].dono);
  EXPECT_TRUE(lista[4].dono);
  EXPECT_EQ(lista[2].nomeArquivo, "QZ112345.PCA");
  EXPECT_EQ(lista[3].nomeArquivo, "QZ112345.PCA");

  std::string e01Dia25 = E01("000011", "000012");
  e01Dia25.replace(31, 20, "KESTRO AUTOMACAO    ");
  e01Dia25.replace(127, 8, "20101225");
  e01Dia25.replace(135, 8, "20101225");
  EXPECT_EQ(testkit::ReadFile("saida/QZ112345.PCA"), e01Dia25 + "\r\n" + e02 + e12a + e12b + e16a);
  const std::string dia26 = testkit::ReadFile("saida/QZ112345.QCA");
  EXPECT_EQ(dia26.substr(168), e02 + e16b);
  EXPECT_EQ(dia26.substr(115, 12), "000013000013");
}

// A day whose reduction the tape lost lies between a boundary and the next reduction: its
// documents go into no day file, and the split tells which, by day; so do those after the last
// reduction, told apart.
TEST_F(DivideAtoTest, DocumentsInNoDayFileAreToldByDay) {
  const auto e14 = [](const std::string& coo, const std::string& data) {
    return Linha("E14", 136, {{52, coo}, {58, data}}) + "\r\n";
  };
  const auto e16 = [](const std::string& coo, const std::string& data) {
    return Linha("E16", 90, {{46, coo}, {76, data}}) + "\r\n";
  };
  std::vector<EntradaRZ> lista = {EntradaDeGetRZ("00009900000000000009"), EntradaDeGetRZ("00010020101224000010"),
                                  EntradaDeGetRZ("00020900000000000009"), EntradaDeGetRZ("00030020101226000011")};
  std::vector<DiaSemArquivo> semArquivo;
  testkit::WriteFile("Ato.txt", E01("000010", "000011") + "\r\n" + e14("000100", "20101224") +
                                    e14("000206", "20101225") + e16("000209", "20101225") + e14("000250", "20101226") +
                                    e16("000301", "20101226") + e14("000302", "20101226"));
  ASSERT_TRUE(DivideAtoPorRZ("Ato.txt", ".\\saida\\", erro, lista, kTipoArquivoPlano, {}, {}, nullptr, &semArquivo));
  EXPECT_EQ(Arquivos(), 2u);
  ASSERT_EQ(semArquivo.size(), 2u);
  EXPECT_EQ(semArquivo[0].data, "20101225");
  EXPECT_EQ(semArquivo[0].cooIni + "-" + semArquivo[0].cooFim, "000206-000209");
  EXPECT_TRUE(semArquivo[0].antesDeReducao);
  EXPECT_EQ(semArquivo[1].data, "20101226");
  EXPECT_EQ(semArquivo[1].cooIni + "-" + semArquivo[1].cooFim, "000301-000302");
  EXPECT_FALSE(semArquivo[1].antesDeReducao);
  EXPECT_EQ(AvisoDiaSemArquivo(semArquivo[0]),
            "sem arquivo do dia 25/12/2010: a reducao Z do dia foi perdida com o dano avisado; os documentos COO "
            "000206 a 000209 ficam no arquivo CTP e no banco");
}

// The folder is read once for names in another case: a day's file of an earlier run
// written in other letters is the one replaced, whether it comes before or after a day
// whose file is new.
TEST_F(DivideAtoTest, ADayFileInOtherLettersIsReplaced) {
  testkit::WriteFile("saida/qz112345.qca", "velho\r\n");
  testkit::WriteFile("saida/outro.txt", "de fora\r\n");
  auto lista = Tabela();
  ASSERT_TRUE(Divide(E01("000010", "000013") + "\r\n", lista));
  EXPECT_EQ(Arquivos(), 4u);
  EXPECT_FALSE(fs::exists("saida/QZ112345.QCA"));
  EXPECT_EQ(testkit::ReadFile("saida/qz112345.qca").substr(0, 3), "E01");
  EXPECT_TRUE(fs::exists("saida/QZ112345.OCA"));
  EXPECT_TRUE(fs::exists("saida/QZ112345.PCA"));
}

// The input is read in blocks of 1 MiB: a line whose CR ends the first block and whose LF
// begins the next, and lines ended by a CR alone, reach their day whole.
TEST_F(DivideAtoTest, LinesAcrossTheReadBlocks) {
  std::string e01 = E01("000010", "000013") + "\r\n";
  // 168 + 529 + 11389 lines of 92 bytes end one byte before the block's end, where the next
  // line's CR falls.
  std::string dia = Linha("E16", 527, {{46, "000150"}}) + "\r\n";
  for (int i = 0; i < 11389; ++i) dia += Linha("E16", 90, {{46, "000150"}, {60, std::to_string(i)}}) + "\r\n";
  ASSERT_EQ(e01.size() + dia.size(), (1u << 20) - 91);
  for (int i = 0; i < 300; ++i)
    dia += Linha("E16", 90, {{46, "000150"}, {60, "b" + std::to_string(i)}}) + (i % 3 == 1 ? "\r" : "\r\n");
  auto lista = Tabela();
  ASSERT_TRUE(Divide(e01 + dia, lista)) << erro;
  std::string e01Dia25 = E01("000011", "000012");
  e01Dia25.replace(31, 20, "KESTRO AUTOMACAO    ");
  e01Dia25.replace(127, 8, "20101225");
  e01Dia25.replace(135, 8, "20101225");
  EXPECT_TRUE(testkit::ReadFile("saida/QZ112345.PCA") == e01Dia25 + "\r\n" + dia);
}

TEST_F(DivideAtoTest, E01RangeCoveringSomeReductions) {
  auto lista = Tabela();
  ASSERT_TRUE(Divide(E01("000011", "000012") + "\r\n", lista));
  EXPECT_EQ(Arquivos(), 1u);
  EXPECT_FALSE(lista[1].dono);
  EXPECT_FALSE(lista[4].dono);
  EXPECT_EQ(lista[1].arquivo, -1);
}

TEST_F(DivideAtoTest, ZeroFillRulesByKind) {
  std::string e14 = Linha("E14", 191, {{52, "000100"}, {66, "00000000001000"}, {80, "0000000000000"},
                                        {93, "D"}, {94, "0000000000100"}, {107, "A"},
                                        {108, "00000000001000"}, {122, "S"}, {123, "0000000000100"}});
  const std::string e13zero = Linha("E13", 80, {{46, "000010"}, {59, "0000000000000"}});
  for (int tipo : {kTipoArquivoPlano, kTipoArquivoDF}) {
    SCOPED_TRACE(tipo);
    fs::remove_all("saida");
    fs::create_directories("saida");
    auto lista = Tabela();
    ASSERT_TRUE(Divide(E01("000010", "000010") + "\r\n" + e13zero + "\r\n" + e14 + "\r\n", lista, tipo));
    const std::string dia = testkit::ReadFile("saida/QZ112345.OCA");
    const size_t inicio = 168 + (tipo == kTipoArquivoPlano ? 82 : 0);
    ASSERT_EQ(dia.size(), inicio + 193);
    if (tipo == kTipoArquivoPlano) {
      EXPECT_EQ(dia.substr(168, 82), e13zero + "\r\n");
    }
    const std::string l = dia.substr(inicio, 191);
    EXPECT_EQ(l.substr(123, 13), std::string(13, '0'));
    EXPECT_EQ(l[93], ' ');
    EXPECT_EQ(l[107], 'A');
    EXPECT_EQ(l.substr(66, 14), tipo == kTipoArquivoDF ? std::string(14, '0') : "00000000001000");
  }
}

TEST_F(DivideAtoTest, MalformedLinesStopAndLeaveNothing) {
  testkit::WriteFile("saida/QZ112345.OCA", "run anterior");
  const std::string inicio = E01("000010", "000013") + "\r\n" + Linha("E02", 272) + "\r\n";
  struct Caso {
    std::string resto;
    std::string erro;
  } casos[] = {
      {"E22 qualquer\r\n", "Erro na linha 3 de Ato.txt"},
      {"E00\r\n", "Erro na linha 3 de Ato.txt"},
      {"X12\r\n", "Erro na linha 3 de Ato.txt"},
      {Linha("E12", 100, {{46, "000011"}}) + "\nE12\r\n", "Erro na linha 4 de Ato.txt"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.resto);
    auto lista = Tabela();
    EXPECT_FALSE(Divide(inicio + c.resto, lista));
    EXPECT_EQ(erro, c.erro);
    EXPECT_EQ(Arquivos(), 1u);
    EXPECT_EQ(testkit::ReadFile("saida/QZ112345.OCA"), "run anterior") << "an earlier run's day stays";
  }
}

// The shares take their lines from one reader that runs ahead of them: a line that stops
// them deep into a large input ends the split as a single reader would, and leaves nothing.
TEST_F(DivideAtoTest, ALineThatStopsTheSharesDeepInALargeInput) {
  const std::string linha = Linha("E12", 100, {{46, "000011"}}) + "\r\n";
  std::string inicio = E01("000010", "000013") + "\r\n" + Linha("E02", 272) + "\r\n";
  size_t linhas = 2;
  for (; inicio.size() < (size_t{4} << 20); ++linhas) inicio += linha;
  std::string resto;
  while (resto.size() < (size_t{4} << 20)) resto += linha;
  // One refused where its record is read, one of no record type at all.
  for (const std::string& parada : {Linha("E14", 100), std::string("X12")}) {
    SCOPED_TRACE(parada.substr(0, 3));
    auto lista = Tabela();
    EXPECT_FALSE(Divide(inicio + parada + "\r\n" + resto, lista));
    EXPECT_EQ(erro, "Erro na linha " + std::to_string(linhas + 1) + " de Ato.txt");
    EXPECT_EQ(Arquivos(), 0u);
  }
}

// An input that cannot be opened or read is named with the cause in words.
TEST_F(DivideAtoTest, OpenAndReadFailuresNameTheFileAndTheCause) {
  auto lista = Tabela();
  EXPECT_FALSE(DivideAtoPorRZ("naoexiste.txt", ".\\saida\\", erro, lista, kTipoArquivoPlano));
  EXPECT_EQ(erro, "Erro ao abrir naoexiste.txt: " + std::string(std::strerror(ENOENT)));
  EXPECT_FALSE(Divide("", lista));
  EXPECT_EQ(erro, "Erro ao abrir Ato.txt: arquivo vazio");
  // A folder opens and has a size, but its reading fails.
  fs::create_directory("pasta.txt");
  EXPECT_FALSE(DivideAtoPorRZ("pasta.txt", ".\\saida\\", erro, lista, kTipoArquivoPlano));
  EXPECT_EQ(erro, "Erro ao ler pasta.txt: " + std::string(std::strerror(EISDIR)));
  EXPECT_EQ(Arquivos(), 0u);
}

TEST_F(DivideAtoTest, SerialThatCannotNameAFileIsRefused) {
  auto lista = Tabela();
  std::string e01 = E01("000010", "000010");
  e01.replace(18, 5, "../..");
  ASSERT_TRUE(Divide(e01 + "\r\n", lista));
  EXPECT_TRUE(lista[1].erro);
  EXPECT_EQ(lista[1].textoErro, "Erro ao criar");
  EXPECT_FALSE(lista[1].semNome);
  EXPECT_EQ(Arquivos(), 0u);
}

// A day whose file cannot be made (a folder stands in its place) is refused with its later
// reductions of the same day; the other days are written whole, whichever of them comes first.
TEST_F(DivideAtoTest, ADayFileThatCannotBeMadeFailsThatDayOnly) {
  const std::string e02 = Linha("E02", 272) + "\r\n";
  const std::string e12[] = {Linha("E12", 100, {{46, "000010"}}) + "\r\n", Linha("E12", 100, {{46, "000011"}}) + "\r\n",
                             Linha("E12", 100, {{46, "000012"}}) + "\r\n", Linha("E12", 100, {{46, "000013"}}) + "\r\n"};
  const std::string entrada = E01("000010", "000013") + "\r\n" + e02 + e12[0] + e12[1] + e12[2] + e12[3];
  const struct {
    const char* bloqueado;
    std::vector<bool> erro;  // entries 1 to 4
    std::map<std::string, std::string> dias;  // file and its lines after the E01 and E02
  } kCasos[] = {
      {"QZ112345.OCA", {true, false, false, false}, {{"QZ112345.PCA", e12[1] + e12[2]}, {"QZ112345.QCA", e12[3]}}},
      {"QZ112345.PCA", {false, true, true, false}, {{"QZ112345.OCA", e12[0]}, {"QZ112345.QCA", e12[3]}}},
      {"QZ112345.QCA", {false, false, false, true}, {{"QZ112345.OCA", e12[0]}, {"QZ112345.PCA", e12[1] + e12[2]}}},
  };
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.bloqueado);
    fs::remove_all("saida");
    fs::create_directories(std::string("saida/") + c.bloqueado);
    auto lista = Tabela();
    ASSERT_TRUE(Divide(entrada, lista)) << erro;
    for (size_t i = 1; i <= 4; ++i) {
      EXPECT_EQ(lista[i].erro, c.erro[i - 1]) << i;
      EXPECT_EQ(lista[i].textoErro, c.erro[i - 1] ? "Erro ao criar" : "") << i;
      EXPECT_EQ(lista[i].causa, c.erro[i - 1] ? EISDIR : 0) << i;
    }
    EXPECT_FALSE(lista[3].dono);
    for (const auto& [nome, linhas] : c.dias) EXPECT_EQ(testkit::ReadFile("saida/" + nome).substr(168 + 274), linhas);
    EXPECT_TRUE(fs::is_directory(std::string("saida/") + c.bloqueado));
    EXPECT_EQ(Arquivos(), 3u);
  }
}

// Sets a resource limit of the process for the scope, and back.
class Limite {
 public:
  Limite(int recurso, rlim_t valor) : recurso_(recurso) {
    getrlimit(recurso_, &antes_);
    rlimit novo = antes_;
    novo.rlim_cur = valor;
    ok_ = setrlimit(recurso_, &novo) == 0;
  }
  ~Limite() { setrlimit(recurso_, &antes_); }
  bool ok() const { return ok_; }

 private:
  int recurso_;
  rlimit antes_{};
  bool ok_ = false;
};

// A disk that fills up while the day files are written: the days whose file came out short
// are marked and their files deleted; the day that fitted stays whole.
// A day whose file fails after its first write keeps the file an earlier run left under its
// name; the whole day is signed where it was written, before it takes its name.
TEST_F(DivideAtoTest, ADayFileCutShortOnDiskIsAFailedDayAndTheEarlierFileStays) {
  testkit::WriteFile("saida/QZ112345.PCA", "dia de um run anterior, assinado");
  std::vector<std::string> assinados;
  const AssinaDia assina = [&assinados](const std::string& arquivo) {
    assinados.push_back(arquivo);
    std::ofstream(arquivo, std::ios::binary | std::ios::app) << "EAD\r\n";
    return std::string("Assinado");
  };
  const std::string e02 = Linha("E02", 272) + "\r\n";
  const std::string e12a = Linha("E12", 100, {{46, "000010"}}) + "\r\n";
  const std::string e12b = Linha("E12", 100, {{46, "000011"}}) + "\r\n";
  const std::string e12c = Linha("E12", 100, {{46, "000012"}}) + "\r\n";
  testkit::WriteFile("Ato.txt", E01("000010", "000012") + "\r\n" + e02 + e12a + e12b + e12c);
  auto lista = Tabela();
  void (*tratador)(int) = std::signal(SIGXFSZ, SIG_IGN);
  bool dividiu = false;
  {
    // The 24th takes 544 bytes, the 25th (two reductions) 646.
    const Limite limite(RLIMIT_FSIZE, 600);
    ASSERT_TRUE(limite.ok());
    dividiu = DivideAtoPorRZ("Ato.txt", ".\\saida\\", erro, lista, kTipoArquivoPlano, assina);
  }
  std::signal(SIGXFSZ, tratador);
  ASSERT_TRUE(dividiu) << erro;
  EXPECT_FALSE(lista[1].erro);
  EXPECT_EQ(lista[1].status, "Assinado");
  EXPECT_EQ(testkit::ReadFile("saida/QZ112345.OCA").size(), 544u + 5);
  ASSERT_EQ(assinados.size(), 1u);
  EXPECT_NE(fs::path(assinados[0]).filename(), "QZ112345.OCA") << "signed before it took its name";
  EXPECT_TRUE(lista[2].erro);
  EXPECT_EQ(lista[2].textoErro, "Erro ao gravar");
  EXPECT_EQ(lista[2].causa, EFBIG);
  EXPECT_EQ(lista[2].status, "");
  EXPECT_EQ(testkit::ReadFile("saida/QZ112345.PCA"), "dia de um run anterior, assinado");
  EXPECT_EQ(Arquivos(), 2u) << "no temporary file left";
}

// Far more days than files the process may hold open: every day gets its whole file.
TEST_F(DivideAtoTest, MoreDaysThanTheOpenFileLimit) {
  constexpr int kDias = 60;
  std::vector<EntradaRZ> lista = {EntradaDeGetRZ("00009900000000000009")};
  std::string e12, e16;
  for (int d = 0; d < kDias; ++d) {
    char item[32];
    std::snprintf(item, sizeof item, "%06d2010%02d%02d%06d", 100 * (d + 1), 1 + d / 28, 1 + d % 28, 10 + d);
    lista.push_back(EntradaDeGetRZ(item));
    e12 += Linha("E12", 100, {{46, lista.back().crz}}) + "\r\n";
    e16 += Linha("E16", 90, {{46, lista.back().coo}}) + "\r\n";
  }
  const std::string e01 = E01(lista[1].crz, lista.back().crz, lista[1].dataMovimento, lista.back().dataMovimento);
  testkit::WriteFile("Ato.txt", e01 + "\r\n" + Linha("E02", 272) + "\r\n" + e12 + e16);
  size_t abertos = 0;
  for ([[maybe_unused]] const auto& f : fs::directory_iterator("/proc/self/fd")) ++abertos;
  bool dividiu = false;
  {
    // The split takes 12 of these (its inputs and its fewest day files); the rest are for the
    // sanitizers' runtime, which checks memory through a pipe when a thread ends.
    const Limite limite(RLIMIT_NOFILE, abertos + 16);
    ASSERT_TRUE(limite.ok());
    dividiu = DivideAtoPorRZ("Ato.txt", ".\\saida\\", erro, lista, kTipoArquivoPlano);
  }
  ASSERT_TRUE(dividiu) << erro;
  EXPECT_EQ(Arquivos(), static_cast<size_t>(kDias));
  for (int d = 1; d <= kDias; ++d) {
    const EntradaRZ& e = lista[static_cast<size_t>(d)];
    ASSERT_FALSE(e.erro) << d << " " << e.textoErro;
    const std::string dia = testkit::ReadFile("saida/" + e.nomeArquivo);
    ASSERT_EQ(dia.size(), 168u + 274 + 102 + 92) << e.nomeArquivo;
    EXPECT_EQ(dia.substr(115, 12), e.crz + e.crz);
    EXPECT_EQ(dia.substr(168 + 274 + 46, 6), e.crz);
    EXPECT_EQ(dia.substr(168 + 274 + 102 + 46, 6), e.coo);
  }
}

// Lines for every day keep their place among each day's own lines, however they come: in a
// run, split by a signature, after documents, last, or before the E01 that makes the days.
TEST_F(DivideAtoTest, LinesForEveryDayKeepTheirPlace) {
  const std::string e02 = Linha("E02", 272) + "\r\n", e05 = Linha("E05", 82) + "\r\n";
  const std::string e11 = Linha("E11", 136) + "\r\n", ead = "EAD" + std::string(256, 'A') + "\r\n";
  const std::string e16dia24 = Linha("E16", 90, {{46, "000099"}}) + "\r\n";
  const std::string e16dia26 = Linha("E16", 90, {{46, "000350"}}) + "\r\n";
  const std::string e01 = E01("000010", "000013") + "\r\n";
  const struct {
    const char* caso;
    std::string entrada;
    std::string dia24;  // expected after the day's E01
    std::string dia26;
  } kCasos[] = {
      {"run", e01 + e02 + e05 + e11 + e16dia24 + e16dia26, e02 + e05 + e11 + e16dia24, e02 + e05 + e11 + e16dia26},
      {"signature inside", e01 + e02 + ead + e05 + e16dia26, e02 + e05, e02 + e05 + e16dia26},
      {"after documents", e01 + e02 + e16dia24 + e05 + e11 + e16dia26 + e05, e02 + e16dia24 + e05 + e11 + e05,
       e02 + e05 + e11 + e16dia26 + e05},
      {"last lines", e01 + e16dia24 + e11, e16dia24 + e11, e11},
      {"before the E01", e02 + e05 + e01 + e11 + e16dia26, e11, e11 + e16dia26},
  };
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.caso);
    fs::remove_all("saida");
    fs::create_directories("saida");
    auto lista = Tabela();
    ASSERT_TRUE(Divide(c.entrada, lista)) << erro;
    EXPECT_EQ(Arquivos(), 3u);
    EXPECT_EQ(testkit::ReadFile("saida/QZ112345.OCA").substr(168), c.dia24);
    EXPECT_EQ(testkit::ReadFile("saida/QZ112345.QCA").substr(168), c.dia26);
  }
}

// Documents are found by COO across the wrap past 999999, in the table's COO order.
TEST_F(DivideAtoTest, DocumentsAcrossTheCooWrap) {
  std::vector<EntradaRZ> lista = {EntradaDeGetRZ("99989900000000000009"), EntradaDeGetRZ("99990020101224000010"),
                                  EntradaDeGetRZ("00010020101225000011"), EntradaDeGetRZ("00040020101226000012")};
  const struct {
    const char* coo;
    const char* arquivo;  // empty: written nowhere
  } kDocumentos[] = {{"999900", "QZ112345.OCA"}, {"999950", "QZ112345.PCA"}, {"000050", "QZ112345.PCA"},
                     {"000100", "QZ112345.PCA"}, {"000150", "QZ112345.QCA"}, {"000401", ""}};
  std::string documentos;
  for (const auto& d : kDocumentos) documentos += Linha("E16", 90, {{46, d.coo}}) + "\r\n";
  ASSERT_TRUE(Divide(E01("000010", "000012") + "\r\n" + documentos, lista));
  std::map<std::string, std::string> conteudo;
  for (const char* nome : {"QZ112345.OCA", "QZ112345.PCA", "QZ112345.QCA"})
    conteudo[nome] = testkit::ReadFile(std::string("saida/") + nome).substr(168);
  std::map<std::string, std::string> esperado;
  for (const auto& d : kDocumentos)
    if (*d.arquivo) esperado[d.arquivo] += Linha("E16", 90, {{46, d.coo}}) + "\r\n";
  EXPECT_EQ(conteudo, esperado);
}

// A reading that starts after the first reduction's COO (mid-day) puts the sentinel a little
// above it: no wrap; the documents go to their own reductions as always.
TEST_F(DivideAtoTest, ASentinelJustAboveTheFirstReductionIsNoWrap) {
  std::vector<EntradaRZ> lista = {EntradaDeGetRZ("00011000000000000009"), EntradaDeGetRZ("00010920101224000010"),
                                  EntradaDeGetRZ("00011820101225000011"), EntradaDeGetRZ("00012620101226000012")};
  const struct {
    const char* coo;
    const char* arquivo;  // empty: written nowhere
  } kDocumentos[] = {{"000111", "QZ112345.PCA"}, {"000118", "QZ112345.PCA"}, {"000119", "QZ112345.QCA"},
                     {"000126", "QZ112345.QCA"}, {"000127", ""}};
  std::string documentos;
  for (const auto& d : kDocumentos) documentos += Linha("E16", 90, {{46, d.coo}}) + "\r\n";
  ASSERT_TRUE(Divide(E01("000010", "000012") + "\r\n" + documentos, lista)) << erro;
  std::map<std::string, std::string> conteudo, esperado;
  for (const char* nome : {"QZ112345.PCA", "QZ112345.QCA"})
    conteudo[nome] = testkit::ReadFile(std::string("saida/") + nome).substr(168);
  for (const auto& d : kDocumentos)
    if (*d.arquivo) esperado[d.arquivo] += Linha("E16", 90, {{46, d.coo}}) + "\r\n";
  EXPECT_EQ(conteudo, esperado);
}

// An entry with the sentinel's date and CRZ before a later reduction is a boundary like it:
// the documents of its range (a day whose reduction the capture lost) and the records of its
// CRZ go nowhere, and it names no file, even inside the E01's CRZ range.
TEST_F(DivideAtoTest, ABoundaryBeforeALaterReductionTakesNoDocument) {
  std::vector<EntradaRZ> lista = {EntradaDeGetRZ("00009900000000000009"), EntradaDeGetRZ("00010020101224000010"),
                                  EntradaDeGetRZ("00015000000000000009"), EntradaDeGetRZ("00020020101226000012")};
  const struct {
    const char* coo;
    const char* arquivo;  // empty: written nowhere
  } kDocumentos[] = {{"000100", "QZ112345.OCA"}, {"000101", ""}, {"000150", ""}, {"000151", "QZ112345.QCA"},
                     {"000200", "QZ112345.QCA"}};
  std::string documentos = Linha("E12", 100, {{46, "000009"}}) + "\r\n";
  for (const auto& d : kDocumentos) documentos += Linha("E16", 90, {{46, d.coo}}) + "\r\n";
  ASSERT_TRUE(Divide(E01("000009", "000012") + "\r\n" + documentos, lista)) << erro;
  EXPECT_EQ(Arquivos(), 2u);
  EXPECT_FALSE(lista[2].dono);
  EXPECT_FALSE(lista[2].erro);
  std::map<std::string, std::string> conteudo, esperado;
  for (const char* nome : {"QZ112345.OCA", "QZ112345.QCA"})
    conteudo[nome] = testkit::ReadFile(std::string("saida/") + nome).substr(168);
  for (const auto& d : kDocumentos)
    if (*d.arquivo) esperado[d.arquivo] += Linha("E16", 90, {{46, d.coo}}) + "\r\n";
  EXPECT_EQ(conteudo, esperado);
}

// A reading by date: the boundary entry's COO is the reading's first date less one, wider
// than six digits. The entry keeps its date and CRZ, and its COO bounds no document: the
// documents of COOs around those digits go to their own reductions.
TEST_F(DivideAtoTest, ADateReadingsBoundaryEntryIsNoCoo) {
  const EntradaRZ limite = EntradaDeGetRZ("2010120000000000000009");
  EXPECT_EQ(limite.coo, "20101200");
  EXPECT_EQ(limite.dataMovimento, "00000000");
  EXPECT_EQ(limite.crz, "000009");
  std::vector<EntradaRZ> lista = {limite, EntradaDeGetRZ("20100920101224000010"),
                                  EntradaDeGetRZ("20102020101225000011"), EntradaDeGetRZ("20103020101226000012")};
  const struct {
    const char* coo;
    const char* arquivo;
  } kDocumentos[] = {{"201005", "QZ112345.OCA"}, {"201009", "QZ112345.OCA"}, {"201010", "QZ112345.PCA"},
                     {"201015", "QZ112345.PCA"}, {"201025", "QZ112345.QCA"}};
  std::string documentos;
  for (const auto& d : kDocumentos) documentos += Linha("E16", 90, {{46, d.coo}}) + "\r\n";
  ASSERT_TRUE(Divide(E01("000010", "000012") + "\r\n" + documentos, lista)) << erro;
  std::map<std::string, std::string> conteudo, esperado;
  for (const char* nome : {"QZ112345.OCA", "QZ112345.PCA", "QZ112345.QCA"})
    conteudo[nome] = testkit::ReadFile(std::string("saida/") + nome).substr(168);
  for (const auto& d : kDocumentos) esperado[d.arquivo] += Linha("E16", 90, {{46, d.coo}}) + "\r\n";
  EXPECT_EQ(conteudo, esperado);
}

}  // namespace
}  // namespace kestro
