/*
 * Opens an existing work file by descriptor, wraps it in a stdio stream of the given mode and
 * reports its length.
 */
#include "reader/arquivo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/output_file.h"

namespace tornel {

Arquivo AbreArquivoTrabalho(const std::string& path, const char* mode, uint64_t* size) {
  const bool update = std::strchr(mode, '+') != nullptr;
  const int fd = platform::OpenKeptFile(path, update ? O_RDWR : O_RDONLY);
  if (fd < 0) return nullptr;
  struct stat st {};
  std::FILE* f = ::fstat(fd, &st) == 0 ? ::fdopen(fd, mode) : nullptr;
  // Until fdopen succeeds no stream owns the descriptor, so it is closed here.
  if (f == nullptr) {
    ::close(fd);
    return nullptr;
  }
  if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
  return Arquivo(f);
}

}  // namespace tornel
