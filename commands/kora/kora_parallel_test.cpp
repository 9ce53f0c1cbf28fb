// The KORA family on a parallel port: the line-printer device (a file here) and direct
// register access (a fake port with scripted status bytes).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "commands/kora/kora_fixture.h"
#include "testing/files.h"
#include "testing/scoped_env.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether this process holds a descriptor on the file.
bool HeldOpen(const std::string& path) {
  const fs::path target = fs::absolute(path);
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(fd.path(), ec) == target) return true;
  }
  return false;
}

class KoraParallelTest : public KoraFixture {};

TEST_F(KoraParallelTest, LinePrinterDeviceGetsTheBytesAndIsClosedAfterEachPrint) {
  WriteFile("lp0.out", "");
  ScopedEnv lpt("KESTRO_LPT1", "lp0.out");
  Settings("LPT1", "0", "1", "1");
  EXPECT_EQ(Kestro_KORA_ImprimirTexto("abc", 0), 1);
  EXPECT_EQ(Hex(ReadFile("lp0.out")), Hex(kReset + "abc\x03\n"));
  EXPECT_FALSE(HeldOpen("lp0.out"));

  // No status to read: ready without a byte sent; the sensor gives no document.
  EXPECT_EQ(Kestro_KORA_VerificaStatus(), 1);
  EXPECT_EQ(ReadFile("lp0.out").size(), kReset.size() + 5);
  EXPECT_EQ(Kestro_KORA_VerificaDocumento(), 0);
  EXPECT_EQ(Kestro_KORA_ImprimirTexto("<b>d", 0), 1);
  EXPECT_EQ(Hex(ReadFile("lp0.out")),
            Hex(kReset + "abc\x03\n" "\x1BL\x1BM" + kReset + "\x1B" "Ed\x03\n"));
  EXPECT_FALSE(HeldOpen("lp0.out"));

  // An authentication prints at once, ending with CR.
  EXPECT_EQ(Kestro_KORA_Autenticar("0", "A", "9"), 1);
  EXPECT_TRUE(ReadFile("lp0.out").ends_with("\x1BX" + kReset + "A\x03\r"));
}

// A device that takes no byte: every export that sends reports it.
TEST_F(KoraParallelTest, FailedSendsGiveZero) {
  ScopedEnv lpt("KESTRO_LPT1", "/dev/full");
  Settings("LPT1", "0");
  EXPECT_EQ(Kestro_KORA_ImprimirTexto("abc", 0), 0);
  EXPECT_EQ(Kestro_KORA_ImprimirTextoFormatado("abc", 0, 0, 1, 0, 0, 0), 0);
  EXPECT_EQ(Kestro_KORA_AcionaGaveta(), 0);
  EXPECT_EQ(Kestro_KORA_StatusGaveta(), 0);
  EXPECT_EQ(Kestro_KORA_LimpaBuffer(), 0);
  EXPECT_EQ(Kestro_KORA_Autenticar("1", "A", "1"), 0);
  lpt.Set("none");  // no device at all
  Kestro_KORA_FechaPorta();
  EXPECT_EQ(Kestro_KORA_VerificaStatus(), 0);
  EXPECT_EQ(Kestro_KORA_ImprimirTexto("abc", 0), 0);
}

TEST_F(KoraParallelTest, StatusBytes) {
  FakeParallelPort& port = FakePort();
  Settings("LPT1", "1");
  const std::pair<uint8_t, int> cases[] = {{0xD8, 1},   {0x78, 0},   {0xC8, -50},
                                           {0x28, -51}, {0x40, -52}, {0x00, -27}};
  for (const auto& [status, code] : cases) {
    port.ScriptStatus({0x00, 0x00, 0x40, status});  // acknowledge on the third read
    EXPECT_EQ(Kestro_KORA_VerificaStatus(), code) << Hex(std::string(1, char(status)));
  }
  EXPECT_EQ(port.Opens(), 1);  // direct mode keeps the port open
  EXPECT_EQ(port.Strobes(), 0);
}

TEST_F(KoraParallelTest, OneStrobePerByte) {
  FakeParallelPort& port = FakePort();
  Settings("LPT1", "1");
  EXPECT_EQ(Kestro_KORA_ImprimirTexto("abc", 0), 1);
  EXPECT_EQ(Hex(port.Printed()), Hex(kReset + "abc\n"));
  EXPECT_EQ(port.DataWrites(), port.Printed());
  EXPECT_EQ(port.Strobes(), static_cast<int>(kReset.size()) + 4);
  port.ClearLog();
  EXPECT_EQ(Kestro_KORA_AcionaGaveta(), 1);
  EXPECT_EQ(Kestro_KORA_StatusGaveta(), 1);
  EXPECT_EQ(Kestro_KORA_LimpaBuffer(), 1);
  EXPECT_EQ(Hex(port.Printed()), Hex("\x1Bp" "\x1BN\x1BM" + kReset + "\x1B@\n"));
  port.SetStatus(0xC8);  // off line: the drawer stays shut, nothing is cleared
  port.ClearLog();
  EXPECT_EQ(Kestro_KORA_AcionaGaveta(), -50);
  EXPECT_EQ(Kestro_KORA_LimpaBuffer(), -50);
  EXPECT_EQ(port.Printed(), "");
  EXPECT_TRUE(port.AnyPortOpen());
  EXPECT_EQ(Kestro_KORA_FechaPorta(), 1);
  EXPECT_FALSE(port.AnyPortOpen());
  EXPECT_EQ(Kestro_KORA_FechaPorta(), 0);
}

// A port that never acknowledges, or stays busy, is given up at the bound.
TEST_F(KoraParallelTest, WaitsEndAtTheBound) {
  FakeParallelPort& port = FakePort();
  Settings("LPT1", "1");
  const auto bound = kestro::kora::Temporizacao().limiteParalela;

  port.SetStatus(0x98);  // ready but never acknowledging
  auto start = Clock::now();
  EXPECT_EQ(Kestro_KORA_VerificaStatus(), 0);
  EXPECT_GE(Clock::now() - start, bound);
  EXPECT_LT(Clock::now() - start, bound + 1s);

  // Ready for the status read, then busy from the first byte on.
  port.SetStatusRule([](std::string_view printed) { return printed.empty() ? 0xD8 : 0x58; });
  start = Clock::now();
  EXPECT_EQ(Kestro_KORA_ImprimirTexto("abc", 0), 0);
  EXPECT_LT(Clock::now() - start, bound + 1s);
  EXPECT_EQ(Hex(port.Printed()), Hex("\x1B"));  // stopped after the first byte

  port.Fail(true);  // the device went away
  EXPECT_EQ(Kestro_KORA_VerificaStatus(), 0);
}

// Status "paper end" with the document sensor on means a document is in.
TEST_F(KoraParallelTest, AuthenticationWaitsForTheDocument) {
  FakeParallelPort& port = FakePort();
  Settings("LPT1", "1");
  // The second reading of the sensor finds the document.
  port.SetStatusRule([](std::string_view printed) -> uint8_t {
    const size_t on = printed.rfind("\x1BL"), off = printed.rfind("\x1BM");
    const bool sensor = on != std::string_view::npos && (off == std::string_view::npos || off < on);
    const bool second = on != std::string_view::npos && printed.find("\x1BL") < on;
    return sensor && second ? 0xE8 : 0xD8;
  });
  EXPECT_EQ(Kestro_KORA_Autenticar("0", "AUT", "0"), 0);  // no time: nothing printed
  EXPECT_EQ(port.Printed(), "");
  port.ClearLog();
  EXPECT_EQ(Kestro_KORA_Autenticar("1", "AUT", "5"), 1);
  const std::string sensor = "\x1BL\x1BM";
  EXPECT_EQ(Hex(port.Printed()), Hex(sensor + sensor + "\x1BY" + kReset + "AUT\r"));

  port.ClearLog();
  port.SetStatus(0xD8);
  const auto start = Clock::now();
  EXPECT_EQ(Kestro_KORA_Autenticar("1", "AUT", "3"), 0);  // never a document: three asks
  EXPECT_GE(Clock::now() - start, 3 * kestro::kora::Temporizacao().segundoDocumento);
  EXPECT_EQ(port.Printed(), sensor + sensor + sensor);

  // Seconds that are no number, or a mode that is neither '0' nor '1', are refused before the
  // printer is asked anything: "1e3" is not one second, "2" not the second mode.
  port.ClearLog();
  for (const char* segundos : {"1e3", " 5", "-1", "5s", "", "100000"})
    EXPECT_EQ(Kestro_KORA_Autenticar("1", "AUT", segundos), -2) << segundos;
  EXPECT_EQ(Kestro_KORA_Autenticar("1", "AUT", nullptr), -2);
  for (const char* modo : {"2", "Y", "10", ""})
    EXPECT_EQ(Kestro_KORA_Autenticar(modo, "AUT", "1"), -2) << modo;
  EXPECT_EQ(port.DataWrites(), "");
  EXPECT_EQ(port.StatusReads(), 0);
}

// Texts that do not fit the print buffers are refused before anything is sent.
TEST_F(KoraParallelTest, OversizedTextsAreRefused) {
  FakeParallelPort& port = FakePort();
  Settings("LPT1", "1");
  const std::string big(2101, 'x');
  EXPECT_EQ(Kestro_KORA_ImprimirTexto(big.c_str(), 0), -2);
  EXPECT_EQ(Kestro_KORA_ImprimirTexto(big.c_str(), 9999), -2);
  EXPECT_EQ(Kestro_KORA_ImprimirTexto(big.c_str(), 2101), -2);
  EXPECT_EQ(Kestro_KORA_ImprimirTextoFormatado(std::string(995, 'x').c_str(), 1, 1, 0, 0, 0, 0), -2);
  EXPECT_EQ(port.DataWrites(), "");
  EXPECT_EQ(Kestro_KORA_ImprimirTexto(big.c_str(), 2100), 1);  // the whole buffer is fine
  EXPECT_EQ(port.Printed().size(), kReset.size() + 2101);

  // A text the formatter refuses is not sent.
  port.ClearLog();
  EXPECT_EQ(Kestro_KORA_ImprimirTexto("x<toolong>", 0), -60);
  EXPECT_EQ(Hex(port.Printed()), Hex(kReset));
}

}  // namespace
}  // namespace testkit
