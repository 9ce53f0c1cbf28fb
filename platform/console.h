// Console output with Windows attribute colours: ANSI sequences on a terminal, plain
// text otherwise. Texts come in as Windows-1252 bytes and go out in the terminal's code set.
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
// 0x07, the Windows console's own colours, is the terminal's own colours (a reset).
PLATFORM_API std::string AnsiForAttributes(uint16_t attributes);
PLATFORM_API const char* AnsiReset();

// Windows-1252 text as the terminal shows it: in the code set of the user's locale, or
// UTF-8 when the locale names none (or only ASCII), as terminals nowadays are.
PLATFORM_API std::string TerminalText(std::string_view cp1252Text);
// The same for a code set named as iconv knows it; a byte the code set lacks becomes '?'.
PLATFORM_API std::string TextForCodeset(std::string_view cp1252Text, const std::string& codeset);
// The inverse, for what comes from the system in the locale's code set (file and folder
// names, paths): Windows-1252 bytes for the system's texts; a character it lacks becomes '?'.
PLATFORM_API std::string Cp1252FromLocale(std::string_view localeText);
// Writes the text to a stream (standard output, standard error) as the terminal shows it.
PLATFORM_API void WriteTerminal(FILE* stream, std::string_view cp1252Text);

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
