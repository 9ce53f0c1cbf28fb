// Driver configuration: load from the store or the INI file, write-back, setters with their
// default words, the value reader, document-state values and the settings printout.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "link/config_fixture.h"
#include "link/terminal_server.h"
#include "link/registry_exports.h"

namespace {

using configtest::ConfigFixture;
using kestro::Config;
using kestro::ConfigKora;
namespace fs = std::filesystem;

// Each test starts from the fixture's reset state: defaults loaded, no selected port, an empty
// KORA copy and a fixed log clock.
class Configuracao : public ConfigFixture {};

// Makes the store unwritable: its file is a folder with something inside.
void TravaStore() {
  // create_directories also makes the store path itself a folder.
  const std::string store = platform::Registry::StorePath();
  fs::create_directories(store + "/x");
}

// A fresh store has no ECF key and no INI file, so start-up stores the built-in defaults. The
// expected pairs are listed in write-back order, which differs from the table order: StatusFuncao
// comes before Retorno, and Produto near the end.
TEST_F(Configuracao, FirstLoadWithoutKeyOrIniCreatesTheKeyWithEveryDefault) {
  EXPECT_FALSE(platform::Registry::KeyExists("ECF"));
  EXPECT_EQ(Kestro_Util_IniciaBiblioteca(), 1);

  const std::pair<const char*, const char*> esperados[] = {
      {"Porta", "DEFAULT"},     {"BaudRate", "38400"},     {"Path", ".\\"},
      {"Status", "0"},          {"StatusFuncao", "0"},     {"Retorno", "0"},
      {"ControlePorta", "1"},   {"ModoGaveta", "0"},       {"ConfigRede", "0"},
      {"Log", "0"},             {"Emulador", "0"},         {"Separador", ","},
      {"NomeLog", ".\\KestroDec.log"}, {"SeparaMsgPromo", "1"}, {"ZAutomatica", "1"},
      {"XAutomatica", "0"},     {"Vende1Linha", "1"},      {"TerminalServer", "0"},
      {"ErroExtendidoOk", "000"}, {"AbrirDiaFiscal", "1"}, {"VendaAutomatica", "1"},
      {"IgnorarPoucoPapel", "1"}, {"Produto", "DEFAULT"},  {"CupomAdicional", "0"},
  };
  std::vector<std::string> nomes;
  for (const auto& [nome, valor] : esperados) {
    EXPECT_EQ(Guardado("ECF", nome), valor) << nome;
    const kestro::CampoECF* campo = kestro::BuscaCampoECF(nome);
    ASSERT_NE(campo, nullptr) << nome;
    EXPECT_STREQ(kestro::CampoDe(Config(), *campo), valor) << nome;
    nomes.push_back(nome);
  }
  EXPECT_EQ(platform::Registry::ValueNames("ECF"), nomes);  // the write-back order

  EXPECT_EQ(Guardado("PT8800\\GERAL", "TempoEspera"), "10000");
  EXPECT_EQ(Guardado("PT8800\\GERAL", "R60MA"), "R60MA.plu");
  EXPECT_EQ(Guardado("PT8800\\GERAL", "Banco"), std::nullopt);  // loaded, never written
  EXPECT_STREQ(kestro::ConfigPT8800().Geral.Banco, "Lumbrad.mdb");
  EXPECT_EQ(Guardado("PT8800\\PRODUTO", "Point_X"), "0");
  EXPECT_EQ(Guardado("PT8800\\CONVENIO", "Nome"), "");
  EXPECT_EQ(Guardado("PT8800\\USUARIO", "Path"), ".\\");
}

// The store values are loaded first. The write-back then replaces Porta and Produto with "DEFAULT"
// and overwrites the too-long Path with the default it kept.
TEST_F(Configuracao, LoadReadsTheStoreThenStoresDefaultForPortaAndProduto) {
  Guarda("ECF", "Porta", "COM3");
  Guarda("ECF", "Produto", "QM190");
  Guarda("ECF", "Separador", ";");
  Guarda("ECF", "BaudRate", "9600");
  Guarda("ECF", "Path", std::string(50, 'P').c_str());  // longer than its field: not loaded
  Guarda("PT8800\\GERAL", "TempoEspera", "500");
  Kestro_Util_IniciaBiblioteca();

  EXPECT_STREQ(Config().Separador, ";");
  EXPECT_STREQ(Config().BaudRate, "9600");
  EXPECT_STREQ(Config().Path, ".\\");
  EXPECT_STREQ(Config().Porta, "DEFAULT");
  EXPECT_STREQ(Config().Produto, "DEFAULT");
  EXPECT_EQ(Guardado("ECF", "Porta"), "DEFAULT");
  EXPECT_EQ(Guardado("ECF", "Produto"), "DEFAULT");
  EXPECT_EQ(Guardado("ECF", "Path"), ".\\");  // the write-back stores what was loaded
  EXPECT_EQ(Guardado("PT8800\\GERAL", "TempoEspera"), "500");
}

// No ECF key exists, and the INI Porta is non-empty, so the INI file is read. Empty values keep
// their defaults, and ControlePorta "000" is over its width of 2.
TEST_F(Configuracao, IniFallbackWhenTheKeyIsMissing) {
  testkit::WriteFile(platform::SystemFolder() + "/KestroFI32.ini",
                     "[Sistema]\r\nPorta=COM2\r\nPath=C:\\DADOS\\\r\nStatusFuncao=1\r\n"
                     "Retorno=\r\nLog=\r\nSeparador=;\r\nControlePorta=" +
                         std::string(3, '0') + "\r\n");
  Kestro_Util_IniciaBiblioteca();
  EXPECT_STREQ(Config().Path, "C:\\DADOS\\");
  EXPECT_STREQ(Config().StatusFuncao, "1");
  EXPECT_STREQ(Config().Retorno, "0");        // empty: default kept
  EXPECT_STREQ(Config().Separador, ",");      // not an INI value
  EXPECT_STREQ(Config().ControlePorta, "1");  // longer than its field: not taken
  EXPECT_EQ(Guardado("ECF", "Path"), "C:\\DADOS\\");
  EXPECT_EQ(Guardado("ECF", "Porta"), "DEFAULT");
}

// An empty INI Porta means the INI file is not read at all, not even for Path.
TEST_F(Configuracao, IniWithoutPortaIsNotRead) {
  testkit::WriteFile(platform::SystemFolder() + "/KestroFI32.ini",
                     "[Sistema]\r\nPorta=\r\nPath=C:\\DADOS\\\r\n");
  Kestro_Util_IniciaBiblioteca();
  EXPECT_STREQ(Config().Path, ".\\");
}

// The failed write-back leaves the INI values in the copy. Every setter that stores something then
// returns -4.
TEST_F(Configuracao, UnwritableStoreLoadsAndKeepsWhatWasRead) {
  testkit::WriteFile(platform::SystemFolder() + "/KestroFI32.ini",
                     "[Sistema]\r\nPorta=COM2\r\nLog=1\r\n");
  TravaStore();
  EXPECT_EQ(Kestro_Util_IniciaBiblioteca(), 1);
  EXPECT_STREQ(Config().Porta, "COM2");  // no write-back, so not "DEFAULT"
  EXPECT_STREQ(Config().Log, "1");

  // Setters fail with -4 and leave the loaded copy; so does a document-state value.
  EXPECT_EQ(Kestro_Registry_Separador(";"), -4);
  EXPECT_STREQ(Config().Separador, ",");
  EXPECT_EQ(Kestro_Registry_KORA_Porta("LPT2"), -4);
  EXPECT_EQ(Kestro_Registry_GravaEstado("COO", "000123"), -4);
  EXPECT_EQ(Kestro_Registry_AlteraRegistry("Porta", "COM1"), -4);
  EXPECT_EQ(Kestro_Registry_Default(), -4);
}

// A folder cannot be created under /dev/null. Start-up still returns 1 with the defaults, and
// TearDown restores the variable.
TEST_F(Configuracao, StartUpWithoutAWritableSystemFolder) {
  setenv("KESTRO_CONFIG_DIR", "/dev/null/kestro", 1);
  EXPECT_EQ(Kestro_Util_IniciaBiblioteca(), 1);
  EXPECT_STREQ(Config().Porta, "DEFAULT");
  EXPECT_STREQ(Config().ControlePorta, "1");
}

// One setter call: a trace label, the store key, the value name, the argument, and the text
// expected in the store and the copy.
struct CasoSetter {
  const char* nome;
  int (*setter)(const char*);
  const char* chave;
  const char* valor;
  const char* argumento;
  const char* guardado;
};

// Any name other than Porta, Enter or Espera falls through to ModoEscrita.
const char* CampoKora(const char* valor) {
  const kestro::ConfiguracaoKORA& k = ConfigKora();
  if (std::strcmp(valor, "Porta") == 0) return k.Porta;
  if (std::strcmp(valor, "Enter") == 0) return k.Enter;
  if (std::strcmp(valor, "Espera") == 0) return k.Espera;
  return k.ModoEscrita;
}

// The cases show that setters upper-case their text ("com3" gives "COM3"). "DEFAULT", "default"
// and an empty text all give the setter's default. NomeLog is prefixed with Path, so "driver.log"
// gives ".\DRIVER.LOG".
TEST_F(Configuracao, EverySetterWithItsDefaultWordEmptyAndAnOrdinaryValue) {
  const CasoSetter casos[] = {
      {"Porta", Kestro_Registry_Porta, "ECF", "Porta", "DEFAULT", "DEFAULT"},
      {"Porta", Kestro_Registry_Porta, "ECF", "Porta", "", "DEFAULT"},
      {"Porta", Kestro_Registry_Porta, "ECF", "Porta", "com3", "COM3"},
      {"Path", Kestro_Registry_Path, "ECF", "Path", "c:\\dados\\", "C:\\DADOS\\"},
      {"Path", Kestro_Registry_Path, "ECF", "Path", "default", ".\\"},
      {"Path", Kestro_Registry_Path, "ECF", "Path", "", ".\\"},
      {"Status", Kestro_Registry_Status, "ECF", "Status", "DEFAULT", "0"},
      {"Status", Kestro_Registry_Status, "ECF", "Status", "", "0"},
      {"Status", Kestro_Registry_Status, "ECF", "Status", "1", "1"},
      {"StatusFuncao", Kestro_Registry_StatusFuncao, "ECF", "StatusFuncao", "DEFAULT", "0"},
      {"StatusFuncao", Kestro_Registry_StatusFuncao, "ECF", "StatusFuncao", "", "0"},
      {"StatusFuncao", Kestro_Registry_StatusFuncao, "ECF", "StatusFuncao", "1", "1"},
      {"Retorno", Kestro_Registry_Retorno, "ECF", "Retorno", "DEFAULT", "0"},
      {"Retorno", Kestro_Registry_Retorno, "ECF", "Retorno", "", "0"},
      {"Retorno", Kestro_Registry_Retorno, "ECF", "Retorno", "1", "1"},
      {"ControlePorta", Kestro_Registry_ControlePorta, "ECF", "ControlePorta", "DEFAULT", "1"},
      {"ControlePorta", Kestro_Registry_ControlePorta, "ECF", "ControlePorta", "", "1"},
      {"ControlePorta", Kestro_Registry_ControlePorta, "ECF", "ControlePorta", "0", "0"},
      {"ModoGaveta", Kestro_Registry_ModoGaveta, "ECF", "ModoGaveta", "DEFAULT", "0"},
      {"ModoGaveta", Kestro_Registry_ModoGaveta, "ECF", "ModoGaveta", "", "0"},
      {"ModoGaveta", Kestro_Registry_ModoGaveta, "ECF", "ModoGaveta", "1", "1"},
      {"ConfigRede", Kestro_Registry_ConfigRede, "ECF", "ConfigRede", "DEFAULT", "0"},
      {"ConfigRede", Kestro_Registry_ConfigRede, "ECF", "ConfigRede", "", "0"},
      {"ConfigRede", Kestro_Registry_ConfigRede, "ECF", "ConfigRede", "1", "1"},
      {"Log", Kestro_Registry_Log, "ECF", "Log", "default", "0"},
      {"Log", Kestro_Registry_Log, "ECF", "Log", "", "0"},
      {"Log", Kestro_Registry_Log, "ECF", "Log", "1", "1"},
      {"NomeLog", Kestro_Registry_NomeLog, "ECF", "NomeLog", "DEFAULT", ".\\KestroDec.log"},
      {"NomeLog", Kestro_Registry_NomeLog, "ECF", "NomeLog", "", ".\\KestroDec.log"},
      {"NomeLog", Kestro_Registry_NomeLog, "ECF", "NomeLog", "driver.log", ".\\DRIVER.LOG"},
      {"Separador", Kestro_Registry_Separador, "ECF", "Separador", "DEFAULT", "0"},
      {"Separador", Kestro_Registry_Separador, "ECF", "Separador", "", "0"},
      {"Separador", Kestro_Registry_Separador, "ECF", "Separador", ";", ";"},
      {"SeparaMsgPromo", Kestro_Registry_SeparaMsgPromo, "ECF", "SeparaMsgPromo", "DEFAULT", "0"},
      {"SeparaMsgPromo", Kestro_Registry_SeparaMsgPromo, "ECF", "SeparaMsgPromo", "", "0"},
      {"SeparaMsgPromo", Kestro_Registry_SeparaMsgPromo, "ECF", "SeparaMsgPromo", "1", "1"},
      {"Vende1Linha", Kestro_Registry_VendeItemUmaLinha, "ECF", "Vende1Linha", "DEFAULT", "1"},
      {"Vende1Linha", Kestro_Registry_VendeItemUmaLinha, "ECF", "Vende1Linha", "", "1"},
      {"Vende1Linha", Kestro_Registry_VendeItemUmaLinha, "ECF", "Vende1Linha", "0", "0"},
      {"XAutomatica", Kestro_Registry_XAutomatica, "ECF", "XAutomatica", "DEFAULT", "0"},
      {"XAutomatica", Kestro_Registry_XAutomatica, "ECF", "XAutomatica", "", "0"},
      {"XAutomatica", Kestro_Registry_XAutomatica, "ECF", "XAutomatica", "1", "1"},
      {"ZAutomatica", Kestro_Registry_ZAutomatica, "ECF", "ZAutomatica", "DEFAULT", "1"},
      {"ZAutomatica", Kestro_Registry_ZAutomatica, "ECF", "ZAutomatica", "", "1"},
      {"ZAutomatica", Kestro_Registry_ZAutomatica, "ECF", "ZAutomatica", "0", "0"},
      {"Emulador", Kestro_Registry_Emulador, "ECF", "Emulador", "DEFAULT", "0"},
      {"Emulador", Kestro_Registry_Emulador, "ECF", "Emulador", "", "0"},
      {"Emulador", Kestro_Registry_Emulador, "ECF", "Emulador", "1", "1"},
      {"ErroExtendidoOk", Kestro_Registry_ErroExtendidoOk, "ECF", "ErroExtendidoOk", "000", "000"},
      {"ErroExtendidoOk", Kestro_Registry_ErroExtendidoOk, "ECF", "ErroExtendidoOk", "", "000"},
      {"ErroExtendidoOk", Kestro_Registry_ErroExtendidoOk, "ECF", "ErroExtendidoOk", "001", "001"},
      {"ErroExtendidoOk", Kestro_Registry_ErroExtendidoOk, "ECF", "ErroExtendidoOk", "DEFAULT", "000"},
      {"AbrirDiaFiscal", Kestro_Registry_AbrirDiaFiscal, "ECF", "AbrirDiaFiscal", "default", "1"},
      {"VendaAutomatica", Kestro_Registry_VendaAutomatica, "ECF", "VendaAutomatica", "DEFAULT", "1"},
      {"IgnorarPoucoPapel", Kestro_Registry_IgnorarPoucoPapel, "ECF", "IgnorarPoucoPapel", "DEFAULT", "1"},
      {"KORA_Espera", Kestro_Registry_KORA_Espera, "KORA", "Espera", "DEFAULT", "0"},
      {"KORA_ModoEscrita", Kestro_Registry_KORA_ModoEscrita, "KORA", "ModoEscrita", "Default", "0"},
      {"Produto", Kestro_Registry_Produto, "ECF", "Produto", "qm3310t", "QM3310T"},
      {"Produto", Kestro_Registry_Produto, "ECF", "Produto", "BRIV", "BRIV"},
      {"Produto", Kestro_Registry_Produto, "ECF", "Produto", "briv 2", "BRIV 2"},
      {"Produto", Kestro_Registry_Produto, "ECF", "Produto", "PT8800", "PT8800"},
      {"Porta", Kestro_Registry_Porta, "ECF", "Porta", "COM14", "COM14"},
      {"KORA_Porta", Kestro_Registry_KORA_Porta, "KORA", "Porta", "com9", "COM9"},
      {"AbrirDiaFiscal", Kestro_Registry_AbrirDiaFiscal, "ECF", "AbrirDiaFiscal", "1", "1"},
      {"AbrirDiaFiscal", Kestro_Registry_AbrirDiaFiscal, "ECF", "AbrirDiaFiscal", "", "1"},
      {"AbrirDiaFiscal", Kestro_Registry_AbrirDiaFiscal, "ECF", "AbrirDiaFiscal", "0", "0"},
      {"IgnorarPoucoPapel", Kestro_Registry_IgnorarPoucoPapel, "ECF", "IgnorarPoucoPapel", "1", "1"},
      {"IgnorarPoucoPapel", Kestro_Registry_IgnorarPoucoPapel, "ECF", "IgnorarPoucoPapel", "", "1"},
      {"IgnorarPoucoPapel", Kestro_Registry_IgnorarPoucoPapel, "ECF", "IgnorarPoucoPapel", "0", "0"},
      {"VendaAutomatica", Kestro_Registry_VendaAutomatica, "ECF", "VendaAutomatica", "1", "1"},
      {"VendaAutomatica", Kestro_Registry_VendaAutomatica, "ECF", "VendaAutomatica", "", "1"},
      {"VendaAutomatica", Kestro_Registry_VendaAutomatica, "ECF", "VendaAutomatica", "0", "0"},
      {"Produto", Kestro_Registry_Produto, "ECF", "Produto", "DEFAULT", "DEFAULT"},
      {"Produto", Kestro_Registry_Produto, "ECF", "Produto", "", "DEFAULT"},
      {"Produto", Kestro_Registry_Produto, "ECF", "Produto", "qm4400", "QM4400"},
      {"CupomAdicional", Kestro_Registry_QM4400_CupomAdicional, "ECF", "CupomAdicional", "DEFAULT", "0"},
      {"CupomAdicional", Kestro_Registry_QM4400_CupomAdicional, "ECF", "CupomAdicional", "", "0"},
      {"CupomAdicional", Kestro_Registry_QM4400_CupomAdicional, "ECF", "CupomAdicional", "0", "0"},
      {"CupomAdicional", Kestro_Registry_QM4400_CupomAdicional, "ECF", "CupomAdicional", "1", "1"},
      {"KORA_Enter", Kestro_Registry_KORA_Enter, "KORA", "Enter", "DEFAULT", "1"},
      {"KORA_Enter", Kestro_Registry_KORA_Enter, "KORA", "Enter", "", "1"},
      {"KORA_Enter", Kestro_Registry_KORA_Enter, "KORA", "Enter", "0", "0"},
      {"KORA_Porta", Kestro_Registry_KORA_Porta, "KORA", "Porta", "DEFAULT", "LPT1"},
      {"KORA_Porta", Kestro_Registry_KORA_Porta, "KORA", "Porta", "", "LPT1"},
      {"KORA_Porta", Kestro_Registry_KORA_Porta, "KORA", "Porta", "lpt2", "LPT2"},
      {"KORA_Espera", Kestro_Registry_KORA_Espera, "KORA", "Espera", "0", "0"},
      {"KORA_Espera", Kestro_Registry_KORA_Espera, "KORA", "Espera", "", "0"},
      {"KORA_Espera", Kestro_Registry_KORA_Espera, "KORA", "Espera", "1", "1"},
      {"KORA_ModoEscrita", Kestro_Registry_KORA_ModoEscrita, "KORA", "ModoEscrita", "0", "0"},
      {"KORA_ModoEscrita", Kestro_Registry_KORA_ModoEscrita, "KORA", "ModoEscrita", "", "0"},
      {"KORA_ModoEscrita", Kestro_Registry_KORA_ModoEscrita, "KORA", "ModoEscrita", "1", "1"},
  };
  Kestro_Util_IniciaBiblioteca();
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.nome) + " \"" + c.argumento + "\"");
    // Start from a value that differs from the expected one, so a no-op setter shows.
    Guarda(c.chave, c.valor, "X");
    // The reload puts "X" into the ECF copy as well, so a setter that changes only the store shows
    // up.
    if (std::strcmp(c.chave, "ECF") == 0) {
      Kestro_Config_Carrega();
    }
    // Every case in this table is valid, so each must return 1.
    ASSERT_EQ(c.setter(c.argumento), 1);
    EXPECT_EQ(Guardado(c.chave, c.valor), c.guardado);
    if (std::strcmp(c.chave, "ECF") == 0) {
      char* campo = kestro::CampoDe(Config(), *kestro::BuscaCampoECF(c.valor));
      EXPECT_STREQ(campo, c.guardado);
      // The value is stored in a form the load takes back unchanged.
      Kestro_Config_Carrega();  // the reload agrees with what was stored
      EXPECT_STREQ(campo, c.guardado);
    } else {
      // KORA setters update the KORA copy too. It is checked through CampoKora, since it has no
      // name table.
      EXPECT_STREQ(CampoKora(c.valor), c.guardado);
    }
  }
}

// "DEFAULT" is the default of every setter, also of those whose default word is another:
// stored as it stands, "DE" would turn VendaAutomatica off and report "DEF" as the error.
TEST_F(Configuracao, DefaultWordIsTheDefaultOfEverySetter) {
  Kestro_Util_IniciaBiblioteca();
  // Turned off first, so that "DEFAULT" visibly turns it back on.
  ASSERT_EQ(Kestro_Registry_VendaAutomatica("0"), 1);
  EXPECT_FALSE(kestro::Ligado(Config().VendaAutomatica));
  EXPECT_EQ(Kestro_Registry_VendaAutomatica("DEFAULT"), 1);
  EXPECT_EQ(Guardado("ECF", "VendaAutomatica"), "1");
  EXPECT_TRUE(kestro::Ligado(Config().VendaAutomatica));
  ASSERT_EQ(Kestro_Registry_ErroExtendidoOk("001"), 1);
  EXPECT_EQ(Kestro_Registry_ErroExtendidoOk("default"), 1);
  EXPECT_EQ(Guardado("ECF", "ErroExtendidoOk"), "000");
  EXPECT_STREQ(Config().ErroExtendidoOk, "000");

  // Separador and SeparaMsgPromo: the setter's default differs from the load default.
  EXPECT_EQ(Kestro_Registry_Separador("DEFAULT"), 1);
  EXPECT_STREQ(Config().Separador, "0");
  // Resets to the load defaults, which for Separador is "," rather than the setter's "0".
  Kestro_Registry_Default();
  EXPECT_STREQ(Config().Separador, ",");
  EXPECT_STREQ(Config().SeparaMsgPromo, "1");
}

// A flag takes "0", "1" and its default words only: any other text would be read by its
// first character ("10" turns the return file on), so it is refused and nothing is stored.
TEST_F(Configuracao, FlagsRefuseTextsThatAreNoneOfTheirValues) {
  // Six flags against eight bad texts each, giving 48 calls. Each must return -2 and leave both
  // the store and the ECF copy at "0".
  Kestro_Util_IniciaBiblioteca();
  struct Caso {
    int (*setter)(const char*);
    const char* chave;
    const char* valor;
  } const casos[] = {
      {Kestro_Registry_Retorno, "ECF", "Retorno"},
      {Kestro_Registry_Status, "ECF", "Status"},
      {Kestro_Registry_StatusFuncao, "ECF", "StatusFuncao"},
      {Kestro_Registry_QM4400_CupomAdicional, "ECF", "CupomAdicional"},
      {Kestro_Registry_KORA_Espera, "KORA", "Espera"},
      {Kestro_Registry_TerminalServer, "ECF", "TerminalServer"},
  };
  for (const Caso& c : casos) {
    for (const char* texto : {"10", "1X", " 1", "SIM", "-1", "2", "99999", "abc"}) {
      SCOPED_TRACE(std::string(c.valor) + " \"" + texto + "\"");
      // Before each call, the store is reset to "0" and reloaded so the copy agrees.
      Guarda(c.chave, c.valor, "0");
      Kestro_Config_Carrega();
      EXPECT_EQ(c.setter(texto), -2);
      EXPECT_EQ(Guardado(c.chave, c.valor), "0");
      if (std::strcmp(c.chave, "ECF") == 0) {
        EXPECT_STREQ(kestro::CampoDe(Config(), *kestro::BuscaCampoECF(c.valor)), "0");
      }
    }
  }
  // No refused text reached Retorno, so the return file stays off.
  EXPECT_FALSE(kestro::Ligado(Config().Retorno));
}

// The ports, the model and the extended error take their values only: a port that names
// none, a model that chooses no command, an error text that is no printer's digits.
TEST_F(Configuracao, PortsModelAndErrorTextRefuseTextsThatAreNoneOfTheirValues) {
  // Each setter gets texts close to a valid value. The store and the copy must keep the value set
  // just before. Ports COM1 to COM14 are accepted, and COM15 and COM0 are refused.
  Kestro_Util_IniciaBiblioteca();
  struct Caso {
    int (*setter)(const char*);
    const char* chave;
    const char* valor;
    const char* guardado;
    std::vector<const char*> textos;
  } const casos[] = {
      {Kestro_Registry_Porta, "ECF", "Porta", "COM2",
       {"COM", "COM0", "COM15", "COM1 ", " COM1", "COM1\r\n", "/dev/ttyS0", "XCOM3", "1", "SIM"}},
      {Kestro_Registry_Produto, "ECF", "Produto", "QM190",
       {"QM999", "QM4400X", "QM 190", "190", "IMPRESSORA", "QM190 ", "-1", "\x1B", "BRI", "BRIV\r\n",
        "BRIV\x1B", "PT880"}},
      {Kestro_Registry_ErroExtendidoOk, "ECF", "ErroExtendidoOk", "000",
       {"0", "00", "0000", "0a1", "-01", " 00", "ABC", "\xFF\xFF\xFF"}},
      {Kestro_Registry_KORA_Porta, "KORA", "Porta", "LPT1",
       {"LPT", "LPT0", "LPT10", "COM10", "PRN", "lpt1 ", "/dev/lp0", "1"}},
  };
  for (const Caso& c : casos) {
    for (const char* texto : c.textos) {
      SCOPED_TRACE(std::string(c.valor) + " \"" + texto + "\"");
      Guarda(c.chave, c.valor, c.guardado);
      const bool ecf = std::strcmp(c.chave, "ECF") == 0;
      if (ecf) {
        Kestro_Config_Carrega();
      } else {
        // KORA has no load call in this test, so its value is set through AlteraRegistryKora,
        // which stores it and reloads the KORA copy.
        Kestro_Registry_AlteraRegistryKora(c.valor, c.guardado);
      }
      EXPECT_EQ(c.setter(texto), -2);
      EXPECT_EQ(Guardado(c.chave, c.valor), c.guardado);
      const char* campo =
          ecf ? kestro::CampoDe(Config(), *kestro::BuscaCampoECF(c.valor)) : CampoKora(c.valor);
      EXPECT_STREQ(campo, c.guardado);
    }
  }
}

// Setting Porta clears PortaSelecionada. The stored "COM4" lasts only until the next start-up,
// whose write-back stores "DEFAULT" again.
TEST_F(Configuracao, PortaClearsTheSelectedPortAndLastsUntilTheNextLoad) {
  Kestro_Util_IniciaBiblioteca();
  Config().PortaSelecionada = '2';
  EXPECT_EQ(Kestro_Registry_Porta("com4"), 1);
  EXPECT_STREQ(Config().Porta, "COM4");
  EXPECT_EQ(Config().PortaSelecionada, 0);
  EXPECT_EQ(Guardado("ECF", "Porta"), "COM4");

  Kestro_Util_FinalizaBiblioteca();
  Kestro_Util_IniciaBiblioteca();
  EXPECT_EQ(Guardado("ECF", "Porta"), "DEFAULT");
  EXPECT_STREQ(Config().Porta, "DEFAULT");
}

TEST_F(Configuracao, NomeLogFollowsPath) {
  Kestro_Util_IniciaBiblioteca();
  ASSERT_EQ(Kestro_Registry_Path("logs\\"), 1);
  EXPECT_EQ(Kestro_Registry_NomeLog("driver.log"), 1);
  // The upper-cased Path "LOGS\" is prefixed to the upper-cased name.
  EXPECT_STREQ(Config().NomeLog, "LOGS\\DRIVER.LOG");
}

// Widths decide between 1 and -4, and port syntax gives -2. ".\" plus 47 characters makes 49 and
// fits NomeLog. 48 characters make 50 and do not. caminho49 is 2 + 46 + 1 = 49. The second Path is
// 54.
TEST_F(Configuracao, NamesThatWouldBeCutOrMisreadAreRefused) {
  Kestro_Util_IniciaBiblioteca();
  const std::string caminho49 = ".\\" + std::string(46, 'A') + "\\";
  struct Caso {
    int (*setter)(const char*);
    const char* valor;
    std::string argumento;
    int resultado;
  } const casos[] = {
      {Kestro_Registry_NomeLog, "NomeLog", std::string(47, 'L'), 1},  // ".\" and 47: 49
      {Kestro_Registry_NomeLog, "NomeLog", std::string(48, 'L'), -4},
      {Kestro_Registry_Path, "Path", caminho49, 1},
      {Kestro_Registry_Path, "Path", ".\\" + std::string(47, 'A') + "\\SUB\\", -4},
      {Kestro_Registry_Porta, "Porta", "COM14", 1},
      {Kestro_Registry_Porta, "Porta", "COM123", -2},
      {Kestro_Registry_Porta, "Porta", "COM15", -2},
      {Kestro_Registry_Porta, "Porta", "COM0", -2},
      {Kestro_Registry_Porta, "Porta", "LPT1", -2},
      {Kestro_Registry_Porta, "Porta", "XCOM3", -2},
      {Kestro_Registry_Porta, "Porta", "COM03", -2},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.argumento);
    // The "X" in both store and copy shows whether the setter wrote anything.
    Guarda("ECF", c.valor, "X");
    Kestro_Config_Carrega();
    EXPECT_EQ(c.setter(c.argumento.c_str()), c.resultado);
    char* campo = kestro::CampoDe(Config(), *kestro::BuscaCampoECF(c.valor));
    // A refused call must leave "X" in both the copy and the store.
    if (c.resultado == 1) {
      EXPECT_NE(std::string(campo), "X");
    } else {
      EXPECT_STREQ(campo, "X");
      EXPECT_EQ(Guardado("ECF", c.valor), "X");
    }
  }
}

// AlteraRegistry stores one value and then reloads every ECF value. A Status changed in the store
// by someone else therefore appears in the copy.
TEST_F(Configuracao, AlteraRegistryReloadsEveryValueAndRefusesBadNames) {
  Kestro_Util_IniciaBiblioteca();
  Guarda("ECF", "Status", "1");  // changed by another program
  EXPECT_EQ(Kestro_Registry_AlteraRegistry("Produto", "QM190"), 1);
  EXPECT_STREQ(Config().Produto, "QM190");
  EXPECT_STREQ(Config().Status, "1");

  // Each bad name and the null pointer give -4 from both functions. The final check shows nothing
  // was created under KORA.
  for (const char* nome : {"..", "a/b", "bad\x01", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(Kestro_Registry_AlteraRegistry(nome, "1"), -4);
    EXPECT_EQ(Kestro_Registry_AlteraRegistryKora(nome, "1"), -4);
  }
  EXPECT_EQ(platform::Registry::ValueNames("KORA").size(), 0u);
}

// After storing Porta, every KORA value is read back. Espera "123" is over its width of 2, so the
// field stays as the fixture left it: empty.
TEST_F(Configuracao, AlteraRegistryKoraReadsBackTheFiveValues) {
  Guarda("KORA", "Default", "1");
  Guarda("KORA", "Enter", "0");
  Guarda("KORA", "Espera", "123");  // longer than its field: not loaded
  EXPECT_EQ(Kestro_Registry_AlteraRegistryKora("Porta", "LPT3"), 1);
  EXPECT_STREQ(ConfigKora().Porta, "LPT3");
  EXPECT_STREQ(ConfigKora().Default, "1");
  EXPECT_STREQ(ConfigKora().Enter, "0");
  EXPECT_STREQ(ConfigKora().Espera, "");
}

// TerminalServer "1" at load: no log or emulator file is opened. Every setter returns
// kOperacaoIndisponivel without storing anything.
TEST_F(Configuracao, TerminalServerAtLoadForwardsEverySetterAndOpensNoFile) {
  Guarda("ECF", "TerminalServer", "1");
  Guarda("ECF", "Log", "1");
  Guarda("ECF", "Emulador", "1");
  Kestro_Util_IniciaBiblioteca();
  EXPECT_FALSE(fs::exists("KestroDec.log"));
  EXPECT_FALSE(fs::exists("EMULADOR.TXT"));

  // The hook's result: no terminal server on this platform, nothing was done.
  EXPECT_EQ(Kestro_Registry_Separador(";"), kOperacaoIndisponivel);
  EXPECT_EQ(Kestro_Registry_KORA_Porta("LPT2"), kOperacaoIndisponivel);
  EXPECT_EQ(Kestro_Registry_AlteraRegistry("Separador", ";"), kOperacaoIndisponivel);
  EXPECT_EQ(Guardado("ECF", "Separador"), ",");
  EXPECT_EQ(Guardado("KORA", "Porta"), std::nullopt);
  EXPECT_STREQ(Config().Separador, ",");
  char out[8] = "keep";
  EXPECT_EQ(Kestro_Registry_RetornaValor("ECF", "Separador", out), kOperacaoIndisponivel);
  EXPECT_STREQ(out, "keep");
  EXPECT_EQ(Kestro_Registry_ImprimeRegistry("ECF"), kOperacaoIndisponivel);

  // The terminal-server setter itself never forwards and stores its argument as given.
  EXPECT_EQ(Kestro_Registry_TerminalServer("0"), 1);
  // After storing "0", setters act locally again, as the Separador call shows.
  EXPECT_EQ(Guardado("ECF", "TerminalServer"), "0");
  EXPECT_EQ(Kestro_Registry_Separador(";"), 1);
  EXPECT_EQ(Guardado("ECF", "Separador"), ";");
  // An empty or null argument is refused with -2.
  EXPECT_EQ(Kestro_Registry_TerminalServer(""), -2);
  EXPECT_EQ(Kestro_Registry_TerminalServer(nullptr), -2);
}

// RetornaValor returns 1 for a missing value, a missing key, or a refused subkey, with out emptied
// in each case. Only an empty subkey or a null name gives -2.
TEST_F(Configuracao, RetornaValorReadsAnyKeyIntoOutOrTheReturnFile) {
  Kestro_Util_IniciaBiblioteca();
  char out[64] = "stale";
  // The stored key is "PT8800\GERAL", so the subkey case does not matter here.
  EXPECT_EQ(Kestro_Registry_RetornaValor("PT8800\\Geral", "TempoEspera", out), 1);
  EXPECT_STREQ(out, "10000");
  EXPECT_EQ(Kestro_Registry_RetornaValor("ECF", "NaoExiste", out), 1);
  EXPECT_STREQ(out, "");
  std::strcpy(out, "stale");
  EXPECT_EQ(Kestro_Registry_RetornaValor("NADA", "Porta", out), 1);
  EXPECT_STREQ(out, "");
  std::strcpy(out, "stale");
  EXPECT_EQ(Kestro_Registry_RetornaValor("..\\ECF", "Porta", out), 1);  // refused: nothing read
  EXPECT_STREQ(out, "");
  EXPECT_EQ(Kestro_Registry_RetornaValor("", "Porta", out), -2);
  EXPECT_EQ(Kestro_Registry_RetornaValor("ECF", nullptr, out), -2);

  // Retorno "1": out untouched; the text and its terminator go to RETORNO.TXT when it is open.
  ASSERT_EQ(Kestro_Registry_Retorno("1"), 1);
  std::strcpy(out, "keep");
  EXPECT_EQ(Kestro_Registry_RetornaValor("ECF", "BaudRate", out), 1);
  EXPECT_STREQ(out, "keep");
  EXPECT_FALSE(fs::exists("RETORNO.TXT"));
  ASSERT_TRUE(Kestro_Comunic_CriaArquivoRetorno());
  EXPECT_EQ(Kestro_Registry_RetornaValor("ECF", "BaudRate", out), 1);
  kestro::FechaArquivoRetorno();
  // The expected length of 6 includes the terminator written after "38400".
  EXPECT_EQ(testkit::ReadFile("RETORNO.TXT"), std::string("38400", 6));
  EXPECT_STREQ(out, "keep");
  // A return file that cannot take the text (a full disk) is reported.
  ASSERT_TRUE(Kestro_Comunic_CriaArquivoRetorno());
  // A 2-byte file limit cannot hold the 6 bytes, so the call returns -8. Closing the return file
  // afterwards reports failure.
  EXPECT_EQ(testkit::WithFileSizeLimit(
                2, [&] { return Kestro_Registry_RetornaValor("ECF", "BaudRate", out); }),
            -8);
  EXPECT_FALSE(kestro::FechaArquivoRetorno());
}

// A null value stores empty text. A missing name, or a value too long for the buffer, leaves the
// buffer unchanged with result 1. A refused or null name cannot be stored.
TEST_F(Configuracao, DocumentStateValues) {
  Kestro_Util_IniciaBiblioteca();
  EXPECT_EQ(Kestro_Registry_GravaEstado("COO", "001234"), 1);
  EXPECT_EQ(Kestro_Registry_GravaEstado("PodeCancelar", nullptr), 1);
  EXPECT_EQ(Guardado("ECF", "PodeCancelar"), "");
  char buffer[16] = "prep";
  EXPECT_EQ(Kestro_Registry_LeEstado("COO", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "001234");
  std::strcpy(buffer, "prep");
  EXPECT_EQ(Kestro_Registry_LeEstado("Ausente", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "prep");
  EXPECT_EQ(Kestro_Registry_LeEstado("COO", buffer, 4), 1);  // does not fit: not delivered
  EXPECT_STREQ(buffer, "prep");
  EXPECT_EQ(Kestro_Registry_GravaEstado("../COO", "1"), -4);
  EXPECT_EQ(Kestro_Registry_GravaEstado(nullptr, "1"), -4);
}

// Opening at start-up drops the earlier bytes, so the file holds only this run's output. Shut-down
// closes it.
TEST_F(Configuracao, EmulatorFileStartsEmptyForEachRun) {
  testkit::WriteFile("EMULADOR.TXT", "bytes of the previous run");
  Guarda("ECF", "Emulador", "1");
  Kestro_Util_IniciaBiblioteca();
  EXPECT_TRUE(kestro::ArquivoEmuladorAberto());
  EXPECT_TRUE(kestro::EscreveEmulador("\x1b\x05", 2));
  EXPECT_EQ(testkit::ReadFile("EMULADOR.TXT"), "\x1b\x05");
  Kestro_Util_FinalizaBiblioteca();
  EXPECT_FALSE(kestro::ArquivoEmuladorAberto());
}

// The banner lines are 95 characters. The third line is 1 + 39 + 13 + 41 + 1. The settings listing
// that follows includes the loaded Log value.
TEST_F(Configuracao, LogOpenedAtStartUpWithTheBanner) {
  Guarda("ECF", "Log", "1");
  Kestro_Util_IniciaBiblioteca();
  const auto linhas = LinhasLog();
  ASSERT_GT(linhas.size(), 10u);
  EXPECT_EQ(linhas[0], std::string(95, '='));
  EXPECT_EQ(linhas[2], "|" + std::string(39, ' ') + "KESTRODEC.DLL" + std::string(41, ' ') + "|");
  EXPECT_NE(std::find(linhas.begin(), linhas.end(), "Log =  1 "), linhas.end());
}

// dlopen runs the library's load hook, which performs start-up. The default BaudRate in the store
// shows that the write-back ran.
TEST_F(Configuracao, LibraryLoadHookRunsTheStartUp) {
  const std::string biblioteca = std::string(KESTRO_LIB_DIR) + "/KestroDec.so";
  void* h = dlopen(biblioteca.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  EXPECT_EQ(Guardado("ECF", "BaudRate"), "38400");
  EXPECT_EQ(dlclose(h), 0);

  // Loading does not fail when the store cannot be written.
  setenv("KESTRO_CONFIG_DIR", "/dev/null/kestro", 1);
  h = dlopen(biblioteca.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  dlclose(h);
}

}  // namespace
