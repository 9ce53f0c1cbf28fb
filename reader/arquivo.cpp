#include "reader/arquivo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace tornel {

Arquivo AbreArquivoTrabalho(const std::string& path, const char* mode, uint64_t* size) {
  const bool update = std::strchr(mode, '+') != nullptr;
  const int fd = ::open(path.c_str(), (update ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, mode);
  if (f == nullptr) {
    ::close(fd);
    return nullptr;
  }
  if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
  return Arquivo(f);
}

}  // namespace tornel
