// The PT8800 settings: what each setter stores, the screen position and field names, the
// answer when nothing could be stored, the writer into existing keys, and the family's
// export list against the names of the Parts, both ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "commands/pt8800/pt8800_fixture.h"
#include "link/registry_key.h"
#include "testing/exported_symbols.h"

namespace testkit {
namespace {

// Reads a stored value under "PT8800\\" plus the key; a name that was never written comes back as
// an empty optional, which is different from an empty string.
std::optional<std::string> Stored(const char* key, const char* name) {
  return platform::Registry::Read(std::string("PT8800\\") + key, name);
}

class Pt8800SettingsTest : public Pt8800Fixture {};

// Deleting the store and loading the library again rebuilds the defaults. A fresh load writes
// TempoEspera as "10000", but the "DEFAULT" argument further down stores "15000", so the two paths
// to a default are expected to differ.
TEST_F(Pt8800SettingsTest, OneValueSetters) {
  // As a fresh installation's first load leaves them.
  std::remove(platform::Registry::StorePath().c_str());
  ASSERT_EQ(Kestro_Util_IniciaBiblioteca(), 1);
  EXPECT_EQ(Stored("GERAL", "TempoEspera"), "10000");
  EXPECT_EQ(Stored("GERAL", "Porta"), "COM1");

  // Each case runs one setter, then reads back the stored value. The Porta rows alternate with a
  // default row, so every stored value differs from the one before it and a write that silently
  // did nothing would fail. Ports and paths come back upper-cased. "DEFAULT", "default", "" and
  // null all give the default. The defaults of R60D, R60R and Banco keep their mixed case.
  const struct {
    int (*setter)(const char*);
    const char* argument;
    const char* key;
    const char* name;
    const char* stored;
  } cases[] = {
      {Kestro_Registry_PT8800_Porta, "com2", "GERAL", "Porta", "COM2"},
      {Kestro_Registry_PT8800_Porta, "DEFAULT", "GERAL", "Porta", "COM1"},
      {Kestro_Registry_PT8800_Porta, "com3", "GERAL", "Porta", "COM3"},
      {Kestro_Registry_PT8800_Porta, "default", "GERAL", "Porta", "COM1"},
      {Kestro_Registry_PT8800_Porta, "com4", "GERAL", "Porta", "COM4"},
      {Kestro_Registry_PT8800_Porta, "", "GERAL", "Porta", "COM1"},
      {Kestro_Registry_PT8800_Porta, "com5", "GERAL", "Porta", "COM5"},
      {Kestro_Registry_PT8800_Porta, nullptr, "GERAL", "Porta", "COM1"},
      {Kestro_Registry_PT8800_TempoEsperaInicio, "DEFAULT", "GERAL", "TempoEspera", "15000"},
      {Kestro_Registry_PT8800_TempoEsperaInicio, "500", "GERAL", "TempoEspera", "500"},
      {Kestro_Registry_PT8800_PrioridadeThread, "", "GERAL", "PrioridadeThread", "1"},
      {Kestro_Registry_PT8800_NumeroItensEnviados, "4", "GERAL", "NumeroItens", "4"},
      {Kestro_Registry_PT8800_NumeroItensEnviados, "DEFAULT", "GERAL", "NumeroItens", "1"},
      {Kestro_Registry_PT8800_PathRelatorios, ".\\relat\\", "GERAL", "PathRelatorios", ".\\RELAT\\"},
      {Kestro_Registry_PT8800_PathRelatorios, "", "GERAL", "PathRelatorios", ".\\"},
      {Kestro_Registry_PT8800_R60MA, "r60ma.txt", "GERAL", "R60MA", "R60MA.TXT"},
      {Kestro_Registry_PT8800_R60D, "DEFAULT", "GERAL", "R60D", "R60D.plu"},
      {Kestro_Registry_PT8800_R60R, "", "GERAL", "R60R", "R60R.plu"},
      {Kestro_Registry_PT8800_Banco, "loja.mdb", "GERAL", "Banco", "LOJA.MDB"},
      {Kestro_Registry_PT8800_Banco, "", "GERAL", "Banco", "Lumbrad.mdb"},
      {Kestro_Registry_PT8800_PathProdutos, "c:\\pdv\\", "PRODUTO", "Path", "C:\\PDV\\"},
      {Kestro_Registry_PT8800_PathConvenios, "DEFAULT", "CONVENIO", "Path", ".\\"},
      {Kestro_Registry_PT8800_PathUsuarios, ".\\usu\\", "USUARIO", "Path", ".\\USU\\"},
  };
  // Every accepted argument must return 1. The trace prints "(null)" for the null row, because
  // streaming a null char pointer into a std::string would be undefined.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " <- " + (c.argument ? c.argument : "(null)"));
    EXPECT_EQ(c.setter(c.argument), 1);
    EXPECT_EQ(Stored(c.key, c.name), c.stored);
  }

  // A number or a port the setting does not hold is refused with nothing stored: "COM10"
  // would be read as COM1, "1e3" as 1, "2,5" as 2.
  const struct {
    int (*setter)(const char*);
    const char* argument;
    const char* name;
  } recusados[] = {
      {Kestro_Registry_PT8800_Porta, "COM10", "Porta"},
      {Kestro_Registry_PT8800_Porta, "COM0", "Porta"},
      {Kestro_Registry_PT8800_Porta, "LPT1", "Porta"},
      {Kestro_Registry_PT8800_Porta, " com2", "Porta"},
      {Kestro_Registry_PT8800_TempoEsperaInicio, "1e3", "TempoEspera"},
      {Kestro_Registry_PT8800_TempoEsperaInicio, "-5", "TempoEspera"},
      {Kestro_Registry_PT8800_TempoEsperaInicio, "100000", "TempoEspera"},
      {Kestro_Registry_PT8800_PrioridadeThread, "5", "PrioridadeThread"},
      {Kestro_Registry_PT8800_PrioridadeThread, "12", "PrioridadeThread"},
      {Kestro_Registry_PT8800_NumeroItensEnviados, "0", "NumeroItens"},
      {Kestro_Registry_PT8800_NumeroItensEnviados, "100", "NumeroItens"},
      {Kestro_Registry_PT8800_NumeroItensEnviados, "2,5", "NumeroItens"},
  };
  // The value is captured before the call, so the check holds whatever earlier rows stored: a
  // refused call returns -2 and writes nothing.
  for (const auto& c : recusados) {
    SCOPED_TRACE(std::string(c.name) + " <- " + c.argument);
    const auto antes = Stored("GERAL", c.name);
    EXPECT_EQ(c.setter(c.argument), -2);
    EXPECT_EQ(Stored("GERAL", c.name), antes);
  }
}

TEST_F(Pt8800SettingsTest, CursorPosition) {
  // Point_X and Point_Y go under whichever of the three keys is named.
  EXPECT_EQ(Kestro_Registry_PT8800_Cursor("USUARIO", "12", "34"), 1);
  EXPECT_EQ(Stored("USUARIO", "Point_X"), "12");
  EXPECT_EQ(Stored("USUARIO", "Point_Y"), "34");
  // A default X resets both coordinates to "0", so the Y argument "7" is ignored.
  EXPECT_EQ(Kestro_Registry_PT8800_Cursor("PRODUTO", "DEFAULT", "7"), 1);
  EXPECT_EQ(Stored("PRODUTO", "Point_X"), "0");
  EXPECT_EQ(Stored("PRODUTO", "Point_Y"), "0");
  // An empty X behaves like "DEFAULT": Y becomes "0" even though "9" was passed.
  EXPECT_EQ(Kestro_Registry_PT8800_Cursor("CONVENIO", "", "9"), 1);
  EXPECT_EQ(Stored("CONVENIO", "Point_Y"), "0");

  // A null coordinate answers 0, unlike the -2 given for a bad key or a non-numeric coordinate.
  EXPECT_EQ(Kestro_Registry_PT8800_Cursor("USUARIO", nullptr, "1"), 0);
  // The key name must match exactly. Lower case, and GERAL, which holds no cursor, are both
  // refused.
  EXPECT_EQ(Kestro_Registry_PT8800_Cursor("usuario", "5", "5"), -2);  // compared exactly
  EXPECT_EQ(Kestro_Registry_PT8800_Cursor("GERAL", "5", "5"), -2);
  // Positions are numbers: nothing stored for anything else.
  EXPECT_EQ(Kestro_Registry_PT8800_Cursor("USUARIO", "1e3", "5"), -2);
  EXPECT_EQ(Kestro_Registry_PT8800_Cursor("USUARIO", "-5", "5"), -2);
  EXPECT_EQ(Kestro_Registry_PT8800_Cursor("USUARIO", "5", "3,5"), -2);
  EXPECT_EQ(Kestro_Registry_PT8800_Cursor("USUARIO", "5", "DEFAULT"), -2);
  // The refused calls above left the position stored at the start of this test in place, and none
  // of them created Point_X under GERAL.
  EXPECT_EQ(Stored("USUARIO", "Point_X"), "12");
  EXPECT_EQ(Stored("USUARIO", "Point_Y"), "34");
  EXPECT_FALSE(Stored("GERAL", "Point_X").has_value());
}

TEST_F(Pt8800SettingsTest, FieldNames) {
  // Only the first argument is upper-cased; the others are stored as given.
  EXPECT_EQ(Kestro_Registry_PT8800_Convenio("nome", "Cnpj", "ie", "end", "cod"), 1);
  EXPECT_EQ(Stored("CONVENIO", "Nome"), "NOME");  // only the first is upper-cased
  EXPECT_EQ(Stored("CONVENIO", "Cnpj"), "Cnpj");
  EXPECT_EQ(Stored("CONVENIO", "Codigo"), "cod");
  // "default" as the first argument empties all five convenio fields, even though the other four
  // arguments are not empty.
  EXPECT_EQ(Kestro_Registry_PT8800_Convenio("default", "Cnpj", "ie", "end", "cod"), 1);
  for (const char* name : {"Nome", "Cnpj", "Ie", "Endereco", "Codigo"})
    EXPECT_EQ(Stored("CONVENIO", name), "") << name;

  // A null argument stores an empty string rather than being refused: ValorDA here, CodigoConvenio
  // in the Usuario call.
  EXPECT_EQ(Kestro_Registry_PT8800_Produto("c", "d", "v", "a", "u", "e", "2", "3", nullptr), 1);
  EXPECT_EQ(Stored("PRODUTO", "Codigo"), "C");
  EXPECT_EQ(Stored("PRODUTO", "CasasQuantidade"), "3");
  EXPECT_EQ(Stored("PRODUTO", "ValorDA"), "");
  EXPECT_EQ(Kestro_Registry_PT8800_Usuario("n", "c", nullptr, "x"), 1);
  EXPECT_EQ(Stored("USUARIO", "CodigoConvenio"), "");
  EXPECT_EQ(Stored("USUARIO", "Codigo"), "x");
  // With every argument null, ConfigPorta still returns 1.
  EXPECT_EQ(Kestro_Registry_PT8800_ConfigPorta(nullptr, nullptr, nullptr, nullptr), 1);
}

// Without the keys the library's load makes, a setter stores nothing and says so.
TEST_F(Pt8800SettingsTest, NothingStoredAnswersMinusFour) {
  // The store is removed without loading the library again, so the keys the load would create do
  // not exist.
  std::remove(platform::Registry::StorePath().c_str());
  ASSERT_FALSE(platform::Registry::KeyExists("PT8800\\GERAL"));
  // Each setter family returns -4 here: one-value, path, cursor and multi-field.
  EXPECT_EQ(Kestro_Registry_PT8800_Porta("COM2"), -4);
  EXPECT_EQ(Kestro_Registry_PT8800_PathProdutos("x"), -4);
  EXPECT_EQ(Kestro_Registry_PT8800_Cursor("PRODUTO", "1", "2"), -4);
  EXPECT_EQ(Kestro_Registry_PT8800_Usuario("a", "b", "c", "d"), -4);
  // A failed write must not create the keys as a side effect.
  EXPECT_FALSE(platform::Registry::KeyExists("PT8800\\GERAL"));
  EXPECT_FALSE(platform::Registry::KeyExists("PT8800\\PRODUTO"));
}

// The shared writer opens existing keys only; its exports say whether they stored.
TEST_F(Pt8800SettingsTest, WriterIntoExistingKeys) {
  // The SOFTWARE\KESTRO prefix matches case-insensitively, and so does the key below it
  // ("PT8800\\Geral" lands in GERAL). A key that does not exist is never created. Another root,
  // and the bare prefix, are refused.
  const struct {
    const char* key;
    bool written;
  } cases[] = {
      {"SOFTWARE\\KESTRO\\PT8800\\Geral", true},
      {"software\\kestro\\ECF", true},
      {"SOFTWARE\\KESTRO\\NOVA", false},
      {"SOFTWARE\\OUTRA\\PT8800\\GERAL", false},
      {"SOFTWARE\\KESTRO\\", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The internal writer returns a bool. Both exports must answer 1 or 0 for the same keys.
    EXPECT_EQ(kestro::GravaValorChaveExistente(c.key, "Teste", "v1"), c.written);
    EXPECT_EQ(Kestro_PT8800_Cria_Registry_Chave(c.key, "Teste2", "v2"), c.written ? 1 : 0);
    EXPECT_EQ(Kestro_QM4406_Cria_Registry_Chave(c.key, "Teste3", "v3"), c.written ? 1 : 0);
  }
  EXPECT_EQ(Stored("GERAL", "Teste2"), "v2");
  // Registry::Read takes paths relative to SOFTWARE\KESTRO, so the "ECF" write is read back there.
  EXPECT_EQ(platform::Registry::Read("ECF", "Teste3"), "v3");
  EXPECT_FALSE(platform::Registry::KeyExists("NOVA"));
}

// The test scans the built library's symbol table and keeps every name with either PT8800 prefix.
// Comparing the whole set catches both a missing export and an extra one.
TEST(Pt8800ExportsTest, TheFamilyExportsExactlyItsNames) {
  const std::set<std::string> expected = {
      // data files
      "Kestro_PT8800_ListaProdutos", "Kestro_PT8800_ListaUsuarios",
      "Kestro_PT8800_ListaProdutosVendidos", "Kestro_PT8800_ListaConvenios",
      "Kestro_PT8800_CadastrarProdutos", "Kestro_PT8800_CadastrarUsuarios",
      "Kestro_PT8800_CadastrarConvenios", "Kestro_PT8800_AlterarProdutos",
      "Kestro_PT8800_AlterarUsuarios", "Kestro_PT8800_AlterarConvenios",
      "Kestro_PT8800_EliminarProdutos", "Kestro_PT8800_EliminarUsuarios",
      "Kestro_PT8800_EliminarConvenios", "Kestro_PT8800_ConsultarProdutos",
      "Kestro_PT8800_ConsultarProdutosVendidos", "Kestro_PT8800_ConsultarUsuarios",
      "Kestro_PT8800_ConsultarConvenios", "Kestro_PT8800_ZerarProdutos",
      "Kestro_PT8800_ZerarUsuarios", "Kestro_PT8800_ZerarConvenios",
      "Kestro_PT8800_ZerarProdutosVendidos", "Kestro_PT8800_ZerarR60MA",
      "Kestro_PT8800_ZerarR60D", "Kestro_PT8800_ZerarR60R",
      // transfers
      "Kestro_PT8800_EnviarBancoProdutos", "Kestro_PT8800_EnviarBancoUsuarios",
      "Kestro_PT8800_EnviarBancoConvenio", "Kestro_PT8800_ReceberBancoProdutos",
      "Kestro_PT8800_ReceberBancoUsuarios", "Kestro_PT8800_ReceberBancoConvenio",
      "Kestro_PT8800_ReceberProdutosVendidos", "Kestro_PT8800_ReceberR60MA",
      "Kestro_PT8800_ReceberR60D", "Kestro_PT8800_ReceberR60R",
      "Kestro_PT8800_LeStatusTransferencia", "Kestro_PT8800_LeStatusRecebimento",
      "Kestro_PT8800_CancelaComunicacao",
      // the registry writer
      "Kestro_PT8800_Cria_Registry_Chave",
      // settings
      "Kestro_Registry_PT8800_Porta", "Kestro_Registry_PT8800_TempoEsperaInicio",
      "Kestro_Registry_PT8800_PrioridadeThread", "Kestro_Registry_PT8800_NumeroItensEnviados",
      "Kestro_Registry_PT8800_PathRelatorios", "Kestro_Registry_PT8800_PathProdutos",
      "Kestro_Registry_PT8800_PathConvenios", "Kestro_Registry_PT8800_PathUsuarios",
      "Kestro_Registry_PT8800_R60MA", "Kestro_Registry_PT8800_R60D",
      "Kestro_Registry_PT8800_R60R", "Kestro_Registry_PT8800_Banco",
      "Kestro_Registry_PT8800_Cursor", "Kestro_Registry_PT8800_Produto",
      "Kestro_Registry_PT8800_Convenio", "Kestro_Registry_PT8800_Usuario",
      "Kestro_Registry_PT8800_ConfigPorta",
  };
  std::set<std::string> exported;
  bool qm4406Writer = false;
  for (const std::string& name : ExportedSymbols(KESTRO_LIB_DIR "/KestroDec.so")) {
    if (name.starts_with("Kestro_PT8800_") || name.starts_with("Kestro_Registry_PT8800_"))
      exported.insert(name);
    // The QM4406 writer carries neither collected prefix, so it is checked by name on its own.
    qm4406Writer = qm4406Writer || name == "Kestro_QM4406_Cria_Registry_Chave";
  }
  EXPECT_EQ(exported, expected);
  EXPECT_TRUE(qm4406Writer);
}

}  // namespace
}  // namespace testkit
