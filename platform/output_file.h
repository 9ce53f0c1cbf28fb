// Files the driver writes itself: its log, appended line by line (each line goes out in
// one write at the end of the file, so several processes may share the file), and the
// emulator file and the return files, written from their start. Paths are system paths
// (through ResolvePath).
#pragma once
#include <cstddef>
#include <string_view>
#include "platform/export.h"

namespace platform {

class PLATFORM_API OutputFile {
 public:
  enum class Mode {
    Append,    // created when missing, content kept, every write at the end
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
