// The PT8800 link through a fake terminal on a pseudo-terminal: the port and its lines, the
// frames on the wire, the acknowledgement with its tries, the bounded waits, the cancel and
// the checks on received frames.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "commands/pt8800/pt8800_fixture.h"
#include "commands/pt8800/pt8800_link.h"
#include "testing/fake_pt8800.h"

namespace testkit {
namespace {

namespace pt = kestro::pt8800;
using Clock = std::chrono::steady_clock;

class Pt8800LinkTest : public Pt8800Fixture {
 protected:
  // The port open on the fake terminal and the running flag set, as inside a transfer.
  void Connect() {
    ASSERT_EQ(pt::AbrirSerial('1'), 1);
    pt::IniciaExecucao();
  }
};

std::tm MarchFifth() {
  std::tm t{};
  t.tm_mday = 5;
  t.tm_mon = 2;
  t.tm_year = 107;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  return t;
}

TEST_F(Pt8800LinkTest, OpensByDigitAt19200WithTheLinesUp) {
  FakePt8800 fake;
  const struct {
    char porta;
    int result;
  } cases[] = {{'1', 1}, {1, 1}, {'0', -2}, {'A', -2}, {'\0', -2}, {'5', -5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("port character ") + std::to_string(c.porta));
    EXPECT_EQ(pt::AbrirSerial(c.porta), c.result);
    EXPECT_EQ(pt::PortaAberta(), c.result == 1);
    if (c.result == 1) {
      termios tio{};
      ASSERT_EQ(tcgetattr(fake.pty().slaveFd(), &tio), 0);
      EXPECT_EQ(cfgetospeed(&tio), B19200);
      EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
      EXPECT_TRUE(fake.pty().Rts());
      EXPECT_TRUE(fake.pty().Dtr());
    }
    EXPECT_TRUE(pt::FecharSerial());
    EXPECT_FALSE(fake.pty().Rts());
    EXPECT_FALSE(fake.pty().Dtr());
  }
  // The Porta value names one digit: "COM12" is no way to COM1.
  EXPECT_TRUE(pt::ConectaTerminal("COM1"));
  EXPECT_FALSE(pt::ConectaTerminal("COM12"));
  EXPECT_FALSE(pt::PortaAberta());
}

TEST_F(Pt8800LinkTest, FramesOnTheWire) {
  FakePt8800 fake;
  pt::DefineRelogio(MarchFifth);
  fake.ExpectFrame(FakePt8800::kEnd).ExpectFrame(FakePt8800::kAskData, 3);
  fake.ExpectFrame(FakePt8800::kConnection).Reply(FakePt8800::kAck);
  fake.Start();
  Connect();
  EXPECT_EQ(pt::EnviaEnd(), 1);
  EXPECT_EQ(pt::EnviaAskDataFinal(3), 1);
  EXPECT_EQ(pt::EnviaConnection(), 1);
  ASSERT_TRUE(fake.Finish());
  const auto frames = fake.Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(Hex(frames[0].bytes), "02 01 00 01 00 FF FD");
  EXPECT_EQ(Hex(frames[1].bytes), "02 01 00 03 00 07 04 03 00");
  EXPECT_EQ(frames[2].bytes.size(), 21u);
  EXPECT_EQ(frames[2].payload, "\x02" "05032007140709");
}

TEST_F(Pt8800LinkTest, HeaderAndDataFramesCarryTheirFields) {
  FakePt8800 fake;
  fake.ExpectFrame(FakePt8800::kHeader).Reply(FakePt8800::kAck);
  fake.ExpectFrame(FakePt8800::kData, 7).Reply(FakePt8800::kAck).Silence(100ms);
  fake.Start();
  Connect();
  EXPECT_EQ(pt::EnviaHeader(276, 92, 3), 1);
  EXPECT_EQ(pt::EnviaData("abc\r\n", 7, 20), 1);  // a frame longer than its data: zeros
  ASSERT_TRUE(fake.Finish());
  const auto frames = fake.Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(Hex(frames[0].payload),
            "03 14 01 00 00 5C 00 03 00 " + Hex("000101011998") + " 00");
  EXPECT_EQ(frames[1].data, "abc\r\n");
  EXPECT_EQ(Hex(fake.Received().substr(fake.Received().size() - 20)),
            Hex(frames[1].bytes + std::string(4, '\0')));
}

// A frame is tried three times; only the ACK byte takes it.
TEST_F(Pt8800LinkTest, AcknowledgementTakesThreeTries) {
  constexpr uint8_t kNak = FakePt8800::kNak;
  constexpr uint8_t kAck = FakePt8800::kAck;
  constexpr int kSilence = -1;
  const struct {
    const char* name;
    std::vector<int> answers;
    int result;
  } cases[] = {
      {"NAK three times", {kNak, kNak, kNak}, 0},
      {"ACK at the third try", {kNak, kNak, kAck}, 1},
      {"silence, then ACK", {kSilence, kAck}, 1},
      {"another byte, silence, NAK", {'x', kSilence, kNak}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePt8800 fake;
    for (int answer : c.answers) {
      fake.ExpectFrame(FakePt8800::kAskData, 9);
      if (answer == kSilence) fake.Wait(450ms);  // past the ACK wait
      else fake.Reply(static_cast<uint8_t>(answer));
    }
    fake.Silence(100ms);  // no further try comes
    fake.Start();
    Connect();
    EXPECT_EQ(pt::EnviaAskData(9), c.result);
    ASSERT_TRUE(fake.Finish());
    EXPECT_EQ(fake.Frames().size(), c.answers.size()) << "frames sent";
    EXPECT_EQ(fake.Received().size(), 9 * c.answers.size()) << Hex(fake.Received());
    pt::FecharSerial();
  }
}

TEST_F(Pt8800LinkTest, CancelEndsTheWaitForCtsBeforeASendAtOnce) {
  FakePt8800 fake;
  fake.pty().SetCts(false);
  Connect();
  pt::Temporizacao().ctsEnvio = 10s;
  const auto start = Clock::now();
  auto send = std::async(std::launch::async, [] { return pt::Transmite(pt::MontaQuadro("\xFD")); });
  std::this_thread::sleep_for(50ms);
  pt::InterrompeExecucao();
  ASSERT_EQ(send.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(send.get(), 0);
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(fake.Received(), "");
}

// Every wait of the link is bounded, also where the terminal never answers.
TEST_F(Pt8800LinkTest, WaitsAreBounded) {
  FakePt8800 fake;
  fake.Start();
  Connect();
  std::string area;
  // CTS on, nothing comes.
  auto start = Clock::now();
  EXPECT_EQ(pt::Recebe(9, 200ms, area), -28);
  EXPECT_GE(Clock::now() - start, 200ms);
  // A frame cut short: the gap after its last byte ends it.
  ASSERT_TRUE(fake.pty().Write(std::string("\x02\x01\x00", 3)));
  start = Clock::now();
  EXPECT_EQ(pt::Recebe(9, 2s, area), -28);
  EXPECT_LT(Clock::now() - start, 1s);
  // CTS held off: no send, no receive.
  fake.pty().SetCts(false);
  EXPECT_EQ(pt::Transmite("x"), 0);
  EXPECT_EQ(pt::Recebe(1, 100ms, area), -28);
  fake.Finish();
  EXPECT_EQ(fake.Received(), "");
}

TEST_F(Pt8800LinkTest, ReceivedFramesAreChecked) {
  const std::string askData = Pt8800Frame(Bytes({0x04, 0x02, 0x00}));
  const std::string data = Pt8800Frame(Bytes({0x05, 0x00, 0x00, 0x03, 0x00}) + "abc");
  auto with = [](std::string frame, std::size_t at, char value) {
    frame[at] = value;
    return frame;
  };
  auto flipped = [](std::string frame, std::size_t at) {
    frame[at] = static_cast<char>(frame[at] ^ 0x40);
    return frame;
  };
  const struct {
    const char* name;
    std::string frame;
    pt::Mensagem kind;
    bool good;
  } cases[] = {
      {"ASKDATA", askData, pt::Mensagem::AskData, true},
      {"DATA", data, pt::Mensagem::Data, true},
      {"check byte", flipped(data, 5), pt::Mensagem::Data, false},
      {"data byte", flipped(data, 12), pt::Mensagem::Data, false},
      {"first start byte", with(askData, 0, 0x03), pt::Mensagem::AskData, false},
      {"third start byte", with(askData, 2, 0x01), pt::Mensagem::AskData, false},
      {"kind", Pt8800Frame(Bytes({0x05, 0x02, 0x00})), pt::Mensagem::AskData, false},
      {"length", Pt8800Frame(Bytes({0x04, 0x02, 0x00, 0x00})), pt::Mensagem::AskData, false},
      {"data length past the frame",
       Pt8800Frame(Bytes({0x05, 0x00, 0x00, 0x04, 0x00}) + "abc"), pt::Mensagem::Data, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pt::LeQuadro(c.frame, c.kind).has_value(), c.good);
  }

  // Through the port: a corrupt DATA check byte fails the step.
  FakePt8800 fake;
  fake.SendRaw(flipped(data, 5)).SendRaw(data);
  fake.Start();
  Connect();
  std::string received;
  EXPECT_EQ(pt::RecebeData(data.size(), 0, received), 0);
  EXPECT_EQ(pt::RecebeData(data.size(), 0, received), 1);
  EXPECT_EQ(received, "abc");
  ASSERT_TRUE(fake.Finish());
}

// The terminal's segment length must leave its DATA frame within the 256-byte receive area.
TEST_F(Pt8800LinkTest, HeaderSegmentMustFitTheReceiveArea) {
  for (const uint16_t length : {245, 246, 4000}) {
    SCOPED_TRACE(length);
    FakePt8800 fake;
    fake.SendHeader(length, 2);
    fake.Start();
    Connect();
    pt::Header header;
    EXPECT_EQ(pt::RecebeHeader(header), length <= 245 ? 1 : 0);
    if (length <= 245) {
      EXPECT_EQ(header.tamanhoSegmento, length);
      EXPECT_EQ(header.segmentos, 2);
    }
    ASSERT_TRUE(fake.Finish());
    pt::FecharSerial();
  }
}

}  // namespace
}  // namespace testkit
