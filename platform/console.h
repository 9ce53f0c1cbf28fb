// Console output with Windows attribute colours: ANSI sequences on a terminal, plain
// text otherwise. Texts come in as Windows-1252 bytes and go out as UTF-8.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include "platform/export.h"

namespace platform {

// ANSI sequence for Windows console attribute bits (FOREGROUND_BLUE 1, GREEN 2, RED 4,
// INTENSITY 8; the same four bits shifted by 4 for the background). A black background
// maps to the terminal's default background.
PLATFORM_API std::string AnsiForAttributes(uint16_t attributes);
PLATFORM_API const char* AnsiReset();

class PLATFORM_API Console {
 public:
  explicit Console(FILE* stream = stdout);
  bool colours() const { return colours_; }
  void ForceColours(bool on) { colours_ = on; }
  void SetAttributes(uint16_t attributes);  // SetConsoleTextAttribute
  void Write(std::string_view cp1252Text);
  void WriteLine(std::string_view cp1252Text);
  // Colour for this text only; the colour set before is restored afterwards.
  void Write(std::string_view cp1252Text, uint16_t attributes);
  void ResetAttributes();  // back to the terminal's own colours (call before exit)

 private:
  FILE* stream_;
  bool colours_;
  bool coloured_ = false;
  int current_ = -1;  // attributes last set, -1 for the terminal's own
};

}  // namespace platform
