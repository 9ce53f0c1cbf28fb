// A file mapped read/write into memory, in place of a Windows file mapping and its view:
// created new (a file of the name is replaced), not shared, of a fixed size; what the view
// holds reaches the file when it is closed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "platform/export.h"

namespace platform {

class PLATFORM_API MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();  // closes (the result of a close in the destructor is lost: call Close)
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Creates the file (a system path) with `size` bytes and maps it; false when the file,
  // its size or the view cannot be made (errno in lastError).
  bool Create(std::string_view systemPath, size_t size);
  // Writes the view back, unmaps and closes; false when the write-back or close failed.
  bool Close();

  bool IsOpen() const { return data_ != nullptr; }
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  int lastError() const { return lastError_; }

 private:
  int fd_ = -1;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  int lastError_ = 0;
};

}  // namespace platform
