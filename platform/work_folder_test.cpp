#include "platform/work_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "testing/files.h"
#include "testing/other_user.h"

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

// Others may rename what an installation folder holds unless it is the user's own (or root's)
// and closed to their writes, or carries the sticky bit: the run is refused before the work
// folder is even made.
TEST(WorkFolderTest, AnInstallationOthersMayChangeIsRefused) {
  for (const mode_t mode : {0777, 0775, 0757, 0773}) {
    SCOPED_TRACE(mode);
    fs::remove_all("inst");
    Installation(mode);
    EXPECT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), kFolderOpenToOthers);
    EXPECT_FALSE(fs::exists("inst/temp"));
  }
  for (const mode_t mode : {01777, 0755, 0700}) {
    SCOPED_TRACE(mode);
    fs::remove_all("inst");
    Installation(mode);
    EXPECT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), 0);
    EXPECT_TRUE(fs::is_directory("inst/temp"));
  }
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  fs::remove_all("inst");
  Installation(01777);
  ASSERT_EQ(::chown("inst", testkit::kOtherUser, testkit::kOtherUser), 0);
  EXPECT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), kFolderOpenToOthers);
}

TEST(WorkFolderTest, SharedInstallationGetsAPrivateWorkFolderWithoutLinks) {
  Installation(01777);
  EXPECT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), 0);
  EXPECT_EQ(Mode("inst/temp"), 0700u);

  // A work folder left open to others: closed, and whatever links were placed in it go,
  // symbolic or hard.
  ASSERT_EQ(::chmod("inst/temp", 0777), 0);
  testkit::WriteFile("outside.txt", "keep me");
  fs::create_directory("outside");
  testkit::WriteFile("outside/E1.txt", "keep me too");
  testkit::WriteFile("inst/temp/Ordalix.ini", "settings");
  fs::create_symlink(fs::absolute("outside.txt"), "inst/temp/MF.bin");
  fs::create_symlink(fs::absolute("outside"), "inst/temp/NFP");
  fs::create_directories("inst/temp/qm510/mfd");
  fs::create_symlink(fs::absolute("outside.txt"), "inst/temp/qm510/mfd/MFD.mdb");
  fs::create_hard_link("outside/E1.txt", "inst/temp/qm510/E1.txt");
  EXPECT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), 0);
  EXPECT_EQ(Mode("inst/temp"), 0700u);
  for (const char* link : {"inst/temp/MF.bin", "inst/temp/NFP", "inst/temp/qm510/mfd/MFD.mdb", "inst/temp/qm510/E1.txt"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << link;
  EXPECT_EQ(testkit::ReadFile("inst/temp/Ordalix.ini"), "settings");
  EXPECT_EQ(testkit::ReadFile("outside.txt"), "keep me");
  EXPECT_EQ(testkit::ReadFile("outside/E1.txt"), "keep me too");
}

TEST(WorkFolderTest, SharedInstallationRefusesAWorkFolderThatIsALinkOrAnothersFolder) {
  Installation(01777);
  fs::create_directory("elsewhere");
  ASSERT_EQ(::chmod("elsewhere", 0755), 0);
  fs::create_directory_symlink(fs::absolute("elsewhere"), "inst/temp");
  EXPECT_EQ(PrepareWorkFolder("inst/temp"), ELOOP);
  EXPECT_EQ(Mode("elsewhere"), 0755u);

  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  fs::remove("inst/temp");
  fs::create_directory("inst/temp");
  ASSERT_EQ(::chown("inst/temp", testkit::kOtherUser, testkit::kOtherUser), 0);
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

// In the middle of a run the work folder is never made again: a new one would be neither
// checked nor locked.
TEST(WorkFolderTest, SubfoldersAreMadeOnlyBeneathAWorkFolderThatIsThere) {
  Installation(0755);
  errno = 0;
  EXPECT_FALSE(CreateWorkSubfolders(".\\inst\\temp\\", "qm510\\mfd\\"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(fs::exists("inst/temp"));
  ASSERT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), 0);
  EXPECT_TRUE(CreateWorkSubfolders(".\\inst\\temp\\", "qm510\\mfd\\"));
  EXPECT_TRUE(CreateWorkSubfolders(".\\INST\\TEMP", "QM510\\ReducaoZ"));  // any case, as on Windows
  EXPECT_TRUE(fs::is_directory("inst/temp/qm510/mfd"));
  EXPECT_TRUE(fs::is_directory("inst/temp/qm510/ReducaoZ"));
}

// The folders that hold a run's outputs are made closed to others whatever the umask, and
// one that others may change is refused.
TEST(WorkFolderTest, OutputFoldersAreClosedToOthers) {
  const mode_t umask = ::umask(0);
  EXPECT_EQ(PrepareOutputFolder(".\\Saida\\"), 0);
  EXPECT_EQ(PrepareOutputFolder(".\\saida\\QM510"), 0);
  ::umask(umask);
  EXPECT_EQ(Mode("Saida"), 0755u);
  EXPECT_EQ(Mode("Saida/QM510"), 0755u);
  ASSERT_EQ(::chmod("Saida/QM510", 0777), 0);
  EXPECT_EQ(PrepareOutputFolder(".\\Saida\\QM510\\"), kFolderOpenToOthers);
  ASSERT_EQ(::chmod("Saida/QM510", 01777), 0);
  EXPECT_EQ(PrepareOutputFolder(".\\Saida\\QM510\\"), 0);
  testkit::WriteFile("Saida/arquivo", "x");
  EXPECT_EQ(PrepareOutputFolder(".\\Saida\\arquivo"), ENOTDIR);
  EXPECT_EQ(PrepareOutputFolder(".\\nada\\QM510"), ENOENT);
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  ASSERT_EQ(::chown("Saida/QM510", testkit::kOtherUser, testkit::kOtherUser), 0);
  ASSERT_EQ(::chmod("Saida/QM510", 0755), 0);
  EXPECT_EQ(PrepareOutputFolder(".\\Saida\\QM510\\"), kFolderOpenToOthers);
}

// In a shared installation (sticky) a link made at an output folder's name before the run,
// by anyone, would send the outputs where they chose: refused; a real folder still serves.
TEST(WorkFolderTest, AnOutputFolderNameThatIsALinkInASharedInstallationIsRefused) {
  fs::create_directories("inst");
  fs::create_directories("elsewhere");
  ASSERT_EQ(::chmod("inst", 01777), 0);
  fs::create_directory_symlink(fs::absolute("elsewhere"), "inst/Saida");
  EXPECT_EQ(PrepareOutputFolder(".\\inst\\Saida\\"), ELOOP);
  fs::remove("inst/Saida");
  EXPECT_EQ(PrepareOutputFolder(".\\inst\\Saida\\"), 0);
  EXPECT_TRUE(fs::is_empty("elsewhere"));
}

// Another user, acting while the run holds its private work folder, cannot exchange it for
// a link of theirs in an installation with the sticky bit (the rename is refused).
TEST(WorkFolderTest, AnotherUserCannotExchangeThePreparedWorkFolder) {
  if (!testkit::CanActAsOtherUser()) GTEST_SKIP() << "acting as another user needs root";
  Installation(01777);
  ASSERT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), 0);
  testkit::OtherUser outro([] {
    if (::symlink("/", "inst/link") != 0) return 1;
    const bool trocou = ::renameat2(AT_FDCWD, "inst/temp", AT_FDCWD, "inst/link", RENAME_EXCHANGE) == 0;
    const int erro = errno;
    const bool moveu = ::rename("inst/temp", "inst/moved") == 0;
    return !trocou && erro == EPERM && !moveu ? 0 : 2;
  });
  EXPECT_EQ(outro.Wait(), 0);
  EXPECT_EQ(Mode("inst/temp"), 0700u);
  EXPECT_FALSE(fs::is_symlink("inst/temp"));
}

}  // namespace
}  // namespace platform
