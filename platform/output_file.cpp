// Output files over POSIX descriptors: O_APPEND keeps each line's write at the end of the
// file even when another process appends to it too.
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/descriptor_copy.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace platform {

int OpenKeptFile(std::string_view systemPath, int flags, mode_t mode) {
  // A whole file still unnamed is reached through this process's own descriptor link, which
  // no one else can plant: it is followed, and its file has no name yet (no link at all).
  constexpr std::string_view kOwnDescriptor = "/proc/self/fd/";
  const bool own = systemPath.substr(0, kOwnDescriptor.size()) == kOwnDescriptor;
  // Not blocking: a FIFO at the name would hold the open until someone reads it.
  const int fd = ::open(own ? std::string(systemPath).c_str() : ResolvePath(systemPath).c_str(),
                        flags | (own ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0) error = errno;
  else if (!S_ISREG(st.st_mode)) error = EINVAL;
  else if (st.st_nlink != 1 && !(own && st.st_nlink == 0)) error = EMLINK;  // a hard link, or a file removed
  // Another user's file, made first at the name in a folder others may write, would take in
  // what this user writes, for them to read or change.
  else if (st.st_uid != ::geteuid() && st.st_uid != 0) error = EPERM;
  else if (::fcntl(fd, F_SETFL, flags & O_APPEND) != 0) error = errno;
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Open(std::string_view systemPath, Mode mode) {
  Close();
  const std::string path = ResolvePath(systemPath);
  fd_ = mode == Mode::Append ? OpenKeptFile(path, O_WRONLY | O_APPEND | O_CREAT) : CreateWorkFile(path, O_WRONLY);
  return fd_ >= 0;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return WriteAll(fd_, static_cast<const char*>(data), size);
}

bool OutputFile::Close() {
  if (fd_ < 0) return true;
  const int r = ::close(fd_);
  fd_ = -1;
  return r == 0;
}

}  // namespace platform
