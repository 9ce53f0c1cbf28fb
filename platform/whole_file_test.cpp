#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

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
