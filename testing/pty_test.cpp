#include "testing/pty.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/serial.h"

namespace testkit {
namespace {

using namespace std::chrono_literals;

// What the system opens as COM7 is this terminal: a byte written there comes out at it.
void ExpectPortIs(PseudoTerminal& terminal) {
  platform::SerialPort port;
  ASSERT_TRUE(port.Open(7));
  ASSERT_EQ(port.Write("K", 1), 1);
  EXPECT_EQ(terminal.Read(1, 5000ms), "K");
  EXPECT_STREQ(std::getenv("KESTRO_COM7_LINES"), terminal.linesPath().c_str());
}

// Two terminals on one port end in either order (a fixture's list ends first to last): the
// port is the one still alive, then no device as before them, never a terminal that ended,
// whose name the system gives to the next terminal made, in any process.
TEST(PseudoTerminalPort, AnEndedTerminalIsNeverLeftAsThePort) {
  for (const bool firstEndsFirst : {true, false}) {
    SCOPED_TRACE(firstEndsFirst ? "first made ends first" : "last made ends first");
    auto first = std::make_unique<PseudoTerminal>();
    auto second = std::make_unique<PseudoTerminal>();
    first->AttachAsPort(7);
    second->AttachAsPort(7);
    ExpectPortIs(*second);
    (firstEndsFirst ? first : second).reset();
    ExpectPortIs(firstEndsFirst ? *second : *first);
    (firstEndsFirst ? second : first).reset();
    platform::SerialPort port;
    EXPECT_FALSE(port.Open(7));
    EXPECT_STREQ(std::getenv("KESTRO_COM7"), "none");
    EXPECT_STREQ(std::getenv("KESTRO_COM7_LINES"), nullptr);
  }
}

}  // namespace
}  // namespace testkit
