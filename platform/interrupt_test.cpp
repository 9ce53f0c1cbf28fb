#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/whole_file.h"
#include "platform/work_lock.h"
#include "testing/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A process stopped by a signal in the middle of its outputs: it ends with the code given and
// its words, leaves no hidden file, keeps the earlier outputs and lets the work folder go.
TEST(InterruptTest, ASignalEndsTheRunCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::create_directories("out");
  fs::create_directories("temp");
  testkit::WriteFile("out/CTP.txt", "earlier");
  for (const int sinal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sinal);
    const auto interrompido = [sinal] {
      // A background job of a shell without job control starts with SIGINT ignored, and an
      // ignored signal stays ignored by design: the signal must reach this child.
      ::signal(sinal, SIG_DFL);
      EndOnInterrupt(
          [](int s) {
            const std::string linha = std::string("Processo interrompido (SIG") + sigabbrev_np(s) + ")\n";
            (void)!::write(STDERR_FILENO, linha.data(), linha.size());
          },
          3);
      WorkFolderLock lock;
      WholeFile unnamed, named, parked;
      if (!lock.TryLock("temp") || !unnamed.Open("out/CTP.txt") || !unnamed.Write("half") ||
          !named.OpenNamed("out/EMF.txt") || !named.Write("half") || !parked.Open("out/QZ.1") || !parked.Park())
        _exit(1);
      ::raise(sinal);
      for (;;) ::pause();
    };
    EXPECT_EXIT(interrompido(), testing::ExitedWithCode(3),
                std::string("Processo interrompido \\(SIG") + sigabbrev_np(sinal) + "\\)");
    int n = 0;
    for (const auto& e : fs::directory_iterator("out")) {
      EXPECT_EQ(e.path().filename(), "CTP.txt");
      ++n;
    }
    EXPECT_EQ(n, 1);
    EXPECT_EQ(testkit::ReadFile("out/CTP.txt"), "earlier");
    WorkFolderLock again;
    EXPECT_TRUE(again.TryLock("temp"));
  }
}

}  // namespace
}  // namespace platform
