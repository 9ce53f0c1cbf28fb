#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "platform/output_file.h"
#include "platform/paths.h"
#include "testing/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

int EntriesIn(const fs::path& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(WholeFileTest, FinalNameIsTheOldFileUntilCommitThenTheWholeNewOne) {
  fs::create_directory("out");
  testkit::WriteFile("out/Ato.txt", "old");
  WholeFile f;
  ASSERT_TRUE(f.Open(".\\OUT\\Ato.txt"));  // a system name: any case
  ASSERT_TRUE(f.Write("new line\r\n"));
  EXPECT_EQ(testkit::ReadFile("out/Ato.txt"), "old");
  EXPECT_TRUE(fs::equivalent(fs::path(f.tempPath()).parent_path(), "out"));
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(testkit::ReadFile("out/Ato.txt"), "new line\r\n");
  EXPECT_EQ(EntriesIn("out"), 1);

  // Abandoned (explicitly or by going out of scope): the old file stays, no temporary left.
  {
    WholeFile g;
    ASSERT_TRUE(g.Open("out/Ato.txt"));
    ASSERT_TRUE(g.Write("half"));
  }
  EXPECT_EQ(testkit::ReadFile("out/Ato.txt"), "new line\r\n");
  EXPECT_EQ(EntriesIn("out"), 1);
}

TEST(WholeFileTest, FullDiskKeepsTheEarlierFileAndTheCause) {
  testkit::WriteFile("big.bin", std::string(4096, 'x'));
  testkit::WriteFile("copy.bin", "earlier good copy");
  int error = 0;
  EXPECT_EQ(testkit::WithFileSizeLimit(1000, [&] { return CopyFileWhole("big.bin", "copy.bin", &error) ? 1 : 0; }), 0);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(testkit::ReadFile("copy.bin"), "earlier good copy");
  EXPECT_EQ(EntriesIn("."), 2);

  ASSERT_TRUE(CopyFileWhole("big.bin", "copy.bin", &error));
  EXPECT_EQ(testkit::ReadFile("copy.bin"), std::string(4096, 'x'));
  EXPECT_FALSE(CopyFileWhole("missing.bin", "copy.bin", &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(CopyFileWhole("big.bin", "no-such-folder/copy.bin", &error));
  EXPECT_EQ(error, ENOENT);
}

TEST(WholeFileTest, WorkFileReplacesALinkNeverItsTarget) {
  testkit::WriteFile("outside.txt", "keep me");
  fs::create_directory("temp");
  fs::create_symlink(fs::absolute("outside.txt"), "temp/MF.bin");
  const int fd = CreateWorkFile(".\\temp\\MF.bin", O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "image", 5), 5);
  ::close(fd);
  EXPECT_EQ(testkit::ReadFile("outside.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink("temp/MF.bin"));
  EXPECT_EQ(testkit::ReadFile("temp/MF.bin"), "image");

  // A link at the final name of a whole file is replaced too, its target untouched.
  fs::create_symlink(fs::absolute("outside.txt"), "temp/Ato.txt");
  ASSERT_TRUE(CopyFileWhole("temp/MF.bin", "temp/Ato.txt"));
  EXPECT_EQ(testkit::ReadFile("outside.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink("temp/Ato.txt"));
}

// Every way the platform creates a work file replaces a link placed at the name; the ways
// that append refuse it. The link's target is never touched.
TEST(WholeFileTest, NoWorkFileCreatorFollowsALink) {
  testkit::WriteFile("outside.txt", "keep me");
  testkit::WriteFile("image.bin", "image");
  fs::create_directory("temp");
  const auto plant = [] {
    fs::remove("temp/work");
    fs::create_symlink(fs::absolute("outside.txt"), "temp/work");
  };
  struct Creator {
    const char* name;
    std::function<bool()> create;
  };
  const Creator creators[] = {
      {"CreateWorkStream", [] {
         std::FILE* f = CreateWorkStream(".\\temp\\work", "w+b");
         return f != nullptr && std::fputs("image", f) >= 0 && std::fclose(f) == 0;
       }},
      {"CopyToWorkFile", [] { return CopyToWorkFile("image.bin", ".\\temp\\work"); }},
      {"CopyFileTo", [] { return CopyFileTo("image.bin", ".\\temp\\work"); }},
      {"OutputFile", [] {
         OutputFile f;
         return f.Open(".\\temp\\work", OutputFile::Mode::Truncate) && f.Write("image", 5) && f.Close();
       }},
  };
  for (const auto& c : creators) {
    plant();
    EXPECT_TRUE(c.create()) << c.name;
    EXPECT_FALSE(fs::is_symlink("temp/work")) << c.name;
    EXPECT_EQ(testkit::ReadFile("temp/work"), "image") << c.name;
    EXPECT_EQ(testkit::ReadFile("outside.txt"), "keep me") << c.name;
  }
  plant();
  EXPECT_EQ(AppendWorkStream("temp/work"), nullptr);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(AppendFileTo("image.bin", "temp/work"));
  EXPECT_EQ(testkit::ReadFile("outside.txt"), "keep me");
}

TEST(WholeFileTest, WorkCopyThatFailsLeavesNothingAndNeverEatsItsSource) {
  testkit::WriteFile("big.bin", std::string(4096, 'x'));
  testkit::WriteFile("copy.bin", "earlier");
  int error = 0;
  EXPECT_EQ(testkit::WithFileSizeLimit(1000, [&] { return CopyToWorkFile("big.bin", "copy.bin", &error) ? 1 : 0; }),
            0);
  EXPECT_EQ(error, EFBIG);
  EXPECT_FALSE(fs::exists("copy.bin"));
  EXPECT_FALSE(CopyToWorkFile("missing.bin", "copy.bin", &error));
  EXPECT_EQ(error, ENOENT);
  // One file under two names (the same name, or a hard link) is no copy to make.
  fs::create_hard_link("big.bin", "same.bin");
  EXPECT_FALSE(CopyToWorkFile("big.bin", "same.bin", &error));
  EXPECT_FALSE(CopyToWorkFile("big.bin", "BIG.BIN", &error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(testkit::ReadFile("big.bin"), std::string(4096, 'x'));
  // Without overwriting, a name already taken is left alone.
  EXPECT_FALSE(CopyFileTo("big.bin", "same.bin", false));
  EXPECT_TRUE(CopyFileTo("big.bin", "new.bin", false));
  EXPECT_EQ(testkit::ReadFile("new.bin"), std::string(4096, 'x'));
}

// A copy a caller signs before it takes its name: the final name is the old file until the
// commit; the temporary one is hidden in the same folder.
TEST(WholeFileTest, ACopyWaitsUncommittedForItsSignature) {
  fs::create_directory("out");
  testkit::WriteFile("Ato.txt", "registros\r\n");
  testkit::WriteFile("out/CTP.txt", "anterior");
  WholeFile copia;
  ASSERT_TRUE(copia.Open("out/CTP.txt"));
  ASSERT_TRUE(CopyInto("Ato.txt", copia));
  testkit::WriteFile(copia.tempPath(), testkit::ReadFile(copia.tempPath()) + "EAD\r\n");  // signed by path
  EXPECT_EQ(testkit::ReadFile("out/CTP.txt"), "anterior");
  ASSERT_TRUE(copia.Commit());
  EXPECT_EQ(testkit::ReadFile("out/CTP.txt"), "registros\r\nEAD\r\n");
  EXPECT_EQ(EntriesIn("out"), 1);
  const std::string beside = TemporaryPathBeside("out/QZ112345.OCA");
  EXPECT_EQ(fs::path(beside).parent_path(), "out");
  EXPECT_EQ(fs::path(beside).filename().string().rfind(".QZ112345.OCA.", 0), 0u);
  EXPECT_NE(beside, TemporaryPathBeside("out/QZ112345.OCA"));
}

}  // namespace
}  // namespace platform
