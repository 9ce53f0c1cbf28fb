// TEF support through the fake printer: the receipt lines of a response file printed in a
// linked voucher or a management report, the outcomes (each closing the file), the wait for
// the response file, the two exports that are not done, and the exports answering -11.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "commands/fi/fi_fixture.h"
#include "commands/tef/tef_exports.h"
#include "testing/log_driver.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The files this process holds open.
size_t ArquivosAbertos() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class Tef : public FiFixture {
 protected:
  void SetUp() override {
    FiFixture::SetUp();
    kestro::EsperaTEF().unidadeEsperaMs = 50;
  }
  void TearDown() override {
    kestro::EsperaTEF() = {};
    FiFixture::TearDown();
  }
  // The text of each report or voucher line sent (QM190: ESC 0xD5, the text, 0xFF).
  static std::vector<std::string> Linhas(const FakePrinter& p) {
    std::vector<std::string> linhas;
    for (const auto& c : Sent(p, 0xD5)) linhas.push_back(c.substr(2, c.size() - 3));
    return linhas;
  }
};

// Quotation marks dropped anywhere, the text after ten characters, the LF kept; a CR LF line
// loses its end in the report sender; field 030 ends the receipt.
const char* const kResposta =
    "000-000 = CRT\n"
    "029-000 = \"REDE KESTRO\"\n"
    "029-001 = VIA \"CLIENTE\"  NSU 0042\r\n"
    "030-000 = TRANSACAO APROVADA\n"
    "029-002 = NAO IMPRESSA\n";

TEST_F(Tef, ReceiptInALinkedVoucherThenClosed) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  kestro::GravaEstado("COO", "000123");
  WriteFile("INTPOS.001", kResposta);
  ASSERT_EQ(Kestro_TEF_ImprimirRespostaCartao("intpos.001", "Cartao", "s", "10,00"), 1);
  // The state query, the tables, the voucher on the form's linked totaliser, the two lines.
  EXPECT_EQ(p.NonStatusCommands(),
            (std::vector<std::string>{Esc(0xEF), Esc(0xEE), Esc(0xDB, "AB000123000000001000"),
                                      Esc(0xD5, "REDE KESTRO\n\xFF"),
                                      Esc(0xD5, "VIA CLIENTE  NSU 0042\xFF")}));
  // A second receipt goes into the voucher already open.
  p.ClearLog();
  ASSERT_EQ(Kestro_TEF_ImprimirResposta("INTPOS.001", "Cartao", "n"), 1);
  EXPECT_TRUE(Sent(p, 0xDB).empty());
  EXPECT_EQ(Linhas(p).size(), 2u);

  p.ClearLog();
  ASSERT_EQ(Kestro_TEF_FechaRelatorio(), 1);
  EXPECT_EQ(p.NonStatusCommands(), (std::vector<std::string>{Esc(0xEF), Esc(0xD4)}));
  p.ClearLog();
  ASSERT_EQ(Kestro_TEF_FechaRelatorio(), 1);  // nothing linked open: the report closes
  EXPECT_EQ(p.NonStatusCommands(), (std::vector<std::string>{Esc(0xEF), Esc(0xD4)}));
}

TEST_F(Tef, ReceiptInAReportAfterAnOpenVoucher) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AbreComprovanteNaoFiscalVinculado("Cartao", "5,00", "123"), 1);
  // A line of 3100 characters, and the file ending inside the receipt without an LF.
  const std::string longa(3100, 'x');
  WriteFile("resp.001", "029-000 = PRIMEIRA\n029-001 = " + longa + "\n029-002 = ULTIMA");
  p.ClearLog();
  ASSERT_EQ(Kestro_TEF_ImprimirResposta("resp.001", "", ""), 1);
  // The open voucher closes first, and its line is printed in the report all the same.
  const auto cmds = p.NonStatusCommands();
  ASSERT_GE(cmds.size(), 4u);
  EXPECT_EQ(cmds[0], Esc(0xEF));
  EXPECT_EQ(cmds[1], Esc(0xD4));
  EXPECT_EQ(cmds[2], Esc(0xD3));
  EXPECT_EQ(cmds[3], Esc(0xD5, "PRIMEIRA\n\xFF"));
  EXPECT_EQ(Sent(p, 0xD3).size(), 1u);
  // The long line prints whole, in lines of 48 columns, the last with its LF.
  const auto linhas = Linhas(p);
  ASSERT_EQ(linhas.size(), 1 + (3100 + 47) / 48 + 1);
  std::string junta;
  for (size_t i = 1; i + 1 < linhas.size(); ++i) {
    EXPECT_LE(linhas[i].size(), 48u);
    junta += linhas[i];
  }
  EXPECT_EQ(junta, longa + "\n");
  EXPECT_EQ(linhas.back(), "ULTIMA");

  // The report is open now: the next receipt goes on in it, up to its 030 line.
  WriteFile("resp.002", kResposta);
  p.ClearLog();
  ASSERT_EQ(Kestro_TEF_ImprimirResposta("resp.002", "C", "s"), 1);
  EXPECT_EQ(p.NonStatusCommands(),
            (std::vector<std::string>{Esc(0xEF), Esc(0xD5, "REDE KESTRO\n\xFF"),
                                      Esc(0xD5, "VIA CLIENTE  NSU 0042\xFF")}));

  p.ClearLog();
  ASSERT_EQ(Kestro_TEF_FechaRelatorio(), 1);
  EXPECT_EQ(p.NonStatusCommands(), (std::vector<std::string>{Esc(0xEF), Esc(0xD4)}));
}

TEST_F(Tef, EveryOutcomeClosesTheResponseFile) {
  Kestro_Registry_AlteraRegistry("StatusFuncao", "1");
  Kestro_Registry_AlteraRegistry("IgnorarPoucoPapel", "0");
  const struct {
    const char* caso;
    std::string resposta;  // "" no file
    const char* forma;
    bool recusa;           // the printer refuses the first line
    bool poucoPapel;       // each line answered -27 for a warning: the receipt goes on
    int result;
    size_t enviadas;       // lines sent
  } cases[] = {
      {"no file", "", "Cartao", false, false, -28, 0},
      {"no receipt lines", "000-000 = CRT\n030-000 = OK\n", "Cartao", false, false, 1, 0},
      {"line refused", "029-000 = A\n029-001 = B\n", "Cartao", true, false, -27, 1},
      {"paper low", "029-000 = A\n029-001 = B\n", "", false, true, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caso);
    FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
    kestro::GravaEstado("COO", "000123");
    if (c.recusa) fiscal().RefuseNext(Esc(0xD5), "30");
    if (c.poucoPapel) p.SetState({.paperLow = true});
    fs::remove("resp.txt");
    if (!c.resposta.empty()) WriteFile("resp.txt", c.resposta);
    const size_t abertos = ArquivosAbertos();
    EXPECT_EQ(Kestro_TEF_ImprimirRespostaCartao("resp.txt", c.forma, "n", "1,00"), c.result);
    EXPECT_EQ(ArquivosAbertos(), abertos);
    EXPECT_EQ(Linhas(p).size(), c.enviadas);
    TearDown();
    SetUp();
    Kestro_Registry_AlteraRegistry("StatusFuncao", "1");
    Kestro_Registry_AlteraRegistry("IgnorarPoucoPapel", "0");
  }
}

TEST_F(Tef, WaitForTheResponseFile) {
  // The lock text comes back as the lock would take it: only 's' locks; its first character
  // decides, whatever follows.
  char trava[] = "1abc";
  EXPECT_EQ(Kestro_TEF_EsperarArquivo("falta.001", "0", trava), -28);
  EXPECT_STREQ(trava, "0abc");
  char sim[] = "sim";
  char vazio[] = "";
  EXPECT_EQ(Kestro_TEF_EsperarArquivo("falta.001", "0", sim), -28);
  EXPECT_STREQ(sim, "1im");
  EXPECT_EQ(Kestro_TEF_EsperarArquivo("falta.001", "0", vazio), -28);
  EXPECT_STREQ(vazio, "");
  // A wait that is no number is refused at once.
  EXPECT_EQ(Kestro_TEF_EsperarArquivo("falta.001", "1e3", trava), -2);

  // A wait of 0 checks once, after one unit: a file already there is found only then.
  kestro::EsperaTEF().unidadeEsperaMs = 300;
  WriteFile("IntPos.001", "x");
  auto inicio = Clock::now();
  EXPECT_EQ(Kestro_TEF_EsperarArquivo(".\\INTPOS.*", "0", trava), 1);
  EXPECT_GE(Clock::now() - inicio, std::chrono::milliseconds{300});
  inicio = Clock::now();
  EXPECT_EQ(Kestro_TEF_EsperarArquivo("intpos.002", "0", trava), -28);
  EXPECT_GE(Clock::now() - inicio, std::chrono::milliseconds{300});

  // A negative wait gives up at once.
  kestro::EsperaTEF().unidadeEsperaMs = 60'000;
  inicio = Clock::now();
  EXPECT_EQ(Kestro_TEF_EsperarArquivo("intpos.002", "-1", trava), -28);
  EXPECT_LT(Clock::now() - inicio, std::chrono::seconds{30});

  // A file written while waiting.
  kestro::EsperaTEF().unidadeEsperaMs = 50;
  auto escreve = std::async(std::launch::async, [] {
    std::this_thread::sleep_for(std::chrono::milliseconds{200});
    WriteFile("intpos.sts", "x");
  });
  EXPECT_EQ(Kestro_TEF_EsperarArquivo("INTPOS.STS", "100", trava), 1);
}

TEST_F(Tef, LockAndWindowSearchAreNotDone) {
  {
    LogDriverLigado log;
    EXPECT_EQ(Kestro_TEF_TravarTeclado("s"), 0);
    EXPECT_EQ(Kestro_TEF_SetFocus("Cliente TEF"), 0);
    EXPECT_NE(LogDriverLigado::Texto().find(" Entrada da Funcao Kestro_TEF_TravarTeclado\r\n"),
              std::string::npos);
    const std::string texto = LogDriverLigado::Texto();
    for (const char* linha :
         {" Parametros: cTravar=s\r\n", " Travar Teclado WIN98/2000/XP\r\n",
          " Entrada da Funcao Kestro_TEF_SetFocus\r\n", " Parametros: cWndFocus=Cliente TEF\r\n"})
      EXPECT_NE(texto.find(linha), std::string::npos) << linha;
  }
  // With the terminal server, the hook's result and no line after the parameters.
  Kestro_Registry_AlteraRegistry("TerminalServer", "1");
  fs::remove("KestroDec.log");
  LogDriverLigado log;
  EXPECT_EQ(Kestro_TEF_TravarTeclado("s"), -11);
  EXPECT_EQ(LogDriverLigado::Texto().find("Travar Teclado"), std::string::npos);
  char trava[] = "s";
  EXPECT_EQ(Kestro_TEF_EsperarArquivo("x", "0", trava), -11);
  EXPECT_STREQ(trava, "s");
}

// Every row of the table of unsupported exports.
struct NaoSuportada {
  const char* nome;
  int (*exporta)(...);
  const char* entrada;
  const char* saida;
};
#define KX_NAO_SUPORTADA(nome, entrada, saida) {#nome, &nome, entrada, saida},
const NaoSuportada kNaoSuportadas[] = {
#include "commands/tef/nao_suportadas.inc"
};
#undef KX_NAO_SUPORTADA

TEST_F(Tef, UnsupportedExportsAnswerMinusEleven) {
  ASSERT_EQ(std::size(kNaoSuportadas), 23u);
  Kestro_Registry_AlteraRegistry("Status", "1");
  for (const char* statusFuncao : {"0", "1"}) {
    Kestro_Registry_AlteraRegistry("StatusFuncao", statusFuncao);
    for (const auto& n : kNaoSuportadas) {
      SCOPED_TRACE(n.nome);
      LogDriverLigado log;
      fs::remove("STATUS.TXT");
      kestro::Status().ST1 = 0x40;
      EXPECT_EQ(n.exporta(), -11);
      EXPECT_EQ(kestro::Status().ST1, 0);
      EXPECT_EQ(File("STATUS.TXT"), Bytes({0, 0, 1}));
      const std::string entrada =
          n.entrada != nullptr ? n.entrada : std::string("Entrada da Funcao ") + n.nome;
      const std::string saida = std::string("Saida da Funcao ") +
                                (n.saida != nullptr ? n.saida : n.nome) + " com erro na Funcao";
      const std::string texto = LogDriverLigado::Texto();
      EXPECT_NE(texto.find(" " + entrada + "\r\n"), std::string::npos);
      EXPECT_NE(texto.find(" " + saida + "\r\n"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace testkit
