// A file mapped read/write into memory, in place of a Windows file mapping and its view:
// created new (a file of the name is replaced), not shared, of a fixed size; what the view
// holds reaches the file when it is closed. In its temporary mode the file is a hidden one
// beside the final name, which only a successful Commit replaces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "platform/export.h"
#include "platform/whole_file.h"

namespace platform {

class PLATFORM_API MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();  // closes (the result of a close in the destructor is lost: call Close)
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Creates the file (a system path) with `size` bytes and maps it; false when the file,
  // its size or the view cannot be made (errno in lastError). While another holds the file
  // the create fails (EWOULDBLOCK) and leaves the file as it is; so does a link at the name,
  // symbolic or hard (ELOOP, EMLINK), which is never written through.
  bool Create(std::string_view systemPath, size_t size);
  // The same on a hidden temporary file beside `finalSystemPath`; the final name is left as
  // it was until Commit.
  bool CreateTemporary(std::string_view finalSystemPath, size_t size);
  // Temporary mode: writes the view back and renames the file over the final name. False
  // (the temporary removed, the final name as it was) when any step failed.
  bool Commit();
  // Writes the view back, unmaps and closes; false when the write-back or close failed. In
  // temporary mode the file is abandoned: removed, the final name untouched.
  bool Close();

  bool IsOpen() const { return data_ != nullptr; }
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  int lastError() const { return lastError_; }

 private:
  bool Map(int fd, size_t size);
  bool Unmap();

  int fd_ = -1;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  int lastError_ = 0;
  WholeFile temporary_;  // open in temporary mode
};

}  // namespace platform
