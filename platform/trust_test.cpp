#include "platform/trust.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "testing/files.h"
#include "testing/other_user.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Sets an ACL given as text; false when the file system keeps none.
bool Acl(const std::string& path, const char* text, acl_type_t type = ACL_TYPE_ACCESS) {
  acl_t acl = acl_from_text(text);
  if (acl == nullptr) return false;
  const bool set = acl_set_file(path.c_str(), type, acl) == 0;
  acl_free(acl);
  return set;
}

// With an ACL the mode's group bits are only its mask: a named user, or a group not the user's
// private one, that the mask lets write may change the folder or the file, though the mode
// looks closed to them; the mask bounds them, and the user's own entries are the user's. A
// folder's default ACL opens whatever is made in it.
TEST(TrustTest, AnAclEntryThatLetsAnotherUserWriteCounts) {
  fs::create_directory("pasta");
  ASSERT_EQ(::chmod("pasta", 0755), 0);
  if (!Acl("pasta", "u::rwx,u:12345:rwx,g::r-x,m::r-x,o::r-x")) GTEST_SKIP() << "no ACLs on this file system";
  const std::string pasta = fs::absolute("pasta").string();
  EXPECT_FALSE(OthersMayChange(pasta)) << "the mask keeps the entry from writing";
  const struct {
    const char* acl;
    bool open;
  } casos[] = {
      {"u::rwx,u:12345:rwx,g::r-x,m::rwx,o::r-x", true},
      {"u::rwx,g::r-x,g:12345:rwx,m::rwx,o::r-x", true},
      {"u::rwx,u:12345:r-x,g::r-x,m::rwx,o::r-x", false},
      {"u::rwx,u:0:rwx,g::r-x,m::rwx,o::r-x", false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.acl);
    ASSERT_TRUE(Acl("pasta", caso.acl));
    EXPECT_EQ(OthersMayChange(pasta), caso.open);
    const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(OthersMayChange(fd), caso.open);
    ::close(fd);
  }
  ASSERT_TRUE(Acl("pasta", "u::rwx,u:12345:rwx,g::r-x,m::rwx,o::r-x"));
  EXPECT_NE(OpenPathText(pasta, false).find(", modo 0775 com ACL); restrinja-a: setfacl -bk " + pasta + "; chmod go-w " + pasta),
            std::string::npos)
      << OpenPathText(pasta, false);

  ASSERT_TRUE(Acl("pasta", "u::rwx,g::r-x,o::r-x"));
  ASSERT_TRUE(Acl("pasta", "u::rwx,u:12345:rwx,g::r-x,m::rwx,o::r-x", ACL_TYPE_DEFAULT));
  EXPECT_TRUE(OthersMayChange(pasta)) << "a default ACL opens what is made in the folder";

  testkit::WriteFile("chave.txt", "k");
  ASSERT_EQ(::chmod("chave.txt", 0600), 0);
  EXPECT_FALSE(OthersMayChange(fs::absolute("chave.txt").string()));
  ASSERT_TRUE(Acl("chave.txt", "u::rw-,u:12345:rw-,g::---,m::rw-,o::---"));
  EXPECT_TRUE(OthersMayChange(fs::absolute("chave.txt").string()));
}

// A group-write bit counts as the user's own only for the user's private group: named as the
// user, with no other member listed, and no other user's primary group. The other user is
// added only inside a mount namespace of the test's own (a copy of the user list bound over it).
TEST(TrustTest, AGroupThatIsAnotherUsersPrimaryGroupIsNotPrivate) {
  const auto grupo = testkit::PrivateGroup();
  if (!grupo || !testkit::CanActAsOtherUser()) GTEST_SKIP() << "needs root and a private group";
  fs::create_directory("pasta");
  ASSERT_EQ(::chown("pasta", ::geteuid(), *grupo), 0);
  ASSERT_EQ(::chmod("pasta", 0775), 0);
  const std::string pasta = fs::absolute("pasta").string();
  ASSERT_FALSE(OthersMayChange(pasta));
  fs::copy_file("/etc/passwd", "passwd");
  std::ofstream("passwd", std::ios::app) << "intruso:x:" << testkit::kOtherUser << ":" << *grupo
                                         << "::/nonexistent:/bin/sh\n";
  const std::string copia = fs::absolute("passwd").string();
  const pid_t filho = ::fork();
  if (filho == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(copia.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
      ::_exit(77);
    ::_exit(OthersMayChange(pasta) ? 1 : 0);
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
  ASSERT_TRUE(WIFEXITED(estado));
  if (WEXITSTATUS(estado) == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(estado), 1) << "the group is another user's primary group";
}

}  // namespace
}  // namespace platform
