// Output files over POSIX descriptors: O_APPEND keeps each line's write at the end of the
// file even when another process appends to it too.
#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/descriptor_copy.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace platform {

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Open(std::string_view systemPath, Mode mode) {
  Close();
  const std::string path = ResolvePath(systemPath);
  fd_ = mode == Mode::Append ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)
                             : CreateWorkFile(path, O_WRONLY);
  return fd_ >= 0;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  return fd_ >= 0 && WriteAll(fd_, static_cast<const char*>(data), size);
}

bool OutputFile::Close() {
  if (fd_ < 0) return true;
  const int r = ::close(fd_);
  fd_ = -1;
  return r == 0;
}

}  // namespace platform
