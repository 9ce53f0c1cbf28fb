/*
 * Checks the work-folder lock across processes and within one. A forked child takes the lock,
 * reports the outcome on one pipe, then blocks reading a second pipe, so the parent's attempt runs
 * while the lock is surely held.
 */
#include "platform/work_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

namespace platform {
namespace {

// Another process holds the lock while `during` runs in this one; the child ends with it.
template <class F>
void WhileAnotherProcessHoldsIt(const char* folder, F during) {
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WorkFolderLock lock;
    // The child sends 'n' rather than exiting if it cannot lock, so the parent's read still
    // returns and the failure shows as an expectation.
    const char ok = lock.TryLock(folder) ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  during();
  (void)!::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST(WorkFolderLockTest, OneHolderAtATimeAcrossProcessesAndWithinOne) {
  std::filesystem::create_directory("temp");
  WhileAnotherProcessHoldsIt(".\\TEMP\\", [] {
    WorkFolderLock lock;
    EXPECT_FALSE(lock.TryLock(".\\temp\\"));
    EXPECT_EQ(lock.lastError(), EWOULDBLOCK);
  });
  // The holder has ended: the lock is free again.
  WorkFolderLock first, second;
  // Each holder opens the folder on its own, so the second is refused until the first closes its
  // descriptor.
  ASSERT_TRUE(first.TryLock(".\\temp\\"));
  EXPECT_FALSE(second.TryLock(".\\temp\\"));
  first.Unlock();
  EXPECT_TRUE(second.TryLock(".\\temp\\"));

  WorkFolderLock missing;
  EXPECT_FALSE(missing.TryLock("no-such-folder"));
  EXPECT_EQ(missing.lastError(), ENOENT);
}

}  // namespace
}  // namespace platform
