// File mapping over mmap. The lock comes before anything changes the file: a refused
// second opener must not shrink a file that another has mapped (its reads would fault).
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/output_file.h"
#include "platform/paths.h"

namespace platform {

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Map(int fd, size_t size) {
  // Not shared, as the system opens it: a second opener that asks for the lock fails.
  if (size == 0) {
    lastError_ = EINVAL;
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    lastError_ = errno;
    return false;
  }
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    lastError_ = errno;
    return false;
  }
  fd_ = fd;
  data_ = static_cast<uint8_t*>(view);
  size_ = size;
  lastError_ = 0;
  return true;
}

bool MappedFile::Create(std::string_view systemPath, size_t size) {
  Close();
  const std::string path = ResolvePath(systemPath);
  // A link at the name, symbolic or hard, is refused, never followed.
  const int fd = OpenKeptFile(path, O_RDWR | O_CREAT);
  if (fd < 0) {
    lastError_ = errno;
    return false;
  }
  if (!Map(fd, size)) {
    close(fd);
    return false;
  }
  return true;
}

bool MappedFile::CreateTemporary(std::string_view finalSystemPath, size_t size) {
  Close();
  if (!temporary_.Open(finalSystemPath)) {
    lastError_ = temporary_.lastError();
    return false;
  }
  if (!Map(temporary_.fd(), size)) {
    temporary_.Abort();
    return false;
  }
  return true;
}

bool MappedFile::Unmap() {
  bool ok = true;
  if (data_ != nullptr) {
    if (msync(data_, size_, MS_SYNC) != 0) {
      lastError_ = errno;
      ok = false;
    }
    munmap(data_, size_);
  }
  data_ = nullptr;
  size_ = 0;
  return ok;
}

bool MappedFile::Commit() {
  if (fd_ < 0 || !temporary_.IsOpen()) {
    lastError_ = EBADF;
    return false;
  }
  fd_ = -1;
  if (!Unmap()) {
    temporary_.Abort();
    return false;
  }
  if (!temporary_.Commit()) {
    lastError_ = temporary_.lastError();
    return false;
  }
  return true;
}

bool MappedFile::Close() {
  if (fd_ < 0) return true;
  bool ok = Unmap();
  if (temporary_.IsOpen()) {
    temporary_.Abort();  // the descriptor is the temporary file's
  } else if (close(fd_) != 0 && ok) {
    lastError_ = errno;
    ok = false;
  }
  fd_ = -1;
  return ok;
}

}  // namespace platform
