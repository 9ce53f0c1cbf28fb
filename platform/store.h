// The registry tree HKEY_LOCAL_MACHINE\SOFTWARE\KESTRO as a file-backed store, and INI
// files for the INI fallback, both in the system folder (KESTRO_CONFIG_DIR, default
// ~/.config/kestro). Values are strings. Writes are atomic (temporary file then rename)
// under a file lock; names that could escape the store are refused like a failed write.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "platform/export.h"

namespace platform {

// The "system folder": where the store and the INI fallback live. Created on demand; empty
// for a user with no home folder, who then has no settings (reads find nothing, writes fail).
// A store or INI file, or its folder, that another user may change is not read or written
// (said once on the standard error).
PLATFORM_API std::string SystemFolder();

// True when a key or value name is acceptable: not empty for keys, no "..", no '/',
// no control characters. Sub-keys are separated by '\'.
PLATFORM_API bool ValidStoreName(std::string_view name, bool isKey);

class PLATFORM_API Registry {
 public:
  // key is relative to SOFTWARE\KESTRO, e.g. "ECF" or "PT8800\GERAL"; case-insensitive.
  static bool KeyExists(std::string_view key);
  static bool CreateKey(std::string_view key);
  static std::optional<std::string> Read(std::string_view key, std::string_view name);
  // Creates the key when missing. False when the name is refused or the store cannot be written.
  // Bytes after a NUL are dropped, as a string value ends at its terminator.
  static bool Write(std::string_view key, std::string_view name, std::string_view value);
  // Several values of one key in one replacement of the file (one lock, one sync).
  static bool WriteValues(std::string_view key,
                          const std::vector<std::pair<std::string, std::string>>& values);
  // Several keys, each created when missing and given its values, in one replacement of the
  // file: all of them or, when a name is refused or the store cannot be written, none.
  using KeyValues = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;
  static bool WriteKeys(const std::vector<KeyValues>& keys);
  static bool DeleteValue(std::string_view key, std::string_view name);
  static std::vector<std::string> ValueNames(std::string_view key);
  // Names and values in insertion order.
  static std::vector<std::pair<std::string, std::string>> Values(std::string_view key);
  // Path of the backing file (for tests and diagnostics).
  static std::string StorePath();
};

// A real INI file; sections and names compare without regard to case, as on Windows.
// Reads trim blanks and one pair of enclosing quotes, as GetPrivateProfileString does.
// A real INI has no escapes, so a value with a line break is refused (Write false).
class PLATFORM_API IniFile {
 public:
  explicit IniFile(std::string path);  // a system path (through ResolvePath) or a Linux path
  // The INI fallback of the driver: "KestroFI32.ini" in the system folder.
  static IniFile SystemIni(std::string_view fileName);
  std::optional<std::string> Read(std::string_view section, std::string_view name) const;
  std::string Read(std::string_view section, std::string_view name, std::string_view fallback) const;
  bool Write(std::string_view section, std::string_view name, std::string_view value);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace platform
