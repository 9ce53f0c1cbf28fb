// The window program as a process of its own: the real libraries and the program's start in
// an installation folder of the test's own, an operator's decode played by the roteiro tool
// (main/janelas/ordalix_roteiro_tool.cpp) on Qt's offscreen platform. A run stopped by a
// signal, a full output folder, an installation under a folder whose name is not ASCII, and
// the history of a run that failed.
#include <QListWidget>
#include <QTreeWidget>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "main/janelas/teste_janelas.h"
#include "main/resultado_decodificacao.h"
#include "testing/chave_rsa.h"
#include "testing/files.h"
#include "testing/instalacao.h"
#include "testing/preload.h"

namespace kestro::ordalix::janelas {
namespace {

namespace fs = std::filesystem;
using namespace roteiro;

const char kConjunto[] = "QM510_12345678";
const char kPasta[] = "Saida/QM510/12345678";

class OrdalixProcesso : public teste::Janelas {
 protected:
  void SetUp() override {
    Janelas::SetUp();
    Instala(".");
    const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 6 2";
    ASSERT_EQ(std::system(comando.c_str()), 0);
    chave_.Grava("rsa_priv.txt");
  }

  // The program (the roteiro tool under the program's name), its libraries and templates.
  static void Instala(const fs::path& pasta) {
    testkit::Install(pasta, {"Tornel.so", "Brevix.so", "KestroD.so", "KestroDec.so", "libplatform.so",
                             "Template_MFD.mdb", "Template_Z.mdb", "Template_Ato_COTEPE_17.mdb"});
    fs::copy_file(KESTRO_ORDALIX_ROTEIRO, pasta / "Ordalix", fs::copy_options::overwrite_existing);
  }

  // Starts the program in the folder with the environment's additions, its output (both
  // streams) into the file; the process id.
  static pid_t Lanca(const fs::path& pasta, std::vector<std::string> ambiente, const std::string& arquivoSaida) {
    ambiente.emplace_back("QT_QPA_PLATFORM=offscreen");
    return testkit::StartProgram({(pasta / "Ordalix").string(), kConjunto, "SP"}, ambiente, arquivoSaida,
                                 pasta.string());
  }

  // Runs the program to its end; its exit code (-1 when it did not exit) and its output.
  static int Roda(const fs::path& pasta, const std::vector<std::string>& ambiente, std::string& saida) {
    const pid_t pid = Lanca(pasta, ambiente, "ordalix.txt");
    int estado = 0;
    waitpid(pid, &estado, 0);
    saida = testkit::ReadFile("ordalix.txt");
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  }

  static std::map<std::string, std::string> Leds(const std::string& saida) {
    std::map<std::string, std::string> leds;
    const std::regex led("LED (\\d+) (\\w+)");
    for (std::sregex_iterator it(saida.begin(), saida.end(), led), fim; it != fim; ++it) leds[(*it)[1]] = (*it)[2];
    return leds;
  }

  static std::vector<fs::path> Arquivos(const char* prefixo) {
    std::vector<fs::path> r;
    for (const auto& e : fs::directory_iterator(kPasta))
      if (e.path().filename().string().rfind(prefixo, 0) == 0) r.push_back(e.path());
    return r;
  }

  const testkit::ChaveRsa chave_{1024};
};

// Stopped as its day files are written: killed, a run whose files were unnamed leaves
// nothing; told to stop (a service stop, Ctrl-C), it removes its own files, says so and ends
// with 3, and its log and history record, marked failed, account for what it put in place.
// Either way the installation is free and the next run ends well, nothing hidden left.
TEST_F(OrdalixProcesso, ARunStoppedAtItsDayFilesLeavesNothingAndTheNextEndsWell) {
  const struct {
    const char* nome;
    int sinal;
    bool nomeados;
  } casos[] = {{"SIGKILL", SIGKILL, false}, {"SIGTERM", SIGTERM, true}, {"SIGINT", SIGINT, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::set<std::string> antes;
    if (fs::is_directory(kPasta))
      for (const auto& e : fs::directory_iterator(kPasta)) antes.insert(e.path().filename().string());
    const auto novos = [&antes](const char* prefixo) {
      std::vector<fs::path> r;
      for (const auto& p : Arquivos(prefixo))
        if (!antes.count(p.filename().string())) r.push_back(p);
      return r;
    };
    const pid_t pid = Lanca(".",
                            testkit::AmbientePreload({"KESTRO_INTERROMPE=QZ145678.FCA",
                                                      c.nomeados ? "KESTRO_SO_NOMEADOS=1" : "KESTRO_SO_NOMEADOS=0"}),
                            "interrompido.txt");
    ASSERT_GT(pid, 0);
    const int estado = testkit::SignalWhenStopped(pid, c.sinal);
    const std::string texto = testkit::ReadFile("interrompido.txt");
    ASSERT_NE(estado, -1) << "it ended before its day files: " << texto;
    if (c.sinal == SIGKILL) {
      EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL);
    } else {
      ASSERT_TRUE(WIFEXITED(estado)) << texto;
      EXPECT_EQ(WEXITSTATUS(estado), 3) << texto;
      EXPECT_NE(texto.find(std::string("Ordalix: processo interrompido (") + c.nome + ")"), std::string::npos) << texto;
      const std::string linha = std::string("Processo interrompido (") + c.nome + ").";
      ASSERT_EQ(novos("LOG_").size(), 1u) << texto;
      const std::string log = testkit::ReadFile(novos("LOG_")[0].string());
      EXPECT_NE(log.find(linha), std::string::npos) << log;
      ASSERT_EQ(novos("Dec_").size(), 1u);
      const auto registro = LeResultado(novos("Dec_")[0].string());
      ASSERT_TRUE(registro);
      EXPECT_NE(registro->legenda.find(" - Decodificação com erro"), std::string::npos) << registro->legenda;
      EXPECT_NE(registro->log.find(linha), std::string::npos);
      std::set<std::string> listados;
      for (const auto& l : registro->gerados) listados.insert(l.arquivo);
      for (const char* prefixo : {"CTP_", "LOG_"})
        for (const auto& f : novos(prefixo)) EXPECT_TRUE(listados.count(f.filename().string())) << f;
    }
    EXPECT_TRUE(testkit::HiddenTemporaries("Saida").empty()) << testkit::HiddenTemporaries("Saida").front();
    std::string saida;
    EXPECT_EQ(Roda(".", {}, saida), 0) << saida;
    for (const char* pasta : {"Saida", "temp", "mfd"}) EXPECT_TRUE(testkit::HiddenTemporaries(pasta).empty()) << pasta;
    for (const auto& dia : Arquivos("QZ")) testkit::ConfereEAD(chave_, dia.string());
  }
}

// Told to stop (a service stop, Ctrl-C) just as a file takes its name: the run's history
// record lists exactly the files the run put in place, whichever step was placing them (its
// day files, the outputs of the detail-tape step, the fiscal-memory listing).
TEST_F(OrdalixProcesso, AStoppedRunsRecordListsExactlyTheFilesItPutInPlace) {
  std::string saida;
  ASSERT_EQ(Roda(".", {}, saida), 0) << saida;  // earlier day files, which the next runs replace
  for (const char* parada : {"QZ145678.BCA", "MFD_001_", "TDM", "CTP_", "EMF_", "LOG_", "Dec_"}) {
    SCOPED_TRACE(parada);
    const auto antes = testkit::FilesWithInodes(kPasta);
    const pid_t pid = Lanca(
        ".", testkit::AmbientePreload({std::string("KESTRO_INTERROMPE=") + parada, "KESTRO_SO_NOMEADOS=0"}),
        "interrompido.txt");
    ASSERT_GT(pid, 0);
    const int estado = testkit::SignalWhenStopped(pid, SIGTERM);
    const std::string texto = testkit::ReadFile("interrompido.txt");
    ASSERT_TRUE(WIFEXITED(estado)) << texto;
    // Stopped as its log or record took its name, the run had ended: it ends as they say.
    const bool terminou = std::string(parada) == "LOG_" || std::string(parada) == "Dec_";
    EXPECT_EQ(WEXITSTATUS(estado), terminou ? 0 : 3) << texto;
    // The files of this run in place: new names, and earlier names holding a new file.
    std::set<std::string> postos = testkit::PlacedSince(kPasta, antes);
    std::vector<fs::path> registros;
    for (auto i = postos.begin(); i != postos.end();)
      if (i->rfind("Dec_", 0) == 0) {
        registros.push_back(fs::path(kPasta) / *i);
        i = postos.erase(i);
      } else {
        ++i;
      }
    ASSERT_EQ(registros.size(), 1u) << texto;
    const auto registro = LeResultado(registros[0].string());
    ASSERT_TRUE(registro);
    std::set<std::string> listados;
    // A row without a status is a file that is not there: its cause in the file column.
    for (const auto* grade : {&registro->gerados, &registro->notas})
      for (const auto& l : *grade)
        if (!l.status.empty()) listados.insert(l.arquivo);
    for (const std::string& nome : postos) EXPECT_TRUE(listados.count(nome)) << "in place, not listed: " << nome;
    for (const std::string& nome : listados) EXPECT_TRUE(postos.count(nome)) << "listed, not in place: " << nome;
    EXPECT_TRUE(testkit::HiddenTemporaries("Saida").empty());
  }
}

// Killed just before the listing's first part or the fiscal second name takes its name: the
// next run's sweep puts the tied names of the killed run back, so that no index stands
// without its parts and no records file without its fiscal file.
TEST_F(OrdalixProcesso, ARunKilledBetweenTiedNamesLeavesNoneOfThemAfterTheNextRun) {
  for (const char* parada : {"MFD_001_", "TDM"}) {
    SCOPED_TRACE(parada);
    fs::remove_all("Saida");
    std::string saida;
    ASSERT_EQ(Roda(".", {}, saida), 0) << saida;
    const pid_t pid = Lanca(
        ".", testkit::AmbientePreload({std::string("KESTRO_INTERROMPE=") + parada + ":KILL", "KESTRO_SO_NOMEADOS=0"}),
        "morto.txt");
    ASSERT_GT(pid, 0);
    int estado = 0;
    ASSERT_EQ(::waitpid(pid, &estado, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) << testkit::ReadFile("morto.txt");
    ASSERT_EQ(Roda(".", {}, saida), 0) << saida;
    EXPECT_EQ(testkit::TiedOutputsAlone(kPasta), std::vector<std::string>{});
    EXPECT_FALSE(Arquivos("CTP_").empty());
    EXPECT_TRUE(testkit::HiddenTemporaries("Saida").empty());
  }
}

// Told to stop as its log is written after its record, the run had ended: the process ends with the
// run's own code, 3 for a failed run (a day file whose data could not reach the disk), 0 for
// one that ended well, and its line says the run had ended. The log and the record stand as
// the run wrote them, with no line of the interruption.
TEST_F(OrdalixProcesso, AnInterruptionAfterTheRunEndedEndsWithTheRunsOwnCode) {
  const struct {
    const char* falha;
    int sinal;
    int codigo;
  } casos[] = {{"KESTRO_FALHA_SYNC=QZ145678.B", SIGTERM, 3},
               {"KESTRO_FALHA_SYNC=QZ145678.B", SIGHUP, 3},
               {"KESTRO_FALHA_SYNC=QZ145678.B", SIGINT, 3},
               {"KESTRO_FALHA_SYNC=nenhum", SIGTERM, 0}};
  fs::create_directories(kPasta);
  for (const auto& c : casos) {
    const std::string sinal = std::string("SIG") + sigabbrev_np(c.sinal);
    SCOPED_TRACE(std::string(c.falha) + " " + sinal);
    const auto antes = testkit::FilesWithInodes(kPasta);
    // Named files, so that a day file's failing sync finds its name.
    const pid_t pid = Lanca(
        ".", testkit::AmbientePreload({"KESTRO_INTERROMPE=LOG_", "KESTRO_SO_NOMEADOS=1", c.falha}),
        "interrompido.txt");
    ASSERT_GT(pid, 0);
    const int estado = testkit::SignalWhenStopped(pid, c.sinal);
    const std::string texto = testkit::ReadFile("interrompido.txt");
    ASSERT_TRUE(WIFEXITED(estado)) << texto;
    EXPECT_EQ(WEXITSTATUS(estado), c.codigo) << texto;
    EXPECT_NE(texto.find("Ordalix: processo interrompido (" + sinal + "); a decodificacao ja tinha terminado"),
              std::string::npos)
        << texto;
    std::vector<std::string> logs, registros;
    for (const std::string& nome : testkit::PlacedSince(kPasta, antes)) {
      if (nome.rfind("LOG_", 0) == 0) logs.push_back(std::string(kPasta) + "/" + nome);
      if (nome.rfind("Dec_", 0) == 0) registros.push_back(std::string(kPasta) + "/" + nome);
    }
    ASSERT_EQ(logs.size(), 1u) << texto;
    ASSERT_EQ(registros.size(), 1u) << texto;
    const std::string log = testkit::ReadFile(logs[0]);
    EXPECT_EQ(log.find("Processo interrompido"), std::string::npos) << log;
    EXPECT_EQ(log.find("Erro ao gravar QZ145678.BCA (5)") != std::string::npos, c.codigo == 3) << log;
    const auto registro = LeResultado(registros[0]);
    ASSERT_TRUE(registro);
    EXPECT_EQ(registro->legenda.find(" - Decodificação com erro") != std::string::npos, c.codigo == 3)
        << registro->legenda;
    EXPECT_EQ(registro->log, log);
  }
}

// A log that cannot be written (a full disk, an output folder whose sync fails after the
// record's): nothing would say where the run's files come from, nor that the run failed.
// They are taken back, the record among them, and the earlier day files put back whole. A
// record that cannot be written is a line of the log, which then never reads as a run that
// ended well.
TEST_F(OrdalixProcesso, ARunWhoseLogCannotBeWrittenTakesItsFilesBack) {
  std::string saida;
  ASSERT_EQ(Roda(".", {}, saida), 0) << saida;
  for (const auto& dia : Arquivos("QZ")) testkit::WriteFile(dia.string(), "earlier " + dia.filename().string());
  const auto conteudos = [] {
    std::map<std::string, std::string> c;
    for (const auto& e : fs::directory_iterator(kPasta))
      c[e.path().filename().string()] = testkit::ReadFile(e.path().string());
    return c;
  };
  const struct {
    const char* nome;
    std::vector<std::string> ambiente;
    const char* linha;
  } casos[] = {
      {"log on a full disk", {"KESTRO_DISCO_CHEIO=LOG_:0"}, "(28): disco cheio."},
      // The output folder's syncs: the listing's, the detail tape's, the day files', the record's.
      {"folder sync", {"KESTRO_FALHA_SYNC=12345678", "KESTRO_FALHA_SYNC_APOS=4"},
       "(5): erro de leitura ou grava\xC3\xA7\xC3\xA3o no disco."},  // the tool's output is UTF-8
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto anteriores = conteudos();
    EXPECT_EQ(Roda(".", testkit::AmbientePreload(c.ambiente), saida), 3) << saida;
    EXPECT_TRUE(std::regex_search(saida, std::regex("Erro ao gravar LOG_12345678_\\d{12}\\.txt " +
                                                    std::regex_replace(c.linha, std::regex("[().]"), "\\$&"))))
        << saida;
    EXPECT_TRUE(std::regex_search(saida, std::regex("Arquivos desta decodifica\xC3\xA7\xC3\xA3o retirados \\(\\d+\\): sem o log")))
        << saida;
    EXPECT_EQ(conteudos(), anteriores);
    EXPECT_TRUE(testkit::HiddenTemporaries("Saida").empty());
  }
  const auto anteriores = conteudos();
  EXPECT_EQ(Roda(".", testkit::AmbientePreload({"KESTRO_DISCO_CHEIO=Dec_:0"}), saida), 3) << saida;
  std::vector<std::string> logs;
  for (const auto& [nome, bytes] : conteudos()) {
    if (anteriores.count(nome)) continue;
    EXPECT_NE(nome.rfind("Dec_", 0), 0u) << "a record in place: " << nome;
    if (nome.rfind("LOG_", 0) == 0) logs.push_back(bytes);
  }
  ASSERT_EQ(logs.size(), 1u) << saida;
  const std::regex linha("Erro ao gravar Dec_12345678_\\d{12}\\.bin \\(28\\): disco cheio\\.\r\n$");
  EXPECT_TRUE(std::regex_search(logs[0], linha)) << logs[0];
}

// The outputs of a step take their names together: their data reach the disk before the
// first of them is named, and the output folder is synced once after the last, not once per
// file (or its whole file system, where a step's files are synced with it before and after
// their names).
TEST_F(OrdalixProcesso, TheOutputsOfAStepTakeTheirNamesTogether) {
  const std::string strace = "/usr/bin/strace";
  if (!fs::exists(strace) || std::system((strace + " -o /dev/null true >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "strace cannot trace here";
  std::string saida;
  ASSERT_EQ(Roda(".", {}, saida), 0) << saida;  // earlier day files: the new go over them
  const pid_t pid = testkit::StartProgram(
      {strace, "-f", "-y", "-o", "trace.txt", "-e", "trace=fsync,fdatasync,syncfs,linkat,rename,renameat,renameat2",
       fs::absolute("Ordalix").string(), kConjunto, "SP"},
      {"QT_QPA_PLATFORM=offscreen"}, "ordalix.txt");
  int estado = 0;
  ASSERT_EQ(waitpid(pid, &estado, 0), pid);
  ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << testkit::ReadFile("ordalix.txt");
  const std::string pasta = fs::canonical(kPasta).string();
  // The step that writes an output, by its name.
  const auto etapa = [](const std::string& nome) {
    for (const auto& [prefixo, numero] : std::vector<std::pair<std::string, int>>{
             {"EMF_", 8}, {"MFD_", 9}, {"CTP_", 9}, {"TDM", 9}, {"QZ", 10}, {"LOG_", 11}, {"Dec_", 12}})
      if (nome.rfind(prefixo, 0) == 0) return numero;
    return 0;
  };
  // A call another thread interrupted is on two lines: its first names its arguments.
  const std::regex sincronia(R"(^\d+\s+(fsync|syncfs)\(\d+<([^>]*)>)");
  const std::regex nome(R"re(^\d+\s+(?:linkat|rename|renameat2?)\(.*"([^"]+)")re");
  std::map<int, std::set<int>> trechos;  // step -> the stretches between two folder syncs it named files in
  int trecho = 0, sincroniasDaPasta = 0;
  bool nomeados = false;  // names given in the folder since its last sync
  std::istringstream linhas(testkit::ReadFile("trace.txt"));
  for (std::string l; std::getline(linhas, l);) {
    std::smatch m;
    if (l.find("= -1 ") != std::string::npos) continue;
    if (std::regex_search(l, m, sincronia)) {
      // The file system's sync before a step's names is the pass over their data.
      if (m[2] == pasta && (m[1] == "fsync" || nomeados)) {
        ++sincroniasDaPasta;
        ++trecho;
        nomeados = false;
      }
      continue;
    }
    if (!std::regex_search(l, m, nome)) continue;
    const fs::path destino(m[1].str());
    const std::string arquivo = destino.filename().string();
    if (arquivo.empty() || arquivo[0] == '.') continue;
    const std::string dono = destino.parent_path().string();
    const size_t n = std::strlen(kPasta);
    if (dono != pasta && !(dono.size() >= n && dono.compare(dono.size() - n, n, kPasta) == 0)) continue;
    trechos[etapa(arquivo)].insert(trecho);
    nomeados = true;
  }
  ASSERT_TRUE(trechos.count(9) && trechos.count(10)) << testkit::ReadFile("trace.txt");
  for (const auto& [numero, vistos] : trechos) EXPECT_EQ(vistos.size(), 1u) << "step " << numero;
  EXPECT_EQ(sincroniasDaPasta, static_cast<int>(trechos.size()));
}

// An image the readers cannot take beside the detail tape: the program says why in the
// fiscal-memory step, amber, makes nothing from the image and delivers the tape's outputs.
TEST_F(OrdalixProcesso, ADamagedImageBesideTheTapeCostsOnlyWhatIsMadeFromIt) {
  const std::string imagem = std::string("mfd/") + kConjunto + ".4";
  ASSERT_EQ(fs::file_size(imagem), 0x100000u);
  testkit::WriteFile(imagem, std::string(0x100000, '\0'));
  std::string saida;
  EXPECT_EQ(Roda(".", {}, saida), 0) << saida;
  EXPECT_NE(saida.find("ATENCAO: Imagem QM510_12345678.4 sem numero de fabricacao valido: a MF nao sera "
                       "decodificada e as reducoes Z da MFD nao serao conferidas com ela"),
            std::string::npos)
      << saida;
  const auto leds = Leds(saida);
  ASSERT_EQ(leds.size(), 10u) << saida;
  EXPECT_EQ(leds.at("8"), "aviso");
  for (const char* etapa : {"9", "10"}) EXPECT_EQ(leds.at(etapa), "feito") << etapa;
  EXPECT_TRUE(Arquivos("EMF_").empty());
  EXPECT_TRUE(Arquivos("TDM").empty());
  ASSERT_EQ(Arquivos("CTP_").size(), 1u);
  testkit::ConfereEAD(chave_, Arquivos("CTP_")[0].string());
  EXPECT_FALSE(Arquivos("QZ").empty());
}

// A full output folder: the copy that did not fit is said with its file and its cause in
// words, only its step shows the error, nothing of it is left; the failed run leaves its log
// with the cause and a history record marked as failed, from which "Excluir" deletes
// everything the run put in place.
TEST_F(OrdalixProcesso, AFullOutputFolderIsSaidInWordsAndTheFailedRunCanBeDeleted) {
  std::string saida;
  EXPECT_EQ(Roda(".", testkit::AmbientePreload({"KESTRO_DISCO_CHEIO=MFD_001_:0"}), saida), 3)
      << saida;
  const std::regex linha("Erro ao copiar MFD_001\\.txt para MFD_001_12345678_\\d{12}\\.txt \\(28\\): disco cheio\\.");
  EXPECT_TRUE(std::regex_search(saida, linha)) << saida;
  const auto leds = Leds(saida);
  ASSERT_EQ(leds.size(), 10u) << saida;
  for (const auto& [etapa, estado] : leds) EXPECT_EQ(estado == "erro", etapa == "9") << etapa << " " << estado;
  EXPECT_TRUE(Arquivos("MFD_001_").empty());
  EXPECT_TRUE(testkit::HiddenTemporaries("Saida").empty());
  ASSERT_EQ(Arquivos("LOG_").size(), 1u);
  EXPECT_TRUE(std::regex_search(testkit::ReadFile(Arquivos("LOG_")[0].string()), linha));
  ASSERT_EQ(Arquivos("Dec_").size(), 1u);
  const auto registro = LeResultado(Arquivos("Dec_")[0].string());
  ASSERT_TRUE(registro);
  EXPECT_NE(registro->legenda.find(" - Decodificação com erro"), std::string::npos) << registro->legenda;

  Mostra();
  Roteiro r;
  r.Faz("results", [] { Clica("fmMain", "btRes"); })
      .Passo("choice", [] { return Janela("fmChoiceResult") != nullptr; }, [] { Clica("fmChoiceResult", "btFile"); })
      .Passo("records", [] { return Janela("fmFilesResult") != nullptr; }, [] {
        auto* tv = Controle<QTreeWidget>("fmFilesResult", "tvFiles");
        tv->setCurrentItem(tv->findItems(QStringLiteral("12345678"), Qt::MatchRecursive).front());
        Controle<QListWidget>("fmFilesResult", "lvFiles")->setCurrentRow(0);
        Clica("fmFilesResult", "btDel");
      })
      .Passo("deleted", [] { return Controle<QListWidget>("fmFilesResult", "lvFiles")->count() == 0; },
             [] { Clica("fmFilesResult", "btSair"); })
      .Passo("records closed", [] { return Janela("fmFilesResult") == nullptr; },
             [] { Clica("fmChoiceResult", "btSair"); })
      .Passo("choice closed", [] { return Janela("fmChoiceResult") == nullptr; });
  ASSERT_TRUE(r.Executa()) << r.falha;
  std::vector<std::string> restantes;
  for (const auto& e : fs::directory_iterator(kPasta)) restantes.push_back(e.path().filename().string());
  EXPECT_TRUE(restantes.empty()) << restantes.front();
}

// The records file and the fiscal file (its second name) fail together: the shared bytes
// that did not reach the disk, or the fiscal copy's own, place neither, the earlier pair kept,
// the run failed with the cause of the one that failed, neither in its log.
TEST_F(OrdalixProcesso, TheRecordsFileAndTheFiscalFileFailTogether) {
  std::string saida;
  ASSERT_EQ(Roda(".", {}, saida), 0) << saida;
  // Each file of the pair with its bytes and its file (the names carry the minute a run
  // starts in: a run in the same minute would replace them).
  const auto par = [] {
    std::map<std::string, std::pair<std::string, ino_t>> c;
    for (const char* prefixo : {"CTP_", "TDM"})
      for (const fs::path& p : Arquivos(prefixo)) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        c[p.filename().string()] = {testkit::ReadFile(p.string()), st.st_ino};
      }
    return c;
  };
  const auto anteriores = par();
  ASSERT_EQ(anteriores.size(), 2u);
  const struct {
    std::vector<std::string> ambiente;
    const char* linha;
  } casos[] = {
      {{"KESTRO_SO_NOMEADOS=1", "KESTRO_FALHA_SYNC=CTP_"}, "Erro ao copiar Ato\\.txt para CTP_12345678_\\d{12}\\.txt \\(5\\)"},
      {{"KESTRO_SEM_LINK=1", "KESTRO_FALHA_SYNC=TDM345678_"}, "Erro ao copiar Ato\\.txt para TDM345678_[^ ]+ \\(5\\)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.linha);
    for (const fs::path& log : Arquivos("LOG_")) fs::remove(log);
    EXPECT_EQ(Roda(".", testkit::AmbientePreload(c.ambiente), saida), 3) << saida;
    const std::regex linha(c.linha);
    EXPECT_TRUE(std::regex_search(saida, linha)) << saida;
    EXPECT_EQ(par(), anteriores);
    EXPECT_TRUE(testkit::HiddenTemporaries("Saida").empty());
    ASSERT_EQ(Arquivos("LOG_").size(), 1u);
    const std::string log = testkit::ReadFile(Arquivos("LOG_")[0].string());
    EXPECT_TRUE(std::regex_search(log, linha)) << log;
  }
}

// The detail-tape listing is one output, its index naming every part: a part that cannot take
// its name takes the index and the other parts along, and the run says which failed.
TEST_F(OrdalixProcesso, AListingPartThatCannotTakeItsNamePlacesNoPartOfTheListing) {
  std::string saida;
  EXPECT_EQ(Roda(".", testkit::AmbientePreload({"KESTRO_FALHA_NOME=MFD_001_"}), saida), 3) << saida;
  const std::regex linha("Erro ao copiar MFD_001\\.txt para MFD_001_[^ ]+ \\(5\\)");
  EXPECT_TRUE(std::regex_search(saida, linha)) << saida;
  for (const fs::path& p : Arquivos("MFD_")) EXPECT_NE(p.extension(), ".txt") << p;
  EXPECT_TRUE(testkit::HiddenTemporaries("Saida").empty());
  ASSERT_EQ(Arquivos("LOG_").size(), 1u);
  const std::string log = testkit::ReadFile(Arquivos("LOG_")[0].string());
  EXPECT_TRUE(std::regex_search(log, linha)) << log;
  EXPECT_EQ(log.find("MFD_000_"), std::string::npos) << log;
}

// Installed under a folder whose name is not plain ASCII: the window shows the program's
// path as it is named, and the log file keeps it in the system's code page.
TEST_F(OrdalixProcesso, AnInstallationUnderANonAsciiFolderIsShownAsItIsNamed) {
  const fs::path pasta = fs::absolute("pasta com espa\xC3\xA7o e a\xC3\xA7\xC3\xA3o");
  Instala(pasta);
  fs::copy("mfd", pasta / "mfd", fs::copy_options::recursive);
  fs::copy_file("rsa_priv.txt", pasta / "rsa_priv.txt");
  std::string saida;
  EXPECT_EQ(Roda(pasta, {"LC_ALL=C.UTF-8"}, saida), 0) << saida;
  EXPECT_NE(saida.find(pasta.string() + "/Ordalix: v01.00.00.00"), std::string::npos) << saida;
  std::vector<fs::path> logs;
  for (const auto& e : fs::directory_iterator(pasta / kPasta))
    if (e.path().filename().string().rfind("LOG_", 0) == 0) logs.push_back(e.path());
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = testkit::ReadFile(logs[0].string());
  EXPECT_NE(log.find("pasta com espa\xE7o e a\xE7\xE3o/Ordalix: v01.00.00.00"), std::string::npos) << log;
  EXPECT_NE(log.find("IN\xCD" "CIO DA DECODIFICA\xC7\xC3O"), std::string::npos);
}

}  // namespace
}  // namespace kestro::ordalix::janelas
