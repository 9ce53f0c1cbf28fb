// The descriptor pieces shared by the platform's file writes and copies (not exported).
#pragma once
#include <unistd.h>

#include <cstddef>

namespace platform {

// Closes the descriptor it holds, if any, when it goes.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Writes every byte, again after an interruption; false with errno set (a write that takes
// nothing is ENOSPC).
bool WriteAll(int fd, const char* data, std::size_t size);

// Copies what is left of `in` to `out` at its offset, inside the kernel where the file
// system can, through a buffer where it cannot. 0, or the errno of the failure (a full disk
// stays ENOSPC or EFBIG).
int CopyDescriptor(int in, int out);
// The same in pieces of at most `piece` bytes, calling `done` with the size of each one written.
int CopyDescriptor(int in, int out, std::size_t piece, void (*done)(void*, std::size_t), void* context);

}  // namespace platform
