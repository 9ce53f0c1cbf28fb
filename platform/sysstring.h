// System strings (the engine's string handles, BSTR-like): a length-prefixed byte string
// with one allocator for the whole process, so a string made by one library can be freed
// by another. The handle points at the bytes; a 32-bit byte length precedes them and a
// NUL follows them.
#pragma once
#include <cstdint>
#include "platform/export.h"

using SysString = char*;

extern "C" {
PLATFORM_API SysString SysAllocStringByteLen(const char* bytes, uint32_t length);
PLATFORM_API SysString SysAllocString(const char* text);  // NUL-terminated text
PLATFORM_API int SysReAllocStringByteLen(SysString* handle, const char* bytes, uint32_t length);
PLATFORM_API uint32_t SysStringByteLen(const SysString handle);
PLATFORM_API void SysFreeString(SysString handle);
}
