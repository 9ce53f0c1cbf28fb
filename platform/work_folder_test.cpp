#include "platform/work_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "testing/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

mode_t Mode(const char* path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path, &st), 0) << path;
  return st.st_mode & 07777;
}

// An installation folder "inst" with the given mode, its work folder "inst/temp".
void Installation(mode_t mode) {
  fs::create_directory("inst");
  ASSERT_EQ(::chmod("inst", mode), 0);
}

TEST(WorkFolderTest, SharedInstallationGetsAPrivateWorkFolderWithoutLinks) {
  Installation(0777);
  EXPECT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), 0);
  EXPECT_EQ(Mode("inst/temp"), 0700u);

  // A work folder left open to others: closed, and whatever links were placed in it go.
  ASSERT_EQ(::chmod("inst/temp", 0777), 0);
  testkit::WriteFile("outside.txt", "keep me");
  fs::create_directory("outside");
  testkit::WriteFile("outside/E1.txt", "keep me too");
  testkit::WriteFile("inst/temp/Ordalix.ini", "settings");
  fs::create_symlink(fs::absolute("outside.txt"), "inst/temp/MF.bin");
  fs::create_symlink(fs::absolute("outside"), "inst/temp/NFP");
  fs::create_directories("inst/temp/qm510/mfd");
  fs::create_symlink(fs::absolute("outside.txt"), "inst/temp/qm510/mfd/MFD.mdb");
  EXPECT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), 0);
  EXPECT_EQ(Mode("inst/temp"), 0700u);
  for (const char* link : {"inst/temp/MF.bin", "inst/temp/NFP", "inst/temp/qm510/mfd/MFD.mdb"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << link;
  EXPECT_EQ(testkit::ReadFile("inst/temp/Ordalix.ini"), "settings");
  EXPECT_EQ(testkit::ReadFile("outside.txt"), "keep me");
  EXPECT_EQ(testkit::ReadFile("outside/E1.txt"), "keep me too");
}

TEST(WorkFolderTest, SharedInstallationRefusesAWorkFolderThatIsALinkOrAnothersFolder) {
  Installation(0775);
  fs::create_directory("elsewhere");
  ASSERT_EQ(::chmod("elsewhere", 0755), 0);
  fs::create_directory_symlink(fs::absolute("elsewhere"), "inst/temp");
  EXPECT_EQ(PrepareWorkFolder("inst/temp"), ELOOP);
  EXPECT_EQ(Mode("elsewhere"), 0755u);

  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  fs::remove("inst/temp");
  fs::create_directory("inst/temp");
  ASSERT_EQ(::chown("inst/temp", 65534, 65534), 0);
  EXPECT_EQ(PrepareWorkFolder("inst/temp"), EPERM);
}

TEST(WorkFolderTest, PrivateInstallationKeepsItsWorkFolderAsTheUserMadeIt) {
  Installation(0755);
  EXPECT_EQ(PrepareWorkFolder("inst/temp"), 0);
  EXPECT_TRUE(fs::is_directory("inst/temp"));
  ASSERT_EQ(::chmod("inst/temp", 0750), 0);
  EXPECT_EQ(PrepareWorkFolder("inst/temp"), 0);
  EXPECT_EQ(Mode("inst/temp"), 0750u);
  // The user's own link to a folder elsewhere (a faster disk) is the user's choice.
  fs::remove("inst/temp");
  fs::create_directory("fast");
  fs::create_directory_symlink(fs::absolute("fast"), "inst/temp");
  EXPECT_EQ(PrepareWorkFolder("inst/temp"), 0);
  // A work folder that others may write in is closed all the same.
  ASSERT_EQ(::chmod("fast", 0777), 0);
  EXPECT_EQ(PrepareWorkFolder("inst/temp"), 0);
  EXPECT_EQ(Mode("fast"), 0700u);
}

}  // namespace
}  // namespace platform
