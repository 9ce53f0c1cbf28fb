// The FI exports on a QM4400 hand their call to the FI4400 family: each one, called through
// its own signature, puts on the wire exactly what its FI4400 namesake does, from the same
// printer and driver state, and none reports the operation as not available. The library's
// FI4400 names match the list written from the family's tables, and each decorated name binds.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "commands/fi4400/fi4400_fixture.h"
#include "commands/pagamentos.h"
#include "platform/dynlib.h"
#include "testing/exported_symbols.h"
#include "testing/invocador.h"

namespace testkit {
namespace {

// Mesmo puts the fake printer and the driver back to one fixed state, so the two calls of a pair
// start alike and any difference in their bytes comes from the export itself, not from what the
// previous call left behind.
class Fi4400Encaminha : public Fi4400Fixture {
 protected:
  // The same printer and driver state before each call.
  void Mesmo() {
    qm4400().SetRegisters(Qm4400Registers{});
    qm4400().SetDocumentState('1');
    qm4400().SetCoo(321);
    qm4400().SetDue(1550);
    kestro::fi4400::Flags() = {};
    kestro::Cupom() = {};
    kestro::ReiniciaCaches();
    kestro::Status() = {};
    kestro::ZeraFormasPagamento();
    // The state entries are written again before every call, since an export may change them and
    // the next call must not see that change.
    for (const auto& [nome, valor] :
         {std::pair{"COO", "000321"}, {"CPF", ""}, {"EmFechamento", "1"}, {"PodeCancelar", "1"},
          {"ValorRecebido", "0"}, {"ValorUltimoCupom", "0"}, {"ValorPagamentoVinculado", "1000"},
          {"Descricao", ""}, {"UnidadeMedida", "un"}})
      kestro::GravaEstado(nome, valor);
  }
};

// One row of the forwarding list: the FI name as text, used only for the trace, and both exports
// wrapped so that the test can call each of them with the same argument.
struct Par {
  const char* fi;
  std::function<int(uint32_t)> chamaFi;
  std::function<int(uint32_t)> chama4400;
};

// Each row of fi_qm4400.inc becomes a Par, with #fi giving the FI name as text; the macro is
// undefined after the list so that no later include expands it.
#define KX_DESTINO_QM4400(fi, fi4400) Par{#fi, Invocador(&fi), Invocador(&fi4400)},
const std::vector<Par>& Pares() {
  // The function-local static is built once, so the loop and the size check below both read the
  // same vector.
  static const std::vector<Par> pares = {
#include "commands/fi/fi_qm4400.inc"
  };
  return pares;
}
#undef KX_DESTINO_QM4400

TEST_F(Fi4400Encaminha, EveryForwardingExportSendsItsNamesakesBytes) {
  FakePrinter& p = Ecf();
  Kestro_Registry_AlteraRegistry("StatusFuncao", "0");
  int comBytes = 0;
  for (const Par& par : Pares()) {
    SCOPED_TRACE(par.fi);
    // The state is reset and the log cleared before each of the two calls, so each byte list holds
    // only that call's non-status commands.
    Mesmo();
    p.ClearLog();
    const int viaFi = par.chamaFi(0);
    const std::vector<std::string> bytesFi = p.NonStatusCommands();
    // Before the FI4400 call, the FI call's result and the extended error it leaves are checked
    // against fixed codes.
    EXPECT_NE(viaFi, -11);
    EXPECT_NE(Extendido(), "26");
    Mesmo();
    p.ClearLog();
    EXPECT_EQ(par.chama4400(0), viaFi);
    EXPECT_EQ(p.NonStatusCommands(), bytesFi);
    // Counting the pairs that sent something keeps the test from passing when every pair sends
    // nothing: the bytes would match, but the count below would fail.
    if (!bytesFi.empty()) ++comBytes;
  }
  EXPECT_GE(Pares().size(), 54u);
  EXPECT_GE(comBytes, 40);
}

// The FI names with arguments of their own, checked against the FI4400 bytes.
TEST_F(Fi4400Encaminha, FiCallsGoOutAsFi4400Commands) {
  FakePrinter& p = Ecf();
  struct Caso {
    std::function<int()> chama;
    std::vector<std::string> comandos;
  } casos[] = {
      {[] { return Kestro_FI_VendeItem("123", "CAFE", "FF", "I", "2", 2, "150", "$", "0"); },
       {Esc(0xEB), Esc(0xC9, "FF0001231000000000000000150" "00002" "CAFE         \xFF")}},
      {[] { return Kestro_FI_IniciaFechamentoCupom("D", "%", "5,00"); }, {Esc(0xCE, "0000000000500")}},
      {[] { return Kestro_FI_TerminaFechamentoCupom(""); }, {Esc(0xD1, "\xFF")}},
      {[] { return Kestro_FI_AbreRelatorioGerencial(); }, {Esc(0xEB), Esc(0xD6)}},
      {[] { return Kestro_FI_LeituraMemoriaFiscalData("01022024", "29022024"); },
       {Esc(0xFB, "x010224290224")}},
      {[] { return Kestro_FI_ProgramaAliquota("18,00", 0); }, {Esc(0xDC, "I1800"), Esc(0xE7)}},
  };
  Kestro_Registry_AlteraRegistry("SeparaMsgPromo", "0");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.comandos.back());
    qm4400().SetDocumentState('1');
    qm4400().SetDue(0);
    p.ClearLog();
    EXPECT_EQ(c.chama(), 1);
    auto cmds = p.NonStatusCommands();
    // Every Esc(0xEA) is dropped from the log, so each case compares only the commands listed for
    // it.
    std::erase_if(cmds, [](const std::string& x) { return x == Esc(0xEA); });
    EXPECT_EQ(cmds, c.comandos);
  }
  // The buffer is filled with '#' and is far larger than the answer, so c_str().size() stops at
  // the export's own NUL; the expected length is 16*57 + 57 + 56 = 1025 characters.
  qm4400().SetDocumentState('0');
  std::string formas(2048, '#');
  EXPECT_EQ(Kestro_FI_VerificaFormasPagamento(formas.data()), 1);
  EXPECT_EQ(std::string(formas.c_str()).size(), 16 * 57 + 57 + 56u);
}

// A line that is empty or starts with '#' is skipped. A missing file gives an empty set, which the
// size assertion below catches.
std::set<std::string> Listados() {
  std::ifstream lista(KESTRO_TESTDATA_DIR "/exportacoes_fi4400.txt");
  std::set<std::string> nomes;
  for (std::string linha; std::getline(lista, linha);)
    if (!linha.empty() && linha[0] != '#') nomes.insert(linha);
  return nomes;
}

TEST(Fi4400Exportacoes, TheLibraryExportsTheListedNamesAndEachDecoratedOneBinds) {
  const std::set<std::string> listados = Listados();
  ASSERT_EQ(listados.size(), 83u);
  std::set<std::string> esperados;
  for (const std::string& nome : listados) {
    // A decorated name is '_', the plain name, then '@' and a suffix; the plain part is substr(1,
    // arroba - 1). With no '@', arroba - 1 is still huge, so the rest of the name is taken.
    const size_t arroba = nome.find('@');
    esperados.insert(nome[0] == '_' ? nome.substr(1, arroba - 1) : nome);
  }
  std::set<std::string> exportados;
  // Only names with the Kestro_FI4400_ prefix are compared, and set equality fails both on an
  // extra export and on a missing one.
  for (const std::string& nome : ExportedSymbols(KESTRO_LIB_DIR "/KestroDec.so"))
    if (nome.starts_with("Kestro_FI4400_")) exportados.insert(nome);
  EXPECT_EQ(exportados, esperados);

  platform::DynamicLibrary biblioteca;
  ASSERT_TRUE(biblioteca.Open(KESTRO_LIB_DIR "/KestroDec.so"));
  int decorados = 0;
  for (const std::string& nome : listados) {
    if (nome[0] != '_') continue;
    SCOPED_TRACE(nome);
    ++decorados;
    const std::string simples = nome.substr(1, nome.find('@') - 1);
    // Each decorated name must resolve, and to the same address as its plain name.
    void* ligado = biblioteca.Symbol(nome.c_str());
    ASSERT_NE(ligado, nullptr);
    EXPECT_EQ(ligado, biblioteca.Symbol(simples.c_str()));
  }
  EXPECT_EQ(decorados, 53);
}

}  // namespace
}  // namespace testkit
