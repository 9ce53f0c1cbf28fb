// File mapping over mmap.
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/paths.h"

namespace platform {

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Create(std::string_view systemPath, size_t size) {
  Close();
  const std::string path = ResolvePath(systemPath);
  // A link at the name is refused, never followed.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    lastError_ = errno;
    return false;
  }
  // Not shared, as the system opens it: a second opener that asks for the lock fails.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || size == 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    lastError_ = size == 0 ? EINVAL : errno;
    close(fd);
    return false;
  }
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    lastError_ = errno;
    close(fd);
    return false;
  }
  fd_ = fd;
  data_ = static_cast<uint8_t*>(view);
  size_ = size;
  lastError_ = 0;
  return true;
}

bool MappedFile::Close() {
  if (fd_ < 0) return true;
  bool ok = true;
  if (data_ != nullptr) {
    if (msync(data_, size_, MS_SYNC) != 0) {
      lastError_ = errno;
      ok = false;
    }
    munmap(data_, size_);
  }
  if (close(fd_) != 0 && ok) {
    lastError_ = errno;
    ok = false;
  }
  fd_ = -1;
  data_ = nullptr;
  size_ = 0;
  return ok;
}

}  // namespace platform
