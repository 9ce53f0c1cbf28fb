// Windows-1252 <-> UTF-8.
#include "platform/codepage.h"

#include <cstdint>

namespace platform {
namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five undefined bytes (kept as C1 controls).
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Three bytes suffice, since every code point passed in is below 0x10000.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (unsigned char c : text) {
    uint32_t cp = c;
    // The five undefined bytes pass through as C1 controls; Cp1252Of maps them back, so they
    // survive a round trip.
    if (c >= 0x80 && c < 0xA0) cp = kHigh[c - 0x80] ? kHigh[c - 0x80] : c;
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp;
    size_t len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
    else { out += replacement; ++i; continue; }
    // A sequence cut short by the end of the text yields one replacement byte and ends decoding.
    if (i + len > text.size()) { out += replacement; break; }
    bool bad = false;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) { bad = true; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // A bad continuation byte costs only the lead byte, and decoding resumes at the next one.
    if (bad) { out += replacement; ++i; continue; }
    i += len;
    // Overlong forms would smuggle in a NUL or a control byte.
    static constexpr uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    // For example, C0 80 decodes to 0, below the two-byte minimum 0x80, so it becomes the
    // replacement.
    if (cp < kMinimum[len]) { out += replacement; continue; }
    out += Cp1252Of(cp, replacement);
  }
  return out;
}

// ASCII and 0xA0..0xFF map to themselves, and 0x80..0x9F are found by searching the table.
// Anything else, four-byte code points included, becomes the replacement byte.
char Cp1252Of(uint32_t cp, char replacement) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int k = 0; k < 32; ++k)
    if (kHigh[k] == cp || (kHigh[k] == 0 && cp == static_cast<uint32_t>(0x80 + k))) return static_cast<char>(0x80 + k);
  return replacement;
}

}  // namespace platform
