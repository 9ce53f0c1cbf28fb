// Files the driver writes itself: its log, appended line by line (each line goes out in
// one write at the end of the file, so several processes may share the file), and the
// emulator file and the return files, written from their start. Paths are system paths
// (through ResolvePath). Beside them, the one way a file whose content is kept is opened to
// be added to or changed in place.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string_view>
#include "platform/export.h"

namespace platform {

// Opens a file whose content is kept, to add to it or change it in place (a system path). A
// link at the name, symbolic or hard (a file that has another name elsewhere), anything but a
// regular file, and a file of another user (not root) are refused (ELOOP, EMLINK, EINVAL,
// ENXIO or EPERM), never written through.
// `flags`: O_WRONLY or O_RDWR; O_APPEND where every write goes to the end; O_CREAT where a
// missing file is made. The descriptor (close-on-exec) or -1 with errno set.
PLATFORM_API int OpenKeptFile(std::string_view systemPath, int flags, mode_t mode = 0644);

class PLATFORM_API OutputFile {
 public:
  enum class Mode {
    Append,    // created when missing, content kept, every write at the end (OpenKeptFile)
    Truncate,  // created afresh, following no link (CreateWorkFile)
  };

  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Closes a file already open first. False when the file cannot be opened or created.
  bool Open(std::string_view systemPath, Mode mode);
  bool IsOpen() const { return fd_ >= 0; }
  // Every byte or false: a full disk, a file-size limit or a lost device.
  bool Write(const void* data, std::size_t size);
  // False when the close reported that written data was lost.
  bool Close();

 private:
  int fd_ = -1;
};

}  // namespace platform
