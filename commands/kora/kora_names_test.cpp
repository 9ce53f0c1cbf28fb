// Port names of the KORA family, the terminal-server hook, and the family's export list.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "commands/kora/kora_fixture.h"
#include "link/terminal_server.h"
#include "platform/store.h"
#include "testing/exported_symbols.h"
#include "testing/fake_kora.h"
#include "testing/files.h"
#include "testing/scoped_env.h"

namespace testkit {
namespace {

class KoraNamesTest : public KoraFixture {};

std::string Stored() { return platform::Registry::Read("KORA", "Porta").value_or("(none)"); }

TEST_F(KoraNamesTest, OpensByName) {
  FakeParallelPort& port = FakePort();
  const struct {
    const char* name;
    const char* stored;  // the stored name before the call; nullptr: no KORA setting yet
    int result;
    const char* buffer;  // the caller's buffer after the call
    const char* now;     // the stored name after it
    int lpt;             // the parallel port opened, 0 for none
  } cases[] = {
      {"lpt2", "LPT1", 1, "LPT2", "LPT2", 2},
      {"", "LPT1", 1, "", "LPT1", 1},         // short names take the stored one
      {"PRN", "LPT2", 1, "PRN", "LPT2", 2},
      {"com10", "LPT1", -27, "com10", "LPT1", 0},
      {"lpt123", "LPT1", -27, "lpt123", "LPT1", 0},  // over five characters: untouched
      {"xyzw", "LPT1", -27, "XYZW", "LPT1", 0},
      {"", nullptr, -27, "", "(none)", 0},
      // A name that names no port is not stored: the stored one stays.
      {"COM0", "LPT1", -2, "COM0", "LPT1", 0},
      {"COM10", "LPT1", -2, "COM10", "LPT1", 0},  // one digit only: not COM1
      {"COM5", "LPT1", -5, "COM5", "COM5", 0},     // no such device
      {"LPT0", "LPT1", 0, "LPT0", "LPT1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("name \"") + c.name + "\"");
    Kestro_KORA_FechaPorta();
    kestro::ConfigKora() = {};
    platform::Registry::DeleteValue("KORA", "Porta");
    if (c.stored != nullptr) Settings(c.stored, "1");
    lptAsked() = 0;
    char buffer[8] = {};
    std::strcpy(buffer, c.name);
    EXPECT_EQ(Kestro_KORA_AbrirPorta(buffer), c.result);
    EXPECT_STREQ(buffer, c.buffer);
    EXPECT_EQ(Stored(), c.now);
    EXPECT_EQ(lptAsked(), c.lpt);
    EXPECT_EQ(port.AnyPortOpen(), c.result == 1);
  }
}

TEST_F(KoraNamesTest, LinePrinterModeByName) {
  WriteFile("lp1.out", "");
  ScopedEnv lpt("KESTRO_LPT2", "lp1.out");
  Settings("LPT1", "0");
  char name[] = "lpt2";
  EXPECT_EQ(Kestro_KORA_AbrirPorta(name), 1);
  EXPECT_EQ(Kestro_KORA_ImprimirTexto("z", 0), 1);
  EXPECT_EQ(ReadFile("lp1.out"), kReset + "z\n");
}

// Forwarded exports do nothing on the printer: the hook's answer comes back, nothing is sent.
TEST_F(KoraNamesTest, TerminalServerForwardsWithoutTraffic) {
  FakeKora kora;
  kora.AttachAs(1);
  Settings("COM1", "0");
  char name[] = "COM1";
  ASSERT_EQ(Kestro_KORA_AbrirPorta(name), 1);
  ASSERT_EQ(Kestro_Registry_TerminalServer("1"), 1);
  EXPECT_EQ(Kestro_KORA_VerificaStatus(), kOperacaoIndisponivel);
  EXPECT_EQ(Kestro_KORA_AcionaGaveta(), kOperacaoIndisponivel);
  EXPECT_EQ(Kestro_KORA_ImprimirTexto("abc", 0), kOperacaoIndisponivel);
  EXPECT_EQ(Kestro_KORA_VerificaDocumento(), kOperacaoIndisponivel);
  EXPECT_EQ(Kestro_KORA_Autenticar("1", "abc", "1"), kOperacaoIndisponivel);
  EXPECT_EQ(Kestro_KORA_ImprimirTextoFormatado("abc", 1, 0, 0, 0, 0, 0), kOperacaoIndisponivel);
  EXPECT_EQ(Kestro_KORA_LimpaBuffer(), kOperacaoIndisponivel);  // through the status
  std::this_thread::sleep_for(std::chrono::milliseconds{50});
  EXPECT_EQ(kora.StatusRequests(), 0);
  EXPECT_EQ(kora.Printed(), "");
}

TEST(KoraExportsTest, TheFamilyExportsExactlyItsNames) {
  const std::set<std::string> expected = {
      "Kestro_KORA_AbrirPorta",     "Kestro_KORA_VerificaStatus",
      "Kestro_KORA_AcionaGaveta",   "Kestro_KORA_StatusGaveta",
      "Kestro_KORA_ImprimirTexto",  "Kestro_KORA_VerificaDocumento",
      "Kestro_KORA_LimpaBuffer",    "Kestro_KORA_Autenticar",
      "Kestro_KORA_ImprimirTextoFormatado", "Kestro_KORA_VerificarFormatacao",
      "Kestro_KORA_FechaPorta",  // the unload closes the port through it
  };
  std::set<std::string> exported;
  for (const std::string& name : ExportedSymbols(KESTRO_LIB_DIR "/KestroDec.so"))
    if (name.starts_with("Kestro_KORA_")) exported.insert(name);
  EXPECT_EQ(exported, expected);
}

}  // namespace
}  // namespace testkit
