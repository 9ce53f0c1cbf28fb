// The FI rows read as data: every export of the row files, called through its own
// signature, keeps the road its row describes: the terminal-server hook without printer
// traffic, the QM4400 rule, and the required texts.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

#include "commands/fi/fi_fixture.h"
#include "commands/linhas.h"
#include "link/terminal_server.h"
#include "testing/invocador.h"
#include "testing/log_driver.h"

namespace testkit {
namespace {

// Pairs one row of the FI table with a way to call its export, so the tests below can walk every
// export without naming its parameters.
struct LinhaTeste {
  kestro::LinhaExport e;
  // Calls the export with "1" for each text, 1 for each integer and a buffer for each
  // output; the texts whose bit is set in `vazios` are empty.
  std::function<int(uint32_t vazios)> chama;
};

using namespace kestro;

// Turns each row macro of the included .inc files into one LinhaTeste: the export's name is
// stringified into the row, its address goes to Invocador, and the trailing comma lets consecutive
// rows form the initializer list below.
#define KX_TESTE(tipo, nome, ...) \
  LinhaTeste{Frame(ComNome(#nome, tipo{__VA_ARGS__})), Invocador(&nome)},
// KX_PROPRIA ignores its params argument; the other macros only pick the row type, and CONSULTA1/2
// and the three CONSTANTE macros share one type each.
#define KX_PROPRIA(nome, params, ...) KX_TESTE(LinhaExport, nome, __VA_ARGS__)
#define KX_COMANDO(nome, ...) KX_TESTE(LinhaComando, nome, __VA_ARGS__)
#define KX_SEM_IMPRESSORA(nome, ...) KX_TESTE(LinhaSemImpressora, nome, __VA_ARGS__)
#define KX_CONSULTA1(nome, ...) KX_TESTE(LinhaConsulta, nome, __VA_ARGS__)
#define KX_CONSULTA2(nome, ...) KX_TESTE(LinhaConsulta, nome, __VA_ARGS__)
#define KX_STATUS16(nome, ...) KX_TESTE(LinhaStatus, nome, __VA_ARGS__)
#define KX_CONSTANTE_TEXTO(nome, ...) KX_TESTE(LinhaConstante, nome, __VA_ARGS__)
#define KX_CONSTANTE16(nome, ...) KX_TESTE(LinhaConstante, nome, __VA_ARGS__)
#define KX_CONSTANTE32(nome, ...) KX_TESTE(LinhaConstante, nome, __VA_ARGS__)
#define KX_CFG(nome, ...) KX_TESTE(LinhaCfg, nome, __VA_ARGS__)
#define KX_CACHE(nome, ...) KX_TESTE(LinhaCache, nome, __VA_ARGS__)
// Built once, on the first call, and shared by every test in this file; KX_TESTE is undefined
// right after it.
const std::vector<LinhaTeste>& Tabela() {
  static const std::vector<LinhaTeste> tabela = {
#include "commands/fi/fi_cupom.inc"
#include "commands/fi/fi_fechamento.inc"
#include "commands/fi/fi_relatorios.inc"
#include "commands/fi/fi_estado.inc"
#include "commands/fi/fi_registradores.inc"
#include "commands/fi/fi_configuracao.inc"
#include "commands/fi/fi_programacao.inc"
#include "commands/fi/dos.inc"
  };
  return tabela;
}
#undef KX_TESTE
#include "commands/linhas_fim.h"

class FiTabela : public FiFixture {};

TEST_F(FiTabela, OneRowPerExport) {
  std::set<std::string> nomes;
  // insert returns false for a name already seen, so a duplicated row fails with its name; the
  // count must also stay above 150.
  for (const auto& l : Tabela()) EXPECT_TRUE(nomes.insert(l.e.nome).second) << l.e.nome;
  EXPECT_GT(nomes.size(), 150u);
}

TEST_F(FiTabela, TerminalServerAnswersWithoutPrinterTraffic) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  p.ClearLog();
  Kestro_Registry_AlteraRegistry("TerminalServer", "1");
  int comHook = 0;
  for (const auto& l : Tabela()) {
    // Rows whose hook has no code are skipped; comHook counts the rest.
    if (l.e.hook.codigo == nullptr) continue;
    SCOPED_TRACE(l.e.nome);
    ++comHook;
    // Cleared per row so the status left by one row cannot satisfy the checks of the next.
    kestro::Status() = {};
    EXPECT_EQ(l.chama(0), kOperacaoIndisponivel);
    EXPECT_EQ(Extendido(), "26");
  }
  EXPECT_GT(comHook, 120);
  // Checked once after the loop: any byte from any hooked row would show, since the log was
  // cleared before the first call.
  EXPECT_EQ(p.Received(), "");
}

TEST_F(FiTabela, QM4400RulesBeforeAnyPortStep) {
  FakePrinter& p = Ecf(FakeModel::QM4400, "QM4400");
  p.ClearLog();
  for (const auto& l : Tabela()) {
    const bool indisponivel = l.e.qm4400 == Q::Indisponivel;
    // A row that forwards on the QM4400 but has no destination is held to the same rule as one
    // marked unavailable.
    const bool semDestino = l.e.qm4400 == Q::Encaminha && DestinoQM4400(l.e.nome) == nullptr;
    if (!indisponivel && !semDestino) continue;
    SCOPED_TRACE(l.e.nome);
    kestro::Status() = {};
    EXPECT_EQ(l.chama(0), kOperacaoIndisponivel);
    EXPECT_EQ(kestro::Status().ST2 & 0x01, 0x01);
    EXPECT_EQ(Extendido(), "26");
  }
  EXPECT_EQ(p.Received(), "");
}

TEST_F(FiTabela, RequiredTextsMissingSendNothing) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  p.ClearLog();
  int casos = 0;
  for (const auto& l : Tabela()) {
    for (uint32_t i = 0; i < 16; ++i) {
      // Each set bit i of obrigatorios names a required text; only the low 16 bits are tried. With
      // obrigatorios 0b101 the export is called twice, with vazios 1 and then 4.
      if ((l.e.obrigatorios >> i & 1) == 0) continue;
      SCOPED_TRACE(std::string(l.e.nome) + " argument " + std::to_string(i));
      ++casos;
      EXPECT_EQ(l.chama(1u << i), -2);
    }
  }
  EXPECT_GT(casos, 30);
  // Status queries may reach the printer; any other command means a call got past its
  // required-text check.
  EXPECT_TRUE(p.NonStatusCommands().empty());
}

// The entry lines of a row with logging on: its name and its "Parametros" lines, and with
// the terminal server nothing more.
TEST_F(FiTabela, EntryLinesWithTheTerminalServer) {
  Kestro_Registry_AlteraRegistry("TerminalServer", "1");
  LogDriverLigado log;
  EXPECT_EQ(Kestro_FI_VendeItem("7891", "CAFE", "FF", "I", "1", 2, "1,00", "$", "0"), -11);
  EXPECT_EQ(Kestro_FI_CfgLimiarNearEnd("0150"), -11);
  std::vector<std::string> linhas;
  const std::string texto = LogDriverLigado::Texto();
  for (size_t inicio = 0; inicio < texto.size();) {
    const size_t fim = texto.find("\r\n", inicio);
    const std::string linha = texto.substr(inicio, fim - inicio);
    // Drops each line's prefix, up to the first space after the first " - ", keeping only the
    // message text.
    linhas.push_back(linha.substr(linha.find(' ', linha.find(" - ") + 3) + 1));
    inicio = fim + 2;
  }
  // VendeItem logs its name, then its nine arguments three per line; CfgLimiarNearEnd logs its
  // bare name with no Parametros line.
  EXPECT_EQ(linhas, (std::vector<std::string>{
                        "Entrada da Funcao Kestro_FI_VendeItem",
                        "Parametros: cCodigo=7891, cDescricao=CAFE, cAliquota=FF",
                        "Parametros: CTpQtd=I, CQuantidade=1, iCasaDec=2",
                        "Parametros: cUnitario=1,00, cTipoDesconto=$, cDesconto=0",
                        "Kestro_FI_CfgLimiarNearEnd",
                    }));
}

}  // namespace
}  // namespace testkit
