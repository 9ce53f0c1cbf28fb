// The work-folder lock as flock(2) on the folder itself: no lock file to remove, follow or
// leave behind, and a lock per open folder, so two holders in one process exclude each
// other as two processes do.
#include "platform/work_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/paths.h"

namespace platform {

bool WorkFolderLock::TryLock(std::string_view folder) {
  Unlock();
  const std::string path = ResolvePath(folder);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = errno;
    return false;
  }
  int r;
  while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (r != 0) {
    lastError_ = errno;
    ::close(fd);
    return false;
  }
  fd_ = fd;
  lastError_ = 0;
  return true;
}

void WorkFolderLock::Unlock() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
