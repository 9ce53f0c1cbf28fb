#include "platform/work_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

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

// Others may add to an installation folder, or rename what it holds, unless it is the user's
// own (or root's) and closed to their writes: the sticky bit keeps no one from adding a name.
// The run is refused before the work folder is even made. A group-write bit of the user's
// private group lets no one else in.
TEST(WorkFolderTest, AnInstallationOthersMayChangeIsRefusedStickyOrNot) {
  for (const mode_t mode : {0777, 0757, 0773, 01777, 01757}) {
    SCOPED_TRACE(mode);
    fs::remove_all("inst");
    Installation(mode);
    EXPECT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), kFolderOpenToOthers);
    EXPECT_FALSE(fs::exists("inst/temp"));
  }
  for (const mode_t mode : {0755, 0700}) {
    SCOPED_TRACE(mode);
    fs::remove_all("inst");
    Installation(mode);
    EXPECT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), 0);
    EXPECT_TRUE(fs::is_directory("inst/temp"));
  }
  if (const auto grupo = testkit::PrivateGroup()) {
    fs::remove_all("inst");
    Installation(0775);
    ASSERT_EQ(::chown("inst", static_cast<uid_t>(-1), *grupo), 0);
    EXPECT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), 0) << "umask 002 with a private group";
  }
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user or group needs root to make";
  // A group of others: the group-write bit is theirs.
  fs::remove_all("inst");
  Installation(0775);
  ASSERT_EQ(::chown("inst", 0, testkit::kOtherUser), 0);
  EXPECT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), kFolderOpenToOthers);
  fs::remove_all("inst");
  Installation(0755);
  ASSERT_EQ(::chown("inst", testkit::kOtherUser, testkit::kOtherUser), 0);
  EXPECT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), kFolderOpenToOthers);
}

// A work folder of the user's own left open to others: closed, and whatever links were placed
// in it go, symbolic or hard.
TEST(WorkFolderTest, AnOpenWorkFolderIsClosedAndEmptiedOfLinks) {
  Installation(0755);
  ASSERT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), 0);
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

// A work folder of another user is theirs to fill with links at any time: refused whatever
// its mode, also when reached through the user's own link; the message names it and its owner.
TEST(WorkFolderTest, AWorkFolderOfAnotherUserIsRefusedWhateverItsMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  Installation(0755);
  fs::create_directory("inst/temp");
  ASSERT_EQ(::chown("inst/temp", testkit::kOtherUser, testkit::kOtherUser), 0);
  for (const mode_t mode : {0755, 0700, 0777}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod("inst/temp", mode), 0);
    EXPECT_EQ(PrepareWorkFolder("inst/temp"), EPERM);
    EXPECT_EQ(Mode("inst/temp"), mode);
  }
  const std::string temp = fs::absolute("inst/temp").string();
  EXPECT_EQ(OpenFolderText("inst\\temp\\", false),
            temp + " pode ser alterada por outros usuarios (dono 12345, modo 0777); restrinja-a: chown root " + temp +
                "; chmod go-w " + temp);
  fs::rename("inst/temp", "elsewhere");
  fs::create_directory_symlink(fs::absolute("elsewhere"), "inst/temp");
  EXPECT_EQ(PrepareWorkFolder("inst/temp"), EPERM);
  EXPECT_EQ(OpenFolderText("inst/temp", false),
            temp + ", link para " + fs::absolute("elsewhere").string() +
                ", pode ser alterada por outros usuarios (dono 12345, modo 0777); remova o link: rm " + temp);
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
  EXPECT_EQ(PrepareOutputFolder(".\\Saida\\QM510\\"), kFolderOpenToOthers);
  ASSERT_EQ(::chmod("Saida/QM510", 0755), 0);
  testkit::WriteFile("Saida/arquivo", "x");
  EXPECT_EQ(PrepareOutputFolder(".\\Saida\\arquivo"), ENOTDIR);
  EXPECT_EQ(PrepareOutputFolder(".\\nada\\QM510"), ENOENT);
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  ASSERT_EQ(::chown("Saida/QM510", testkit::kOtherUser, testkit::kOtherUser), 0);
  ASSERT_EQ(::chmod("Saida/QM510", 0755), 0);
  EXPECT_EQ(PrepareOutputFolder(".\\Saida\\QM510\\"), kFolderOpenToOthers);
}

// In a folder others may write in (sticky or not) a link made at an output folder's name
// before the run, by anyone, would send the outputs where they chose: refused.
TEST(WorkFolderTest, AnOutputFolderNameThatIsALinkInAFolderOthersMayChangeIsRefused) {
  fs::create_directories("inst");
  fs::create_directories("elsewhere");
  ASSERT_EQ(::chmod("inst", 01777), 0);
  fs::create_directory_symlink(fs::absolute("elsewhere"), "inst/Saida");
  EXPECT_EQ(PrepareOutputFolder(".\\inst\\Saida\\"), ELOOP);
  fs::remove("inst/Saida");
  EXPECT_EQ(PrepareOutputFolder(".\\inst\\Saida\\"), 0);
  EXPECT_TRUE(fs::is_empty("elsewhere"));
}

// Another user may add a name to an installation folder with the sticky bit: the link they
// place where the work folder will be is never followed, the installation being refused.
TEST(WorkFolderTest, AnotherUserAddsALinkToAStickyInstallationAndItIsRefused) {
  if (!testkit::CanActAsOtherUser()) GTEST_SKIP() << "acting as another user needs root";
  Installation(01777);
  fs::create_directory("owners");
  ASSERT_EQ(::chmod("owners", 0700), 0);
  const std::string owners = fs::absolute("owners").string();
  testkit::OtherUser outro([&owners] { return ::symlink(owners.c_str(), "inst/temp") == 0 ? 0 : 1; });
  ASSERT_EQ(outro.Wait(), 0);
  EXPECT_EQ(PrepareWorkFolder(".\\inst\\temp\\"), kFolderOpenToOthers);
  EXPECT_EQ(Mode("owners"), 0700u);
  EXPECT_TRUE(fs::is_empty("owners"));
}

}  // namespace
}  // namespace platform
