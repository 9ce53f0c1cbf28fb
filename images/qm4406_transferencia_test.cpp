// QM4406 transfers through a fake QM4406 printer: the fiscal-memory transfer on its thread
// with its state polled from another, the join, failures, a second start, and the
// detail-tape and reduction-recovery sets.
#include "images/qm4406_transferencia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "images/qm4406_fixture.h"

namespace kestro::qm4406 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Juncao(std::initializer_list<const char*> arquivos) {
  std::string texto;
  for (const char* a : arquivos) texto += Golden(a);
  return texto;
}

// Waits for the transfer thread, at most `limite`; false when it did not end in time.
bool Termina(int& resultado, std::chrono::seconds limite = 30s) {
  auto fim = std::async(std::launch::async, [] { return AguardaTransferencia(); });
  if (fim.wait_for(limite) != std::future_status::ready) return false;
  resultado = fim.get();
  return true;
}

// Starts the transfer on its thread and waits for it: its result, -98 when it did not
// start, -99 when it did not end in time.
int NaThread() {
  if (Kestro_QM4406_IniciaTransferencia() != 1) return -98;
  int resultado = -99;
  return Termina(resultado) ? resultado : -99;
}

// Polls the state text from its own thread and holds the transfer at each change until the
// poll has seen it, so that no state goes by unseen.
class Sondagem {
 public:
  Sondagem() {
    DefineObservadorEstado([this](const std::string& texto) {
      std::unique_lock lock(m_);
      pendente_ = texto;
      cv_.wait_for(lock, 5s, [this] { return pendente_.empty(); });
    });
    thread_ = std::thread([this] {
      const auto limite = std::chrono::steady_clock::now() + 30s;
      while (std::chrono::steady_clock::now() < limite) {
        char estado[100];
        Kestro_QM4406_getEstadoTrasferencia(estado);
        std::unique_lock lock(m_);
        if (estado[0] != '\0' && (vistos_.empty() || vistos_.back() != estado))
          vistos_.push_back(estado);
        if (!pendente_.empty() && pendente_ == estado) {
          pendente_.clear();
          cv_.notify_all();
        }
        if (!vistos_.empty() && (vistos_.back() == "FIM" || vistos_.back().starts_with("ERRO")))
          return;
        lock.unlock();
        std::this_thread::sleep_for(200us);
      }
    });
  }
  ~Sondagem() {
    if (thread_.joinable()) thread_.join();
    DefineObservadorEstado({});
  }
  std::vector<std::string> Vistos() {
    if (thread_.joinable()) thread_.join();
    return vistos_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::string pendente_;
  std::vector<std::string> vistos_;
  std::thread thread_;
};

using Qm4406TransferenciaTest = Qm4406Fixture;

TEST_F(Qm4406TransferenciaTest, TransferOnItsThreadWritesTheRecordsAndTheJoin) {
  Impressora(testkit::SampleQm4406Memory());
  Pasta("Registros");
  Sondagem sondagem;
  EXPECT_EQ(NaThread(), 1);

  EXPECT_EQ(sondagem.Vistos(),
            (std::vector<std::string>{"E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8", "E9", "E10",
                                      "E11", "E12", "E13", "RELATORIO FINAL", "FIM"}));
  EXPECT_EQ(Estado(), "FIM");
  for (const char* nome : {"E1.txt", "E2.txt", "E3.txt", "E4.txt", "E5.txt", "E6.txt", "E7.txt",
                           "E9.txt", "E11.txt", "E12.txt", "E13.txt"})
    EXPECT_EQ(testkit::ReadFile(std::string("Registros/") + nome), Golden(nome)) << nome;
  EXPECT_FALSE(Existe("Registros/E8.txt"));
  EXPECT_FALSE(Existe("Registros/E10.txt"));
  EXPECT_EQ(testkit::ReadFile("Registros/MF_Kestro_QM4406.txt"),
            Juncao({"E1.txt", "E2.txt", "E3.txt", "E4.txt", "E5.txt", "E6.txt", "E7.txt", "E9.txt",
                    "E11.txt", "E12.txt", "E13.txt"}));
}

// Memory contents the transport once cut: rate bytes 0x0D (18,13 % and 13 %) and a third
// user, whose record runs into block 0x0004. The run ends whole, every record in the join.
TEST_F(Qm4406TransferenciaTest, CarriageReturnBytesAndAThirdUserGoThrough) {
  testkit::Qm4406Memory memoria = testkit::SampleQm4406Memory();
  memoria.reductions[1].rates = {{18, 13, 186420}, {13, 0, 100000}};
  memoria.users.push_back({"030524", "090000", "33.444.555/0001-66", "333"});
  Impressora(memoria);
  Pasta("Registros");
  EXPECT_EQ(NaThread(), 1);
  EXPECT_EQ(Estado(), "FIM");
  EXPECT_EQ(testkit::ReadFile("Registros/E12.txt"), Golden("E12.txt"));
  EXPECT_EQ(testkit::ReadFile("Registros/E9.txt"), Golden("E9.txt"));
  const std::string e13 = testkit::ReadFile("Registros/E13.txt");
  EXPECT_NE(e13.find("000002T18130000000186420"), std::string::npos);
  EXPECT_NE(e13.find("000002T13000000000100000"), std::string::npos);
  const std::string unido = testkit::ReadFile("Registros/MF_Kestro_QM4406.txt");
  EXPECT_NE(unido.find(testkit::ReadFile("Registros/E13.txt")), std::string::npos);
  EXPECT_EQ(testkit::ReadFile("Registros/E2.txt").substr(270, 2), "03");
  const std::string e04 = testkit::ReadFile("Registros/E4.txt");
  EXPECT_NE(e04.find("0320240503090000334445550001663"), std::string::npos);
  EXPECT_NE(unido.find(e04), std::string::npos);
}

// One user: this run writes no E4.txt, and last run's (like a stray E8.txt) is not joined;
// both are left as they were.
// No port is known: the transfer finds the printer first.
TEST_F(Qm4406TransferenciaTest, RecordFilesThisRunDidNotWriteAreNotJoined) {
  testkit::Qm4406Memory memoria = testkit::SampleQm4406Memory();
  memoria.users.resize(1);
  Printer(testkit::FakeModel::QM4406, 1).SetResponder([memoria](const std::string& comando) {
    return memoria.Answer(comando);
  });
  ASSERT_EQ(PortaSelecionada(), 0);
  Pasta("Registros");
  testkit::WriteFile("Registros/E4.txt", Golden("E4.txt"));
  testkit::WriteFile("Registros/E8.txt", "E08 de outro programa\r\n");
  ASSERT_EQ(Kestro_QM4406_ArquivoMemoriaFiscal(), 1);
  const std::string unido = testkit::ReadFile("Registros/MF_Kestro_QM4406.txt");
  EXPECT_EQ(unido.find("E04"), std::string::npos);
  EXPECT_EQ(unido.find("E08"), std::string::npos);
  EXPECT_NE(unido.find("E05"), std::string::npos);
  EXPECT_EQ(testkit::ReadFile("Registros/E4.txt"), Golden("E4.txt"));
  EXPECT_EQ(Estado(), "FIM");
}

// A run that loses a record file ends in a state that says so, on the thread the poller
// watches, and makes no joined file: the one of an earlier run stays.
TEST_F(Qm4406TransferenciaTest, AFailedRunEndsInErrorAndMakesNoJoinedFile) {
  const struct {
    const char* caso;
    void (*prepara)(testkit::FakePrinter&);
  } casos[] = {
      // E01 to E07 send 12 queries; E09's walk gets two blocks and then no answer.
      {"a printer silent mid walk", [](testkit::FakePrinter& p) { p.SetCommandsSilentAfter(14); }},
      {"a block answered 20 bytes short", BlocoCurto},
  };
  testkit::FakePrinter& impressora = Impressora(testkit::SampleQm4406Memory());
  Pasta("Registros");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    c.prepara(impressora);
    testkit::WriteFile("Registros/MF_Kestro_QM4406.txt", "de ontem\r\n");
    Kestro_QM4406_setEstadoTrasferencia("FIM");
    EXPECT_EQ(NaThread(), 0);
    EXPECT_EQ(Estado(), "ERRO E9");
    EXPECT_EQ(testkit::ReadFile("Registros/MF_Kestro_QM4406.txt"), "de ontem\r\n");
    for (const char* nome : {"E9.txt", "E12.txt", "E13.txt"})
      EXPECT_FALSE(Existe(std::string("Registros/") + nome)) << nome;
    EXPECT_EQ(testkit::ReadFile("Registros/E7.txt"), Golden("E7.txt"));
    impressora.SetCommandsSilentAfter(-1);
    impressora.SetCommandsSilent(false);
    impressora.SetAnswer("\x1B\xC5" "0021", testkit::SampleQm4406Memory().Answer("\x1B\xC5" "0021"));
  }
}

// A register answer cut short or grown is a failed record, whatever it still holds: the
// counters without their currency symbol or longer than either form, the owner's text
// without its end mark, the MT totals off their 60 bytes; and counters of 755 bytes from
// this printer, which answers 768.
TEST_F(Qm4406TransferenciaTest, ARegisterAnswerCutShortIsAFailedRecord) {
  const auto corta = [](const std::string& comando, size_t tamanho) {
    const std::string inteira = testkit::SampleQm4406Memory().Answer(comando);
    if (tamanho > inteira.size())
      return inteira.substr(0, inteira.size() - 1) + std::string(tamanho - inteira.size(), '0') +
             "\r";
    return inteira.substr(0, tamanho - 1) + "\r";
  };
  const std::string contadores = "\x1B\xED", dono = "\x1B\xE8", totaisMT = "\x1B\xEB";
  const size_t tamanhoDono = testkit::SampleQm4406Memory().Answer(dono).size();
  const struct {
    const char* caso;
    std::string comando;
    std::string resposta;
    const char* estado;
  } casos[] = {
      {"counters cut to half", contadores, corta(contadores, 385), "ERRO E1"},
      {"counters cut inside the symbol", contadores, corta(contadores, 767), "ERRO E1"},
      {"owner's text cut to half", dono, corta(dono, tamanhoDono / 2), "ERRO E2"},
      {"owner's text without its end mark", dono, corta(dono, tamanhoDono - 1), "ERRO E2"},
      {"counters of 755 bytes", contadores, corta(contadores, 755), "ERRO E1"},
      {"counters of 769 bytes", contadores, corta(contadores, 769), "ERRO E1"},
      {"counters of 800 bytes", contadores, corta(contadores, 800), "ERRO E1"},
      {"MT totals of 59 bytes", totaisMT, corta(totaisMT, 59), "ERRO E1"},
      {"MT totals of 61 bytes", totaisMT, corta(totaisMT, 61), "ERRO E1"},
      {"MT totals of 64 bytes", totaisMT, corta(totaisMT, 64), "ERRO E1"},
  };
  testkit::FakePrinter& impressora = Impressora(testkit::SampleQm4406Memory());
  Pasta("Registros");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    for (const char* nome : {"E1.txt", "E2.txt", "MF_Kestro_QM4406.txt"})
      fs::remove(std::string("Registros/") + nome);
    testkit::WriteFile("Registros/MF_Kestro_QM4406.txt", "de ontem\r\n");
    impressora.SetAnswer(c.comando, c.resposta);
    const bool fim = std::string(c.estado) == "FIM";
    EXPECT_EQ(NaThread(), fim ? 1 : 0);
    EXPECT_EQ(Estado(), c.estado);
    if (!fim) {
      EXPECT_EQ(testkit::ReadFile("Registros/MF_Kestro_QM4406.txt"), "de ontem\r\n");
      EXPECT_FALSE(Existe(std::string("Registros/E") + c.estado[6] + ".txt"));
    }
    impressora.SetAnswer(c.comando, testkit::SampleQm4406Memory().Answer(c.comando));
  }
}

// The counters' form is the printer's, decided once from two answers that agree: a printer
// whose first answer was cut to 755 bytes fails until two whole answers agree, and then
// keeps its form; a printer that answers 755 bytes has no currency symbol.
TEST_F(Qm4406TransferenciaTest, TheCountersFormIsDecidedOncePerPrinter) {
  const testkit::Qm4406Memory memoria = testkit::SampleQm4406Memory();
  const std::string contadores = "\x1B\xED";
  const std::string curta = memoria.Answer(contadores).substr(0, 754) + "\r";
  // Another printer for each case, so that no earlier transfer decided its form.
  const auto identificacao = [&](const std::string& serie) {
    return memoria.Answer("\x1B\xE9").replace(53, 20, serie);
  };
  testkit::FakePrinter& impressora = Impressora(memoria);
  Pasta("Registros");

  impressora.SetAnswer("\x1B\xE9", identificacao("QM061000000000000768"));
  int perguntas = 0;
  impressora.SetResponder([&](const std::string& comando) {
    if (comando == contadores && ++perguntas == 1) return curta;
    return memoria.Answer(comando);
  });
  testkit::WriteFile("Registros/MF_Kestro_QM4406.txt", "de ontem\r\n");
  EXPECT_EQ(NaThread(), 0);
  EXPECT_EQ(Estado(), "ERRO E1");
  EXPECT_EQ(testkit::ReadFile("Registros/MF_Kestro_QM4406.txt"), "de ontem\r\n");
  EXPECT_EQ(NaThread(), 1);
  EXPECT_TRUE(testkit::ReadFile("Registros/E6.txt").ends_with("R$  \r\n"));
  impressora.SetAnswer(contadores, curta);
  EXPECT_EQ(NaThread(), 0);
  EXPECT_EQ(Estado(), "ERRO E1");

  impressora.SetAnswer("\x1B\xE9", identificacao("QM061000000000000755"));
  EXPECT_EQ(NaThread(), 1);
  EXPECT_EQ(Estado(), "FIM");
  const std::string e6 = testkit::ReadFile("Registros/E6.txt");
  EXPECT_TRUE(e6.ends_with("00000000000000    \r\n")) << e6;
  EXPECT_EQ(e6.find("R$"), std::string::npos) << e6;
}

// While a transfer runs, every export that walks the records or their folder is refused and
// leaves the running transfer's files alone.
TEST_F(Qm4406TransferenciaTest, OtherQm4406ExportsAreRefusedWhileOneRuns) {
  Impressora(testkit::SampleQm4406Memory());
  Pasta("Registros");
  ASSERT_TRUE(platform::Registry::Write("QM4406", "NomeFitaDetalhe", "FITA.TXT"));
  ASSERT_TRUE(platform::Registry::Write("QM4406", "RecuperacaoZ", "RZ.TXT"));
  std::mutex m;
  std::condition_variable cv;
  bool emE2 = false, liberado = false;
  DefineObservadorEstado([&](const std::string& estado) {
    if (estado != "E2") return;
    std::unique_lock lock(m);
    emE2 = true;
    cv.notify_all();
    cv.wait_for(lock, 10s, [&] { return liberado; });
  });
  ASSERT_EQ(Kestro_QM4406_IniciaTransferencia(), 1);
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return emE2; }));
  }
  EXPECT_EQ(Kestro_QM4406_IniciaTransferencia(), 0);
  EXPECT_EQ(Kestro_QM4406_ArquivoMemoriaFiscal(), 0);
  EXPECT_EQ(Kestro_QM4406_ArquivoMemoriaFitaDetalhe(), 0);
  EXPECT_EQ(Kestro_QM4406_RecuperacaoReducaoZ(), 0);
  EXPECT_EQ(Kestro_QM4406_Registro_E01("RZ"), 0);
  EXPECT_EQ(Kestro_QM4406_Registro_E13("MF"), 0);
  EXPECT_EQ(Kestro_QM4406_Registro_E14(), 0);
  {
    std::lock_guard lock(m);
    liberado = true;
    cv.notify_all();
  }
  int resultado = -99;
  ASSERT_TRUE(Termina(resultado));
  EXPECT_EQ(resultado, 1);
  EXPECT_EQ(Estado(), "FIM");
  for (const char* nome : {"E1.txt", "E2.txt", "E13.txt"})
    EXPECT_EQ(testkit::ReadFile(std::string("Registros/") + nome), Golden(nome)) << nome;
  EXPECT_FALSE(Existe("Registros/E14.txt"));
  EXPECT_FALSE(Existe("Registros/FITA.TXT"));
  DefineObservadorEstado({});
  // Once it ended, the next one starts.
  EXPECT_EQ(NaThread(), 1);
}

TEST_F(Qm4406TransferenciaTest, RefusedTransfers) {
  // No printer on any port: a direct call says so by its result and leaves the state; the
  // thread, whose caller has only the state, ends it in an error.
  Kestro_QM4406_setEstadoTrasferencia("FIM");
  EXPECT_EQ(Kestro_QM4406_ArquivoMemoriaFiscal(), 0);
  EXPECT_EQ(Estado(), "FIM");
  EXPECT_EQ(NaThread(), 0);
  EXPECT_EQ(Estado(), "ERRO PORTA");
  EXPECT_FALSE(Existe("E1.txt"));

  // The joined file cannot be created: the record files stay, the state says the join failed.
  Impressora(testkit::SampleQm4406Memory());
  fs::create_directories("MF_Kestro_QM4406.txt");
  testkit::WriteFile("MF_Kestro_QM4406.txt/ocupado", "");
  EXPECT_EQ(Kestro_QM4406_ArquivoMemoriaFiscal(), -52);
  EXPECT_EQ(Estado(), "ERRO RELATORIO FINAL");
  EXPECT_EQ(testkit::ReadFile("E13.txt"), Golden("E13.txt"));
}

TEST_F(Qm4406TransferenciaTest, DetailTapeAndReductionRecoverySets) {
  const struct {
    int (*exporta)();
    const char* valor;
    const char* codigo;
  } casos[] = {
      {Kestro_QM4406_ArquivoMemoriaFitaDetalhe, "NomeFitaDetalhe", "MFD"},
      {Kestro_QM4406_RecuperacaoReducaoZ, "RecuperacaoZ", "RZ "},
  };
  Impressora(testkit::SampleQm4406Memory());
  Pasta("Registros");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    for (const char* nome : {"E14.txt", "E15.txt", "E16.txt"})
      testkit::WriteFile(std::string("Registros/") + nome, "E14 12345678901234567890\r\n");
    ASSERT_TRUE(platform::Registry::Write("QM4406", c.valor, "CONJUNTO.TXT"));
    ASSERT_EQ(c.exporta(), 1);
    std::string e01 = Golden("E1.txt");
    e01.replace(e01.size() - 5, 3, c.codigo);
    EXPECT_EQ(testkit::ReadFile("Registros/CONJUNTO.TXT"), e01 + Golden("E2.txt"));
    for (const char* nome : {"E14.txt", "E15.txt", "E16.txt"})
      EXPECT_EQ(testkit::ReadFile(std::string("Registros/") + nome), "") << nome;

    // A name longer than 47 characters, or none, makes no joined file.
    fs::remove("Registros/CONJUNTO.TXT");
    ASSERT_TRUE(platform::Registry::Write("QM4406", c.valor, std::string(48, 'N')));
    EXPECT_EQ(c.exporta(), -52);
    ASSERT_TRUE(platform::Registry::Write("QM4406", c.valor, ""));
    EXPECT_EQ(c.exporta(), -52);
    EXPECT_EQ(std::distance(fs::directory_iterator("Registros"), fs::directory_iterator()), 5);
  }
  EXPECT_EQ(Estado(), "");  // these sets do not touch the state
}

TEST_F(Qm4406TransferenciaTest, StateText) {
  char estado[100];
  EXPECT_EQ(Kestro_QM4406_setEstadoTrasferencia(std::string(99, 'x').c_str()), 1);
  EXPECT_EQ(Estado(), std::string(99, 'x'));
  EXPECT_EQ(Kestro_QM4406_setEstadoTrasferencia(std::string(100, 'y').c_str()), -2);
  EXPECT_EQ(Kestro_QM4406_setEstadoTrasferencia(nullptr), -2);
  EXPECT_EQ(Estado(), std::string(99, 'x'));
  EXPECT_EQ(Kestro_QM4406_getEstadoTrasferencia(nullptr), -2);
  EXPECT_EQ(Kestro_QM4406_setEstadoTrasferencia("FIM"), 1);
  EXPECT_EQ(Kestro_QM4406_getEstadoTrasferencia(estado), 1);
  EXPECT_STREQ(estado, "FIM");

  // A reader on another thread always gets one whole text.
  std::atomic<bool> fim{false};
  std::thread escritor([&] {
    for (int i = 0; i < 20000; ++i)
      Kestro_QM4406_setEstadoTrasferencia(i % 2 ? "RELATORIO FINAL" : "E1");
    fim = true;
  });
  int rasgados = 0;
  while (!fim) {
    Kestro_QM4406_getEstadoTrasferencia(estado);
    const std::string lido = estado;
    if (lido != "RELATORIO FINAL" && lido != "E1" && lido != "FIM") ++rasgados;
  }
  escritor.join();
  EXPECT_EQ(rasgados, 0);
}

}  // namespace
}  // namespace kestro::qm4406
