/*
 * Drives SerialPeer through a real serial port opened on the pseudo-terminal, writing requests
 * with platform::SerialPort and reading the scripted answers back. The first test runs a whole
 * script and checks the answers, modem lines, byte log and step count. The second shows that a
 * mismatch, a timeout and a step that never returns each end within a bound as a reported failure,
 * not a hang.
 */
#include "testing/serial_peer.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/serial.h"

namespace testkit {
namespace {

using namespace std::chrono_literals;

class SerialPeerTest : public testing::Test {
 protected:
  void SetUp() override {
    pty_.AttachAsPort(5);
    ASSERT_TRUE(port_.Open("COM5"));
    port_.SetTimeouts({0ms, 1000ms, true});
  }
  // Stops at size bytes or at the first read returning zero or less, so a late or missing answer
  // yields a shorter string instead of blocking.
  std::string ReadAnswer(size_t size) {
    std::string out(size, '\0');
    size_t got = 0;
    while (got < size) {
      const long n = port_.Read(out.data() + got, size - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    return out.substr(0, got);
  }
  PseudoTerminal pty_;
  platform::SerialPort port_;
};

TEST_F(SerialPeerTest, RunsAScriptAndLogsEveryByte) {
  SerialPeer peer(pty_);
  peer.Expect("\x1b\x30")
      .AnswerCorrupted(":ABC\r", 2, 0x01)
      .Lines(false, true)
      .Call([](SerialPeer::Link& link) {
        const std::string request = link.ReadUntil('\r', 64, 1000ms);
        link.Write("echo " + request);
      })
      .Silence(30ms);
  peer.Start();
  ASSERT_EQ(port_.Write("\x1b\x30", 2), 2);
  // 'B' (0x42) xor 0x01 is 'C' (0x43).
  EXPECT_EQ(ReadAnswer(5), ":ACC\r");  // byte 2 flipped
  ASSERT_EQ(port_.Write("ping\r", 5), 5);
  EXPECT_EQ(ReadAnswer(10), "echo ping\r");
  ASSERT_TRUE(peer.WaitDone(2000ms));
  EXPECT_FALSE(port_.GetModemLines().cts);
  EXPECT_TRUE(port_.GetModemLines().dsr);
  ASSERT_EQ(port_.Write("late", 4), 4);  // after the script: still logged
  // Polls up to 100 times 5 ms until the log holds all 11 bytes: 2 of the escape, 5 of "ping\r"
  // and 4 of "late".
  for (int i = 0; i < 100 && peer.Received().size() < 11; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(peer.Finish());
  EXPECT_EQ(peer.Received(), "\x1b\x30ping\rlate");
  // Expect, AnswerCorrupted, Lines, Call and Silence.
  EXPECT_EQ(peer.StepsDone(), 5u);
}

TEST_F(SerialPeerTest, MismatchAndSilenceBecomeFailuresNotHangs) {
  SerialPeer wrong(pty_);
  wrong.Expect("AB", 1000ms).Answer("never sent");
  wrong.Start();
  ASSERT_EQ(port_.Write("AX", 2), 2);
  ASSERT_TRUE(wrong.WaitDone(2000ms));
  // 'X' is 0x58 where 'B', 0x42, was expected; the failed step is not counted.
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(wrong.Finish()), "step 1 (expect 41 42): byte 1 is 58, expected 42");
  EXPECT_EQ(wrong.StepsDone(), 0u);
  char c;
  port_.SetTimeouts({0ms, 50ms});
  EXPECT_EQ(port_.Read(&c, 1), 0);  // the script stopped: no answer

  SerialPeer silent(pty_);
  silent.Expect("ABC", 60ms);
  silent.Start();
  // Only one of three bytes comes, so the 60 ms bound passes.
  ASSERT_EQ(port_.Write("A", 1), 1);
  ASSERT_TRUE(silent.WaitDone(2000ms));
  ASSERT_EQ(silent.Failures().size(), 1u);
  EXPECT_NE(silent.Failures()[0].find("timed out after 1 of 3 bytes"), std::string::npos)
      << silent.Failures()[0];
  silent.Stop();

  // A step that never ends is reported by Finish's bound.
  SerialPeer stuck(pty_);
  stuck.Call([](SerialPeer::Link& link) {
    while (!link.stopping()) link.Read(1, 10ms);
  });
  stuck.Start();
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(stuck.Finish(50ms)), "did not finish within 50 ms");
}

}  // namespace
}  // namespace testkit
