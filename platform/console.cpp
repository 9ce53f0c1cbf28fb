// Console colours: Windows attribute bits to ANSI SGR sequences.
#include "platform/console.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/codepage.h"
#include "platform/interrupt.h"

namespace platform {
namespace {
// Windows orders the colour bits blue, green, red; ANSI red, green, blue.
int AnsiColour(unsigned bits) { return ((bits & 4) ? 1 : 0) | ((bits & 2) ? 2 : 0) | ((bits & 1) ? 4 : 0); }
}  // namespace

std::string AnsiForAttributes(uint16_t attributes) {
  if (attributes == 0x07) return AnsiReset();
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

namespace {

bool IsUtf8OrAscii(const std::string& codeset) {
  std::string c;
  for (unsigned char ch : codeset)
    if (std::isalnum(ch)) c += static_cast<char>(std::toupper(ch));
  return c.empty() || c == "UTF8" || c == "ANSIX341968" || c == "ASCII" || c == "USASCII";
}

// The code set of the user's locale, looked up again only when the locale settings change.
std::string LocaleCodeset() {
  static std::mutex mutex;
  static std::string key = "\x01", codeset;
  std::string now;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    now += v != nullptr ? v : "";
    now += '\n';
  }
  const std::lock_guard<std::mutex> lock(mutex);
  if (now != key) {
    key = now;
    codeset.clear();
    if (locale_t loc = newlocale(LC_CTYPE_MASK, "", nullptr)) {
      codeset = nl_langinfo_l(CODESET, loc);
      freelocale(loc);
    }
  }
  return codeset;
}

}  // namespace

namespace {

// The text in another code set by iconv; a byte with no character there becomes '?'.
// nullopt when iconv knows none of the two.
std::optional<std::string> Convert(std::string_view text, const std::string& to, const std::string& from) {
  iconv_t cd = iconv_open((to + "//TRANSLIT").c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  std::string in(text);
  char* src = in.data();
  size_t left = in.size();
  char buffer[256];
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof buffer;
    const size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += '?';
      ++src;
      --left;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string TextForCodeset(std::string_view text, const std::string& codeset) {
  if (IsUtf8OrAscii(codeset)) return Cp1252ToUtf8(text);
  return Convert(text, codeset, "CP1252").value_or(Cp1252ToUtf8(text));
}

std::string TerminalText(std::string_view text) { return TextForCodeset(text, LocaleCodeset()); }

std::string Cp1252FromLocale(std::string_view text) {
  const std::string codeset = LocaleCodeset();
  if (IsUtf8OrAscii(codeset)) return Utf8ToCp1252(text);
  return Convert(text, "CP1252", codeset).value_or(Utf8ToCp1252(text));
}

void WriteTerminal(FILE* stream, std::string_view text) {
  if (stream == nullptr) return;
  const std::string out = TerminalText(text);
  errno = 0;
  std::fwrite(out.data(), 1, out.size(), stream);
  std::fflush(stream);
  // Its reader gone (a pipe into `head`), the process ends as an interrupted one: SIGPIPE
  // alone would end it without a word.
  if (errno == EPIPE) InterruptAs(SIGPIPE);
}

Console::Console(FILE* stream) : stream_(stream), colours_(stream != nullptr && isatty(fileno(stream))) {}

void Console::SetAttributes(uint16_t attributes) {
  if (!colours_ || stream_ == nullptr) return;
  const std::string seq = AnsiForAttributes(attributes);
  std::fwrite(seq.data(), 1, seq.size(), stream_);
  coloured_ = true;
  current_ = attributes;
}

void Console::Write(std::string_view cp1252Text) { WriteTerminal(stream_, cp1252Text); }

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
