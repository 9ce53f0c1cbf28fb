// The watcher's settings on the real store: what each setter writes under which name, the
// defaults the creators write, the checks, the readers and the limits.
#include "link/observer_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "link/config.h"
#include "link/config_view.h"
#include "link/registry_exports.h"
#include "platform/store.h"
#include "testing/scoped_env.h"

namespace {

using Setter = int (*)(const char*);
using Reader = int (*)(char*);

// Each test starts and ends with Kestro_Util_IniciaBiblioteca; the creator test asserts that the
// OBSERVER key is absent when it begins.
class ObserverSettings : public ::testing::Test {
 protected:
  void SetUp() override { Kestro_Util_IniciaBiblioteca(); }
  void TearDown() override { Kestro_Util_IniciaBiblioteca(); }
};

// "(none)" marks a missing value, so it cannot be mistaken for a stored empty text.
std::string Stored(const char* name) { return platform::Registry::Read("OBSERVER", name).value_or("(none)"); }

std::string Read(Reader reader, int* result = nullptr) {
  // The buffer is preset to "untouched", so a reader that writes nothing shows; 256 bytes hold a
  // 199-character path with its terminator.
  char out[256] = "untouched";
  const int r = reader(out);
  if (result != nullptr) *result = r;
  return out;
}

TEST_F(ObserverSettings, EachSetterStoresItsValueAndTheReaderGivesItBack) {
  // One row per setter call: the argument, the setter's expected result, and what the store should
  // then hold under the stored name.
  struct Row {
    Setter setter;
    Reader reader;
    const char* name;  // as stored
    std::string argument;
    int result;
    std::string stored;
  };
  // Two characters plus 197 give exactly the paths' 199-character limit; a later row adds one more
  // and expects -4.
  const std::string path199 = ".\\" + std::string(197, 'p');
  const Row rows[] = {
      {Kestro_Observer_Registry_Produto, Kestro_Observer_Le_Registry_Produto, "Produto", "DEFAULT", 1, "QM190"},
      {Kestro_Observer_Registry_Produto, Kestro_Observer_Le_Registry_Produto, "Produto", "qm4400", 1, "QM4400"},
      {Kestro_Observer_Registry_Entrada, Kestro_Observer_Le_Registry_Entrada, "Path_Entrada", "", 1, ".\\Kestro.CMD"},
      {Kestro_Observer_Registry_Saida, Kestro_Observer_Le_Registry_Saida, "Path_Saida", "default", 1, ".\\Kestro.RET"},
      {Kestro_Observer_Registry_Execucao, Kestro_Observer_Le_Registry_Execucao, "Local_Execucao", "2", 1, "2"},
      {Kestro_Observer_Registry_Hibernar, Kestro_Observer_Le_Registry_Hibernar, "Hibernar", "", 1, "0"},
      {Kestro_Observer_Registry_Hibernar_TimeOut, Kestro_Observer_Le_Registry_Hibernar_Timeout, "Hibernar_Timeout",
       "DEFAULT", 1, "10000000"},
      {Kestro_Observer_Registry_Hibernar_Frequencia, Kestro_Observer_Le_Registry_Hibernar_Frequencia,
       "Hibernar_Frequencia", "500", 1, "500"},
      {Kestro_Observer_Registry_Protocolo, Kestro_Observer_Le_Registry_Protocolo, "Protocolo", "", 1, "1"},
      {Kestro_Observer_Registry_Log, Kestro_Observer_Le_Registry_Log, "Log", "1", 1, "1"},
      {Kestro_Observer_Registry_Log_Path, Kestro_Observer_Le_Registry_Log_Path, "Log_Path", "", 1, ".\\Ravazoze.log"},
      {Kestro_Observer_Registry_Separador, Kestro_Observer_Le_Registry_Separador, "Separador", "", 1, ";"},
      {Kestro_Observer_Registry_Host, Kestro_Observer_Le_Registry_Host, "Host", "", 1, "00.000.00.000"},
      {Kestro_Observer_Registry_Host, Kestro_Observer_Le_Registry_Host, "Host", "caixa-01.loja", 1, "CAIXA-01.LOJA"},
      // Longer than the value takes: nothing is stored.
      {Kestro_Observer_Registry_Host, Kestro_Observer_Le_Registry_Host, "Host", std::string(32, 'h'), -4, "(none)"},
      {Kestro_Observer_Registry_Entrada, Kestro_Observer_Le_Registry_Entrada, "Path_Entrada", path199, 1,
       ".\\" + std::string(197, 'P')},
      {Kestro_Observer_Registry_Entrada, Kestro_Observer_Le_Registry_Entrada, "Path_Entrada", path199 + "p", -4,
       "(none)"},
  };
  for (const Row& r : rows) {
    // The argument is cut to 40 characters so the long path rows do not flood the trace.
    SCOPED_TRACE(std::string(r.name) + " <- " + r.argument.substr(0, 40));
    // Deleting first means each row sees only its own write, so a refused text shows as "(none)"
    // rather than an earlier row's value.
    platform::Registry::DeleteValue("OBSERVER", r.name);
    EXPECT_EQ(r.setter(r.argument.c_str()), r.result);
    EXPECT_EQ(Stored(r.name), r.stored);
    int result = 0;
    // A missing value reads as empty; the path reader leaves the buffer as it was then.
    const std::string read = Read(r.reader, &result);
    EXPECT_EQ(result, 1);
    // The read text is compared only when the setter stored something, since the output for a
    // missing value depends on the row's clearing rule.
    if (r.result == 1) {
      EXPECT_EQ(read, r.stored);
    }
  }
  // A missing value: the readers empty the buffer, except the input path's.
  platform::Registry::DeleteValue("OBSERVER", "Path_Entrada");
  platform::Registry::DeleteValue("OBSERVER", "Host");
  EXPECT_EQ(Read(Kestro_Observer_Le_Registry_Host), "");
  EXPECT_EQ(Read(Kestro_Observer_Le_Registry_Entrada), "");
}

TEST_F(ObserverSettings, CreatorsNeedTheKeyAndChecksFollowTheStore) {
  // The checks and creators below rely on starting without the OBSERVER key.
  ASSERT_FALSE(platform::Registry::KeyExists("OBSERVER"));
  EXPECT_EQ(Kestro_Observer_Verifica_Registry_Folder(), -4);
  // Without the key the creator returns 2, which this test checks only as not 0.
  EXPECT_NE(Kestro_Observer_Cria_Registry_Entrada(), 0);  // no key: nothing stored
  EXPECT_EQ(Stored("Path_Entrada"), "(none)");
  EXPECT_EQ(Kestro_Observer_Verifica_Registry_Entrada(), -4);

  EXPECT_EQ(Kestro_Observer_Cria_Registry_Folder(), 0);
  EXPECT_EQ(Kestro_Observer_Cria_Registry_Folder(), 0);  // already there
  EXPECT_EQ(Kestro_Observer_Verifica_Registry_Folder(), 1);
  EXPECT_EQ(Kestro_Observer_Cria_Registry_Entrada(), 0);
  EXPECT_EQ(Kestro_Observer_Cria_Registry_Hibernar_Timeout(), 0);
  EXPECT_EQ(Kestro_Observer_Cria_Registry_Host(), 0);
  EXPECT_EQ(Stored("Path_Entrada"), ".\\Kestro.CMD");
  EXPECT_EQ(Stored("Hibernar_Timeout"), "10000000");
  EXPECT_EQ(Stored("Host"), "00.000.00.000");
  EXPECT_EQ(Kestro_Observer_Verifica_Registry_Entrada(), 1);
  // Protocolo was never created, so its check fails even though the key now exists.
  EXPECT_EQ(Kestro_Observer_Verifica_Registry_Protocolo(), -4);

  // A value longer than the check's buffer.
  ASSERT_TRUE(platform::Registry::Write("OBSERVER", "Protocolo", std::string(1000, '1')));
  EXPECT_EQ(Kestro_Observer_Verifica_Registry_Protocolo(), -4);
  ASSERT_TRUE(platform::Registry::Write("OBSERVER", "Protocolo", std::string(999, '1')));
  EXPECT_EQ(Kestro_Observer_Verifica_Registry_Protocolo(), 1);
}

TEST_F(ObserverSettings, TerminalServerReachesTheLoadedDriverUntilTheNextReload) {
  // Terminal server starts off in the loaded configuration; the setter must turn it on there as
  // well as in the store.
  ASSERT_FALSE(kestro::TerminalServerAtivo());
  EXPECT_EQ(Kestro_Observer_Registry_TerminalServer("1"), 1);
  EXPECT_EQ(Stored("TerminalServer"), "1");
  EXPECT_TRUE(kestro::TerminalServerAtivo());
  // A reload brings back the driver's own stored value, undoing what the observer setter copied.
  Kestro_Config_Carrega();  // the driver's own value is still "0"
  EXPECT_FALSE(kestro::TerminalServerAtivo());
}

TEST_F(ObserverSettings, DriverPortAndTheGenericReaders) {
  char out[64] = "x";
  EXPECT_EQ(Kestro_Observer_Le_Registry_Porta(out), 1);
  EXPECT_STREQ(out, "DEFAULT");  // every load stores DEFAULT
  // The port is upper-cased like the observer values and also reaches the loaded configuration.
  EXPECT_EQ(Kestro_Observer_Registry_Porta("com3"), 1);
  EXPECT_EQ(Kestro_Observer_Le_Registry_Porta(out), 1);
  EXPECT_STREQ(out, "COM3");
  EXPECT_EQ(kestro::cfg::Porta(), "COM3");
  // An empty port stores "DEFAULT", the word port discovery looks for before scanning.
  EXPECT_EQ(Kestro_Observer_Registry_Porta(""), 1);
  EXPECT_EQ(kestro::cfg::Porta(), "DEFAULT");

  // A sub-key outside OBSERVER with a separator inside it is still a valid name for the generic
  // readers.
  ASSERT_TRUE(platform::Registry::Write("PT8800\\GERAL", "Numero", "4096"));
  EXPECT_EQ(Kestro_Registry_RetornaValor_Observer("PT8800\\GERAL", "Numero", out), 1);
  EXPECT_STREQ(out, "4096");
  int32_t numero = -1;
  EXPECT_EQ(Kestro_Observer_Le_Registry("PT8800\\GERAL", "Numero", &numero), 1);
  EXPECT_EQ(numero, 4096);
  // A missing value resets the number to 0 yet still returns 1.
  EXPECT_EQ(Kestro_Observer_Le_Registry("PT8800\\GERAL", "Falta", &numero), 1);
  EXPECT_EQ(numero, 0);
  EXPECT_EQ(Kestro_Registry_RetornaValor_Observer("ECF", "Falta", out), 1);
  EXPECT_STREQ(out, "");

  // Missing arguments and names that could leave the store.
  for (const char* subkey : {static_cast<const char*>(nullptr), "", "..\\ECF", "ECF/..", "A\x01"}) {
    SCOPED_TRACE(subkey == nullptr ? "null" : subkey);
    EXPECT_EQ(Kestro_Registry_RetornaValor_Observer(subkey, "Porta", out), -2);
    EXPECT_EQ(Kestro_Observer_Le_Registry(subkey, "Porta", &numero), -2);
  }
  EXPECT_EQ(Kestro_Registry_RetornaValor_Observer("ECF", "", out), -2);
}

TEST_F(ObserverSettings, AStoreThatCannotBeWrittenStoresNothing) {
  // A system folder that cannot be made: the store cannot be written.
  testkit::ScopedEnv sistema("KESTRO_CONFIG_DIR", "/dev/null/kestro");
  // The same refusal gives -4 from a setter but 5 from the folder creator, which answers with the
  // registry's codes.
  EXPECT_EQ(Kestro_Observer_Registry_Produto("QM4400"), -4);
  EXPECT_EQ(Kestro_Observer_Cria_Registry_Folder(), 5);
}

}  // namespace
