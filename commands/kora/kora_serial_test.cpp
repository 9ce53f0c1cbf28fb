// The KORA family on a serial line, end to end through a fake KORA on a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "commands/kora/kora_fixture.h"
#include "testing/fake_kora.h"

namespace testkit {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class KoraSerialTest : public KoraFixture {
 protected:
  // A fake KORA as COM1, opened.
  FakeKora& Kora(const char* enter = "1", const char* espera = "0") {
    kora_ = std::make_unique<FakeKora>();
    kora_->AttachAs(1);
    Settings("COM1", "0", enter, espera);
    char name[] = "COM1";
    EXPECT_EQ(Kestro_KORA_AbrirPorta(name), 1);
    return *kora_;
  }
  void TearDown() override {
    KoraFixture::TearDown();
    kora_.reset();
  }

  // What the fake has printed once `size` bytes have come (or the wait has run out).
  static std::string Printed(FakeKora& kora, size_t size) {
    const auto until = Clock::now() + 2s;
    while (kora.Printed().size() < size && Clock::now() < until) std::this_thread::sleep_for(2ms);
    std::this_thread::sleep_for(20ms);  // nothing more should come
    return kora.Printed();
  }

  std::unique_ptr<FakeKora> kora_;
};

// Fifty status requests; the answer to the fiftieth decides, the others differ from it.
TEST_F(KoraSerialTest, StatusFromTheFiftiethAnswer) {
  const struct {
    const char* name;
    std::optional<uint8_t> last;
    int hangUpAt;
    int result;
  } cases[] = {
      {"0x00: busy", 0x00, 0, 0},          {"0x14: paper end", 0x14, 0, -51},
      {"0x3C: off line", 0x3C, 0, -50},    {"0x41: ready", 0x41, 0, 1},
      {"silence", std::nullopt, 0, 0},     {"hang-up mid-poll", 0x41, 25, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKora& kora = Kora();
    EXPECT_EQ(kora.LineSettings(), "9600 8N1");
    const uint8_t other = c.last == 0x41 ? 0x14 : 0x41;
    const bool silent = !c.last;
    // Silence runs out all fifty reads: a short wait there, the fixture's generous one otherwise.
    kestro::kora::Temporizacao().leituraByte = std::chrono::milliseconds{silent ? 20 : 200};
    kora.SetAnswers([&](int n) -> std::optional<uint8_t> {
      if (silent) return std::nullopt;
      return n % 50 == 0 ? *c.last : other;
    });
    if (c.hangUpAt != 0) kora.HangUpAt(c.hangUpAt);
    EXPECT_EQ(Kestro_KORA_VerificaStatus(), c.result);
    EXPECT_EQ(kora.StatusRequests(), c.hangUpAt != 0 ? c.hangUpAt : 50);
    EXPECT_EQ(kora.Printed(), "");
    Kestro_KORA_FechaPorta();
  }
}

TEST_F(KoraSerialTest, PrintsAPlainText) {
  const struct {
    const char* enter;
    const char* espera;
    std::string tail;
  } cases[] = {{"1", "0", "abc\n"}, {"1", "1", "abc\x03\n"}, {"0", "0", "abc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("Enter ") + c.enter + ", Espera " + c.espera);
    FakeKora& kora = Kora(c.enter, c.espera);
    EXPECT_EQ(Kestro_KORA_ImprimirTexto("abc", 0), 1);
    EXPECT_EQ(Hex(Printed(kora, kReset.size() + c.tail.size())), Hex(kReset + c.tail));
    EXPECT_EQ(kora.StatusRequests(), 50);
    Kestro_KORA_FechaPorta();
  }
}

TEST_F(KoraSerialTest, PrintsWithAttributes) {
  const std::string esc = "\x1B";
  const struct {
    int bold, italic, underline, expanded, condensed, normal;
    std::string printed;
  } cases[] = {
      {1, 0, 0, 0, 0, 0, kReset + esc + "EX" + esc + "F\n"},
      // A lone underline-off goes first; expanded and condensed are not looked at.
      {0, 0, 0, 1, 1, 1, Bytes({0x1B, '-', 0}) + kReset + "\x14X" + esc + "F" + esc + "5\x14\n"},
      {1, 1, 1, 1, 1, 0,
       Bytes({0x1B, '-', 0}) + kReset + esc + "E" + esc + "4" + esc + "-\x01\x0E\x0FX" + esc + "F" +
           esc + "5\x14\x14\n"},
  };
  for (const auto& c : cases) {
    FakeKora& kora = Kora();
    EXPECT_EQ(Kestro_KORA_ImprimirTextoFormatado("X", c.bold, c.italic, c.underline, c.expanded,
                                                 c.condensed, c.normal),
              1);
    EXPECT_EQ(Hex(Printed(kora, c.printed.size())), Hex(c.printed));
    Kestro_KORA_FechaPorta();
  }
}

// With no time to wait nothing is printed, and the next print still ends the authentication.
TEST_F(KoraSerialTest, AuthenticationWithoutTimePrintsNothing) {
  FakeKora& kora = Kora();
  kora.SetStatus(0x14);  // with the sensor on: a document is in
  EXPECT_EQ(Kestro_KORA_Autenticar("1", "AUT", "0"), 0);
  EXPECT_EQ(Hex(Printed(kora, 4)), Hex("\x1BL\x1BM"));  // the sensor asked, nothing printed
  kora.ClearLog();
  kora.SetStatus(0x3C);  // off line: an authentication does not ask
  EXPECT_EQ(Kestro_KORA_ImprimirTexto("abc", 0), 1);
  EXPECT_EQ(Hex(Printed(kora, kReset.size() + 4)), Hex(kReset + "abc\r"));
  EXPECT_EQ(kora.StatusRequests(), 0);
  kora.ClearLog();
  kora.SetStatus(0x41);
  EXPECT_EQ(Kestro_KORA_ImprimirTexto("abc", 0), 1);
  EXPECT_EQ(Hex(Printed(kora, kReset.size() + 4)), Hex(kReset + "abc\n"));
}

TEST_F(KoraSerialTest, AuthenticationWaitsForTheDocument) {
  kestro::kora::Temporizacao().segundoDocumento = 2s;
  FakeKora& kora = Kora();
  // Three sensor readings without a document, then one with it.
  kora.SetAnswers([](int n) -> std::optional<uint8_t> { return n <= 150 ? 0x41 : 0x14; });
  EXPECT_EQ(Kestro_KORA_Autenticar("1", "AUT", "1"), 1);
  const std::string sensor = "\x1BL\x1BM";
  const std::string expected = sensor + sensor + sensor + sensor + "\x1BY" + kReset + "AUT\r";
  EXPECT_EQ(Hex(Printed(kora, expected.size())), Hex(expected));
  EXPECT_EQ(kora.StatusRequests(), 200);
}

TEST_F(KoraSerialTest, WriteGivesUpWhenCtsStaysOff) {
  FakeKora& kora = Kora();
  kora.SetCts(false);
  const auto start = Clock::now();
  EXPECT_EQ(Kestro_KORA_ImprimirTexto("abc", 0), 0);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, kestro::kora::Temporizacao().prazoCts);
  EXPECT_LT(took, 2s);
  EXPECT_EQ(kora.StatusRequests(), 50);  // the status poll does not wait for CTS
  EXPECT_EQ(Hex(Printed(kora, 2)), Hex("\x1B" "F"));  // stopped after the first send
  kora.SetCts(true);
  kora.ClearLog();
  EXPECT_EQ(Kestro_KORA_AcionaGaveta(), 1);
  EXPECT_EQ(Hex(Printed(kora, 2)), Hex("\x1Bp"));
}

}  // namespace
}  // namespace testkit
