// Windows-1252, the system's single-byte code page, to and from UTF-8 (for display only).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include "platform/export.h"

namespace platform {

PLATFORM_API std::string Cp1252ToUtf8(std::string_view text);
// Characters outside Windows-1252 become the replacement byte.
PLATFORM_API std::string Utf8ToCp1252(std::string_view text, char replacement = '?');
// The byte of one code point, or the replacement byte.
PLATFORM_API char Cp1252Of(uint32_t cp, char replacement);

}  // namespace platform
