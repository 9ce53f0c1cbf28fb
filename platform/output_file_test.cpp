#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "platform/mapped_file.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "testing/files.h"
#include "testing/other_user.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(OutputFileTest, AppendKeepsTruncateEmptiesAndFailuresShow) {
  testkit::WriteFile("out.txt", "old ");
  OutputFile f;
  ASSERT_TRUE(f.Open("OUT.TXT", OutputFile::Mode::Append));  // a system name: any case
  ASSERT_TRUE(f.Write("line\r\n", 6));
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(testkit::ReadFile("out.txt"), "old line\r\n");

  ASSERT_TRUE(f.Open(".\\out.txt", OutputFile::Mode::Truncate));
  ASSERT_TRUE(f.Write("new", 3));
  f.Close();
  EXPECT_EQ(testkit::ReadFile("out.txt"), "new");

  // A write that does not fit (a full disk) fails rather than losing bytes silently.
  ASSERT_TRUE(f.Open("out.txt", OutputFile::Mode::Append));
  EXPECT_EQ(testkit::WithFileSizeLimit(8, [&] { return f.Write("0123456789", 10) ? 1 : 0; }), 0);
  f.Close();
  EXPECT_FALSE(f.Write("x", 1));
  EXPECT_FALSE(f.Open("no-such-folder\\out.txt", OutputFile::Mode::Append));
  EXPECT_FALSE(f.IsOpen());
}

// Every way the platform adds to a file or changes one in place refuses what another user
// could have placed at the name: a symbolic link, a hard link to a file of elsewhere, a FIFO
// (which would hold the open), a file of theirs open to all (made first in a folder others may
// write). The file behind it keeps its bytes, and nothing waits.
TEST(OutputFileTest, NoAppendWritesThroughALinkOrWaitsOnAFifo) {
  testkit::WriteFile("outside.txt", "keep me");
  testkit::WriteFile("piece.txt", "piece");
  fs::create_directory("temp");
  struct Appender {
    const char* name;
    std::function<bool()> append;
  };
  const Appender appenders[] = {
      {"OutputFile", [] {
         OutputFile f;
         return f.Open(".\\TEMP\\work", OutputFile::Mode::Append) && f.Write("x", 1) && f.Close();
       }},
      {"AppendWorkStream", [] {
         std::FILE* f = AppendWorkStream("temp/work");
         return f != nullptr && std::fputs("x", f) >= 0 && std::fclose(f) == 0;
       }},
      {"AppendFileTo", [] { return AppendFileTo("piece.txt", "temp/work"); }},
      {"MappedFile", [] {
         MappedFile f;
         return f.Create("temp/work", 16) && f.Close();
       }},
      {"OpenKeptFile", [] {
         const int fd = OpenKeptFile("temp/work", O_RDWR | O_CREAT);
         return fd >= 0 && ::write(fd, "x", 1) == 1 && ::close(fd) == 0;
       }},
  };
  const struct {
    const char* kind;
    int error;
    std::function<void()> plant;
  } plants[] = {
      {"symbolic link", ELOOP, [] { fs::create_symlink(fs::absolute("outside.txt"), "temp/work"); }},
      {"dangling link", ELOOP, [] { fs::create_symlink(fs::absolute("made-by-it.txt"), "temp/work"); }},
      {"hard link", EMLINK, [] { fs::create_hard_link("outside.txt", "temp/work"); }},
      {"fifo", 0, [] { ASSERT_EQ(::mkfifo("temp/work", 0666), 0); }},  // ENXIO or EINVAL
      {"file of another user", EPERM, [] {
         testkit::WriteFile("temp/work", "theirs");
         ASSERT_EQ(::chmod("temp/work", 0666), 0);
         ASSERT_EQ(::chown("temp/work", testkit::kOtherUser, testkit::kOtherUser), 0);
       }},
  };
  for (const auto& p : plants) {
    if (p.error == EPERM && !testkit::CanActAsOtherUser()) continue;  // a file of another user needs root
    for (const auto& a : appenders) {
      SCOPED_TRACE(std::string(a.name) + " over a " + p.kind);
      fs::remove("temp/work");
      p.plant();
      errno = 0;
      EXPECT_FALSE(a.append());
      if (p.error != 0) EXPECT_EQ(errno, p.error);
      else EXPECT_NE(errno, 0);
      EXPECT_EQ(testkit::ReadFile("outside.txt"), "keep me");
      EXPECT_FALSE(fs::exists("made-by-it.txt"));
      if (p.error == EPERM) {
        EXPECT_EQ(testkit::ReadFile("temp/work"), "theirs");
      }
    }
  }
  // The file that is only this name's is written as before.
  fs::remove("temp/work");
  for (const auto& a : appenders) EXPECT_TRUE(a.append()) << a.name;
}

}  // namespace
}  // namespace platform
