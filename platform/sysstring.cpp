// System strings: one allocator for the process, so any library may free what another made.
#include "platform/sysstring.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kPrefix = sizeof(uint32_t);

// Lays out one malloc block as the 4-byte length, the bytes, then a NUL, and returns the address
// just past the length, so the other functions find the block start by stepping back kPrefix.
char* Allocate(const char* bytes, uint32_t length) {
  // Widened before adding, so the size cannot wrap; length 3 takes 4+3+1 = 8 bytes.
  auto* block = static_cast<char*>(std::malloc(kPrefix + size_t{length} + 1));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &length, kPrefix);
  char* data = block + kPrefix;
  // Null bytes give a zero-filled string of the asked length.
  if (bytes != nullptr) std::memcpy(data, bytes, length);
  else std::memset(data, 0, length);
  data[length] = '\0';
  return data;
}
}  // namespace

extern "C" {
SysString SysAllocStringByteLen(const char* bytes, uint32_t length) { return Allocate(bytes, length); }

SysString SysAllocString(const char* text) {
  if (text == nullptr) return nullptr;
  return Allocate(text, static_cast<uint32_t>(std::strlen(text)));
}

int SysReAllocStringByteLen(SysString* handle, const char* bytes, uint32_t length) {
  if (handle == nullptr) return 0;
  // Made before the old string is freed, so on failure *handle still holds the old string and 0 is
  // returned.
  char* fresh = Allocate(bytes, length);
  if (fresh == nullptr) return 0;
  SysFreeString(*handle);
  *handle = fresh;
  return 1;
}

uint32_t SysStringByteLen(const SysString handle) {
  if (handle == nullptr) return 0;
  uint32_t length;
  // The length sits in the kPrefix bytes just before the handle.
  std::memcpy(&length, handle - kPrefix, kPrefix);
  return length;
}

void SysFreeString(SysString handle) {
  // Frees the block start, not the handle, which points kPrefix bytes in; null is ignored.
  if (handle != nullptr) std::free(handle - kPrefix);
}
}
