// Console colours: Windows attribute bits to ANSI SGR sequences.
#include "platform/console.h"

#include <unistd.h>

#include "platform/codepage.h"

namespace platform {
namespace {
// Windows orders the colour bits blue, green, red; ANSI red, green, blue.
int AnsiColour(unsigned bits) { return ((bits & 4) ? 1 : 0) | ((bits & 2) ? 2 : 0) | ((bits & 1) ? 4 : 0); }
}  // namespace

std::string AnsiForAttributes(uint16_t attributes) {
  const unsigned fg = attributes & 0xF, bg = (attributes >> 4) & 0xF;
  std::string out = "\x1b[0;";
  out += std::to_string(((fg & 8) ? 90 : 30) + AnsiColour(fg));
  // A black background is the terminal's own, so light themes are not painted black.
  out += ';';
  out += bg == 0 ? std::string("49") : std::to_string(((bg & 8) ? 100 : 40) + AnsiColour(bg));
  out += 'm';
  return out;
}

const char* AnsiReset() { return "\x1b[0m"; }

Console::Console(FILE* stream) : stream_(stream), colours_(stream != nullptr && isatty(fileno(stream))) {}

void Console::SetAttributes(uint16_t attributes) {
  if (!colours_ || stream_ == nullptr) return;
  const std::string seq = AnsiForAttributes(attributes);
  std::fwrite(seq.data(), 1, seq.size(), stream_);
  coloured_ = true;
  current_ = attributes;
}

void Console::Write(std::string_view cp1252Text) {
  if (stream_ == nullptr) return;
  const std::string text = Cp1252ToUtf8(cp1252Text);
  std::fwrite(text.data(), 1, text.size(), stream_);
  std::fflush(stream_);
}

void Console::WriteLine(std::string_view cp1252Text) {
  Write(cp1252Text);
  Write("\n");
}

void Console::Write(std::string_view cp1252Text, uint16_t attributes) {
  const int previous = current_;
  SetAttributes(attributes);
  Write(cp1252Text);
  if (previous >= 0) SetAttributes(static_cast<uint16_t>(previous));
  else ResetAttributes();
}

void Console::ResetAttributes() {
  if (!coloured_ || stream_ == nullptr) return;
  std::fputs(AnsiReset(), stream_);
  std::fflush(stream_);
  coloured_ = false;
  current_ = -1;
}

}  // namespace platform
