// Whole-or-absent outputs over POSIX descriptors and rename(2), which replaces the final
// name in one step within a folder.
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/descriptor_copy.h"
#include "platform/output_file.h"
#include "platform/paths.h"

namespace platform {

// Hidden and unique per process and call, so that listings and wildcard searches of the
// output folder never take a file in progress for an output.
std::string TemporaryPathBeside(const std::string& finalPath) {
  static std::atomic<unsigned> counter{0};
  const auto slash = finalPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  return folder + "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
}

bool WriteAll(int fd, const char* p, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

WholeFile::~WholeFile() { Abort(); }

bool WholeFile::Open(std::string_view finalSystemPath, mode_t mode) {
  Abort();
  final_ = ResolvePath(finalSystemPath);
  temp_ = TemporaryPathBeside(final_);
  // Readable too, so that a writer may map it.
  fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd_ < 0) {
    lastError_ = errno;
    temp_.clear();
    return false;
  }
  lastError_ = 0;
  return true;
}

bool WholeFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0) {
    lastError_ = EBADF;
    return false;
  }
  if (!WriteAll(fd_, static_cast<const char*>(data), size)) {
    lastError_ = errno;
    return false;
  }
  return true;
}

bool WholeFile::Commit() {
  if (fd_ < 0) {
    lastError_ = lastError_ != 0 ? lastError_ : EBADF;
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || ::rename(temp_.c_str(), final_.c_str()) != 0) {
    lastError_ = errno;
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void WholeFile::Abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

int CopyDescriptor(int in, int out) {
  bool inKernel = true;
  std::vector<char> block;
  for (;;) {
    ssize_t n;
    if (inKernel) {
      n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
      // A file system that cannot: through a buffer from here.
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
        inKernel = false;
        continue;
      }
    } else {
      if (block.empty()) block.resize(std::size_t{1} << 20);
      n = ::read(in, block.data(), block.size());
      if (n > 0 && !WriteAll(out, block.data(), static_cast<std::size_t>(n))) return errno;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
  }
}

bool CopyFileWhole(std::string_view from, std::string_view to, int* error) {
  WholeFile out;
  if (!out.Open(to)) {
    if (error != nullptr) *error = out.lastError();
    return false;
  }
  if (!CopyInto(from, out, error)) return false;
  if (!out.Commit()) {
    if (error != nullptr) *error = out.lastError();
    return false;
  }
  return true;
}

bool CopyInto(std::string_view from, WholeFile& out, int* error) {
  const auto fail = [error](int e) {
    if (error != nullptr) *error = e;
    return false;
  };
  if (!out.IsOpen()) return fail(EBADF);
  Descriptor in{::open(ResolvePath(from).c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return fail(errno);
  if (const int e = CopyDescriptor(in.fd, out.fd()); e != 0) return fail(e);
  return true;
}

int CreateWorkFile(std::string_view systemPath, int flags, mode_t mode) {
  const std::string path = ResolvePath(systemPath);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  return ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

namespace {

std::FILE* StreamOf(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, mode);
  if (f == nullptr) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

}  // namespace

std::FILE* CreateWorkStream(std::string_view systemPath, const char* mode) {
  const bool reads = std::strchr(mode, '+') != nullptr;
  return StreamOf(CreateWorkFile(systemPath, reads ? O_RDWR : O_WRONLY), mode);
}

std::FILE* AppendWorkStream(std::string_view systemPath) {
  return StreamOf(OpenKeptFile(systemPath, O_WRONLY | O_APPEND | O_CREAT), "ab");
}

bool CopyToWorkFile(std::string_view from, std::string_view to, int* error) {
  const auto fail = [error](int e) {
    if (error != nullptr) *error = e;
    errno = e;
    return false;
  };
  Descriptor in{::open(ResolvePath(from).c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return fail(errno);
  // Removing the name first would destroy the source when both name one file.
  struct stat source {}, target {};
  const std::string path = ResolvePath(to);
  if (::fstat(in.fd, &source) == 0 && ::lstat(path.c_str(), &target) == 0 && source.st_dev == target.st_dev &&
      source.st_ino == target.st_ino)
    return fail(EEXIST);
  Descriptor out{CreateWorkFile(path, O_WRONLY)};
  if (out.fd < 0) return fail(errno);
  int e = CopyDescriptor(in.fd, out.fd);
  if (::close(out.fd) != 0 && e == 0) e = errno;
  out.fd = -1;
  if (e != 0) {
    ::unlink(path.c_str());
    return fail(e);
  }
  return true;
}

}  // namespace platform
