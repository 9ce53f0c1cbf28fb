/*
 * Tests cover three things: the LPT name parser, the lookup order of the two parallel device maps
 * (environment, then store, then the built-in /dev/lp and /dev/parport numbering), and device
 * opening. For opening, only a claimed ppdev device yields a port object, while the line-printer
 * file opens only when it already exists, takes writes by appending, and reports a failed open or
 * write through lastError. The tests work with relative file names in the current directory.
 */
#include "platform/parallel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "platform/store.h"
#include "testing/files.h"
#include "testing/scoped_env.h"

namespace platform {
namespace {

TEST(ParallelPortMapTest, NamesAndDevices) {
  // "LPT" alone is shorter than four characters, "LPT1:" leaves a character that from_chars does
  // not consume, and "LPT0" and "LPT256" fall outside 1 to 255, so each gives 0.
  const std::pair<const char*, int> names[] = {{"LPT1", 1}, {"lpt2", 2},  {"LPT12", 12},
                                               {"LPT0", 0}, {"LPT", 0},   {"LPTX", 0},
                                               {"COM1", 0}, {"LPT1:", 0}, {"LPT256", 0}};
  for (const auto& [name, n] : names) EXPECT_EQ(LptNumber(name), n) << name;

  // With both variables unset and no store entry for port 2, each lookup falls to the default
  // device n - 1: port 2 gives /dev/lp1 and /dev/parport1.
  testkit::ScopedEnv lp("KESTRO_LPT2", nullptr), pp("KESTRO_PARPORT2", nullptr);
  EXPECT_EQ(LinePrinterPath(2), "/dev/lp1");
  EXPECT_EQ(ParallelPortPath(2), "/dev/parport1");
  lp.Set("/tmp/printer.out");
  // "none" is matched without regard to case and turns into an empty path, meaning that port has
  // no such device.
  pp.Set("none");
  EXPECT_EQ(LinePrinterPath(2), "/tmp/printer.out");
  EXPECT_EQ(ParallelPortPath(2), "");
  // Numbers outside 1 to 255 give an empty path before the environment or the store is read.
  EXPECT_EQ(LinePrinterPath(0), "");
  EXPECT_EQ(ParallelPortPath(256), "");

  // The store's map when the environment names nothing; the environment wins.
  lp.Set(nullptr);
  pp.Set(nullptr);
  // Store names are compared with strcasecmp, so the entry written as "lpt2" answers the lookup of
  // "LPT2", and "NONE" still means no device.
  ASSERT_TRUE(Registry::Write(kParallelMapKey, "lpt2", "/dev/usb/lp0"));
  ASSERT_TRUE(Registry::Write(kParallelMapKey, "PARPORT2", "NONE"));
  EXPECT_EQ(LinePrinterPath(2), "/dev/usb/lp0");
  EXPECT_EQ(ParallelPortPath(2), "");
  // Port 1 has no entry in either place, so it keeps the default /dev/lp0.
  EXPECT_EQ(LinePrinterPath(1), "/dev/lp0");
  // The environment is read before the store, so this value hides the store's "NONE".
  pp.Set("/dev/parport5");
  EXPECT_EQ(ParallelPortPath(2), "/dev/parport5");
}

// A plain file is no ppdev port: the claim fails and nothing is handed out.
TEST(ParallelPortMapTest, OnlyAPpdevDeviceOpens) {
  std::ofstream("plain.bin") << "x";
  int error = 0;
  EXPECT_EQ(OpenParallelPort("plain.bin", &error), nullptr);
  // The plain file opens, but the PPCLAIM ioctl on it fails, and its errno is what the call
  // reports.
  EXPECT_EQ(error, ENOTTY);
  EXPECT_EQ(OpenParallelPort("missing.bin", &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  // An empty path is refused with ENOENT before any open is tried.
  EXPECT_EQ(OpenParallelPort("", &error), nullptr);
}

TEST(LinePrinterTest, OpensExistingOnlyAndAppends) {
  LinePrinter lp;
  EXPECT_FALSE(lp.Open("absent.out"));  // never created
  EXPECT_EQ(lp.lastError(), ENOENT);
  EXPECT_FALSE(std::ifstream("absent.out").good());

  std::ofstream("job.out", std::ios::binary) << "A";
  ASSERT_TRUE(lp.Open("job.out"));
  EXPECT_TRUE(lp.Write("BC\0D", 4, Millis{100}));
  lp.Close();
  EXPECT_FALSE(lp.IsOpen());
  EXPECT_EQ(testkit::ReadFile("job.out"), std::string("ABC\0D", 5));
  EXPECT_FALSE(lp.Write("E", 1, Millis{100}));
}

TEST(LinePrinterTest, AFailedWriteIsReported) {
  LinePrinter lp;
  ASSERT_TRUE(lp.Open("/dev/full"));
  EXPECT_FALSE(lp.Write("abc", 3, Millis{100}));
  EXPECT_EQ(lp.lastError(), ENOSPC);
}

}  // namespace
}  // namespace platform
