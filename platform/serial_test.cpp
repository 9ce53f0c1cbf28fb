#include "platform/serial.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/store.h"
#include "testing/files.h"
#include "testing/pty.h"
#include "testing/scoped_env.h"
#include "testing/serial_peer.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(SerialPortNameTest, ParsesComNames) {
  const std::pair<const char*, int> cases[] = {
      {"COM1", 1},  {"com12", 12}, {"Com255", 255}, {"\\\\.\\COM10", 10}, {"COM0", 0},
      {"COM256", 0}, {"COM", 0},   {"COM1x", 0},    {"LPT1", 0},          {"", 0}};
  for (const auto& [name, number] : cases) EXPECT_EQ(SerialPort::PortNumber(name), number) << name;
}

TEST(SerialPortNameTest, MapsPortsToDevices) {
  testkit::ScopedEnv com3("KESTRO_COM3", "none");
  EXPECT_EQ(SerialPort::DevicePath(3), "");
  SerialPort port;
  EXPECT_FALSE(port.Open("COM3"));  // no such port: fails at once
  EXPECT_EQ(port.lastError(), ENOENT);
  setenv("KESTRO_COM3", "/dev/ttyUSB7", 1);
  EXPECT_EQ(SerialPort::DevicePath(3), "/dev/ttyUSB7");
  // The environment goes before the store's map, which goes before the built-in port.
  ASSERT_TRUE(Registry::Write(kSerialMapKey, "COM3", "/dev/ttyACM1"));
  EXPECT_EQ(SerialPort::DevicePath(3), "/dev/ttyUSB7");
  unsetenv("KESTRO_COM3");
  EXPECT_EQ(SerialPort::DevicePath(3), "/dev/ttyACM1");
  ASSERT_TRUE(Registry::Write(kSerialMapKey, "com3", "NONE"));
  EXPECT_EQ(SerialPort::DevicePath(3), "");
  ASSERT_TRUE(Registry::DeleteValue(kSerialMapKey, "COM3"));
  testkit::ScopedEnv noAdapters("KESTRO_SERIAL_ADAPTERS", "none");
  EXPECT_EQ(SerialPort::DevicePath(3), "/dev/ttyS2");
  EXPECT_EQ(SerialPort::DevicePath(0), "");
  EXPECT_FALSE(port.Open(0));
  EXPECT_FALSE(port.OpenDevice("/nonexistent/tty"));
  EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPortNameTest, AdaptersTakeThePortsLeftWithoutADevice) {
  if (std::filesystem::exists("/dev/ttyS12") || std::filesystem::exists("/dev/ttyS13"))
    GTEST_SKIP() << "this machine has a built-in COM13 or COM14";
  std::filesystem::create_directories("dev");
  for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0"}) testkit::WriteFile(std::string("dev/") + name, "");
  const std::string dev = std::filesystem::absolute("dev").string();
  testkit::ScopedEnv adapters("KESTRO_SERIAL_ADAPTERS", (dev + "/ttyUSB* " + dev + "/ttyACM*").c_str());
  EXPECT_EQ(SerialPort::Adapters(),
            (std::vector<std::string>{dev + "/ttyUSB2", dev + "/ttyUSB10", dev + "/ttyACM0"}));
  // COM1 to COM12 are named by the environment; COM13 and COM14 have no device of their own.
  testkit::ScopedEnv com13("KESTRO_COM13", nullptr);
  testkit::ScopedEnv com14("KESTRO_COM14", nullptr);
  EXPECT_EQ(SerialPort::DevicePath(13), dev + "/ttyUSB2");
  EXPECT_EQ(SerialPort::DevicePath(14), dev + "/ttyUSB10");
  // A port mapped in the store takes no adapter.
  ASSERT_TRUE(Registry::Write(kSerialMapKey, "COM13", "/dev/ttyS9"));
  EXPECT_EQ(SerialPort::DevicePath(14), dev + "/ttyUSB2");
}

class SerialPortTest : public testing::Test {
 protected:
  void SetUp() override {
    pty_ = std::make_unique<testkit::PseudoTerminal>();
    pty_->AttachAsPort(3);
    ASSERT_TRUE(port_.Open("COM3")) << port_.lastError();
    ASSERT_TRUE(port_.isPseudoTerminal());
  }
  std::unique_ptr<testkit::PseudoTerminal> pty_;
  SerialPort port_;
};

// Raw mode end to end: no echo, no CR/LF translation, no XON/XOFF, every byte value.
TEST_F(SerialPortTest, CarriesEveryByteBothWays) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  testkit::SerialPeer peer(*pty_);
  peer.Expect(all).Answer(all + "\r\n\x11\x13");
  peer.Start();
  ASSERT_EQ(port_.Write(all.data(), all.size()), 256);
  std::string got(262, '\0');
  port_.SetTimeouts({0ms, 2000ms});
  ASSERT_EQ(port_.Read(got.data(), 260), 260);
  EXPECT_EQ(got.substr(0, 260), all + "\r\n\x11\x13");
  EXPECT_TRUE(peer.Finish());
  EXPECT_EQ(peer.Received(), all);  // nothing echoed back
}

TEST_F(SerialPortTest, ReadFollowsTheWindowsTimeouts) {
  char buf[16];
  // Interval MAXDWORD with zero totals: at once, with what has come.
  port_.SetTimeouts({0ms, 0ms});
  auto start = Clock::now();
  EXPECT_EQ(port_.Read(buf, sizeof buf), 0);
  EXPECT_LT(Clock::now() - start, 50ms);
  ASSERT_TRUE(pty_->Write("12345"));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(port_.Read(buf, 2), 2);  // a full buffer ends the read
  EXPECT_EQ(port_.Read(buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "345");

  // Total only: nothing comes, so the read ends at the total.
  port_.SetTimeouts({0ms, 80ms});
  start = Clock::now();
  EXPECT_EQ(port_.Read(buf, sizeof buf), 0);
  EXPECT_GE(Clock::now() - start, 80ms);

  // Interval: a gap after the first bytes ends the read; the rest waits for the next one.
  testkit::SerialPeer peer(*pty_);
  peer.Answer("AB").Delay(200ms).Answer("CD");
  port_.SetTimeouts({40ms, kInfinite});
  peer.Start();
  ASSERT_EQ(port_.Read(buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "AB");
  ASSERT_EQ(port_.Read(buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "CD");
  EXPECT_TRUE(peer.Finish());

  // MAXDWORD/MAXDWORD/C: waits for the first bytes, returns as soon as they come.
  testkit::SerialPeer late(*pty_);
  late.Delay(30ms).Answer("XY");
  port_.SetTimeouts({0ms, 2000ms, true});
  late.Start();
  start = Clock::now();
  ASSERT_EQ(port_.Read(buf, sizeof buf), 2);
  EXPECT_LT(Clock::now() - start, 1000ms);
  EXPECT_TRUE(late.Finish());
}

TEST_F(SerialPortTest, ReadForIsBoundedAndCancellable) {
  char buf[8];
  auto start = Clock::now();
  EXPECT_EQ(port_.ReadFor(buf, sizeof buf, 50ms), 0);
  EXPECT_GE(Clock::now() - start, 50ms);

  CancelToken token;
  long result = 99;
  std::thread reader([&] { result = port_.ReadFor(buf, sizeof buf, 10000ms, &token); });
  std::this_thread::sleep_for(30ms);
  start = Clock::now();
  token.Cancel();
  reader.join();
  EXPECT_EQ(result, 0);
  EXPECT_LT(Clock::now() - start, 1000ms);

  // With no interval it returns with the first burst.
  ASSERT_TRUE(pty_->Write("burst"));
  EXPECT_EQ(port_.ReadFor(buf, sizeof buf, 2000ms), 5);
}

TEST_F(SerialPortTest, PeerHangUpEndsAWaitingRead) {
  char buf[8];
  std::thread closer([&] {
    std::this_thread::sleep_for(30ms);
    pty_.reset();
  });
  const auto start = Clock::now();
  EXPECT_EQ(port_.ReadFor(buf, sizeof buf, 5000ms), -1);
  EXPECT_LT(Clock::now() - start, 2000ms);
  closer.join();
}

TEST_F(SerialPortTest, BytesWaitingAndPurge) {
  ASSERT_TRUE(pty_->Write("abcde"));
  for (int i = 0; i < 100 && port_.BytesWaiting() < 5; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(port_.BytesWaiting(), 5);
  EXPECT_TRUE(port_.Purge(true, false));
  EXPECT_EQ(port_.BytesWaiting(), 0);
  char buf[8];
  port_.SetTimeouts({0ms, 0ms});
  EXPECT_EQ(port_.Read(buf, sizeof buf), 0);
}

TEST_F(SerialPortTest, ModemLinesThroughTheLinesFile) {
  EXPECT_TRUE(pty_->Rts());  // Open applied the default settings: RTS and DTR on
  EXPECT_TRUE(pty_->Dtr());
  EXPECT_TRUE(port_.SetRts(false));
  EXPECT_FALSE(pty_->Rts());
  EXPECT_TRUE(pty_->Dtr());
  auto lines = port_.GetModemLines();
  EXPECT_TRUE(lines.cts && lines.dsr);
  pty_->SetCts(false);
  lines = port_.GetModemLines();
  EXPECT_FALSE(lines.cts);
  EXPECT_TRUE(lines.dsr);
  pty_->SetDsr(false);
  EXPECT_FALSE(port_.GetModemLines().dsr);
  port_.Close();
  EXPECT_FALSE(pty_->Dtr());  // closing drops the lines, as a real port does
  EXPECT_FALSE(port_.SetRts(true));
  EXPECT_FALSE(port_.ReadModemLines(lines));
}

TEST_F(SerialPortTest, PseudoTerminalWithoutLinesFileLooksConnected) {
  port_.Close();
  unsetenv("KESTRO_COM3_LINES");
  pty_->SetCts(false);  // the file is not used without the variable
  ASSERT_TRUE(port_.Open(3));
  const auto lines = port_.GetModemLines();
  EXPECT_TRUE(lines.cts && lines.dsr);
  EXPECT_TRUE(port_.SetDtr(false));
}

TEST_F(SerialPortTest, OpenIsExclusiveUntilClosed) {
  SerialPort second;
  EXPECT_FALSE(second.Open(3));
  EXPECT_EQ(second.lastError(), EBUSY);
  port_.Close();
  EXPECT_TRUE(second.Open(3)) << second.lastError();
}

TEST_F(SerialPortTest, ConfigureSetsLineAndRefusesWhatTermiosCannot) {
  const LineSettings bad[] = {{12345, 8, 'N', 1}, {9600, 9, 'N', 1}, {9600, 8, 'X', 1}, {9600, 8, 'N', 3}};
  for (const LineSettings& s : bad) EXPECT_FALSE(port_.Configure(s)) << s.baud;
  ASSERT_TRUE(port_.Configure({115200, 7, 'E', 2}));
  termios tio{};
  ASSERT_EQ(tcgetattr(pty_->slaveFd(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), speed_t{B115200});
  // A pseudo-terminal forces 8 bits without parity; speed and stop bits it keeps.
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
  EXPECT_FALSE(tio.c_cflag & CRTSCTS);
  EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
  EXPECT_FALSE(tio.c_iflag & (IXON | ICRNL));
  EXPECT_EQ(port_.settings().baud, 115200u);
}

}  // namespace
}  // namespace platform
