// The registry tree and INI files as files in the system folder. Every write rereads the
// file, changes it and replaces it by rename under a lock on its folder, so concurrent
// writers (threads or processes) never lose each other's values and a reader sees either
// the old file or the new one.
#include "platform/store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "platform/paths.h"
#include "platform/trust.h"
#include "platform/whole_file.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// Windows-1252 case folding, as the registry and the profile functions compare names.
unsigned char Fold(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return c;
  }
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string_view UpToNul(std::string_view text) {
  const size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// ---- files -------------------------------------------------------------------------

class FolderLock {
 public:
  // Bounded: a writer that holds the lock for seconds is treated as a failed write.
  explicit FolderLock(const fs::path& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Said once per process for each refusal.
void SayOnce(const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::lock_guard<std::mutex> lock(mutex);
  if (said.size() < 100 && said.insert(text).second) std::fputs(text.c_str(), stderr);
}

// The settings are the user's own: a folder or a file that another user may change would let
// them choose what the driver does as this user (where its log goes, what it sends). Refused,
// and said once, naming it and how to close it.
bool Trusted(const std::string& path, int fd) {
  if (!(fd >= 0 ? OthersMayChange(fd) : OthersMayChange(path))) return true;
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec).lexically_normal();
  SayOnce("ATENCAO: configuracao " + OpenPathText(ec ? path : absolute.string(), false) + "; configuracao ignorada\n");
  return false;
}

// The whole file; a missing file reads as empty. False when it exists but cannot be read, so
// that a write never replaces a file it could not read, and when the folder or the file is not
// the user's to trust (Trusted): nothing is read from it or written in its place.
bool ReadWhole(const fs::path& path, std::string& out) {
  out.clear();
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (path.empty() || !Trusted(folder.string(), -1)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  if (!Trusted(path.string(), fd)) {
    ::close(fd);
    return false;
  }
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) { ::close(fd); return false; }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// Under a hidden name of its own beside the file, created exclusively and following no link
// (WholeFile): nothing another user placed at a fixed name is written through.
bool ReplaceFile(const fs::path& path, const std::string& content) {
  WholeFile file;
  return file.Open(path.string()) && file.Write(content) && file.Commit();
}

// Reads, changes and replaces a file under the folder lock. change returns false to
// leave the file alone (and the write reported as failed); a change that leaves the content
// as it was replaces nothing.
template <typename Change>
bool UpdateFile(const fs::path& path, Change change) {
  std::error_code ec;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  fs::create_directories(folder, ec);
  FolderLock lock(folder);
  if (!lock.held()) return false;
  std::string content;
  if (!ReadWhole(path, content)) return false;
  // A writer killed here left its hidden file; under the lock no live one is at work.
  SweepTemporaries(folder.string(), 0);
  const std::string before = content;
  if (!change(content)) return false;
  // What stands is already what was asked for: a setting written again with its value costs
  // no replacement and no sync.
  if (content == before) return true;
  return ReplaceFile(path, content);
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// ---- registry store ----------------------------------------------------------------
// Format: a comment line, then per key "[key]" and its values "name=value" in insertion
// order. Bytes that would break a line or the syntax are written as %HH.

constexpr char kHex[] = "0123456789ABCDEF";

std::string Escape(std::string_view text, bool isName) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool special = IsControl(c) || c == '%' ||
                         (isName && (c == '=' || c == '[' || c == ']' || c == ';' || c == '#'));
    if (special) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      const char c = static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      if (c != '\0') out += c;
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct StoreValue {
  std::string name;
  std::string data;
};
struct StoreKey {
  std::string name;
  std::vector<StoreValue> values;
};

struct Store {
  std::vector<StoreKey> keys;

  // A key or value name the store never writes (a control byte, NUL among them, or a piece
  // of a path) could never be asked for, and a write under the name it seems to hold would
  // be read back as the old value: it is dropped, with a line on standard error.
  static Store Parse(std::string_view text) {
    Store store;
    StoreKey* current = nullptr;
    size_t number = 0;
    for (std::string_view line : Lines(text)) {
      ++number;
      if (line.empty() || line[0] == ';' || line[0] == '#') continue;
      if (line[0] == '[') {
        const size_t close = line.rfind(']');
        current = nullptr;
        if (close == std::string_view::npos || close <= 1) continue;
        const std::string key = Unescape(line.substr(1, close - 1));
        if (!ValidStoreName(key, true)) DroppedName(number, key);
        else current = &store.Key(key);
        continue;
      }
      const size_t eq = line.find('=');
      if (current == nullptr || eq == std::string_view::npos) continue;  // damaged line
      const std::string name = Unescape(line.substr(0, eq));
      if (!ValidStoreName(name, false)) DroppedName(number, name);
      else current->values.push_back({name, std::string(UpToNul(Unescape(line.substr(eq + 1))))});
    }
    return store;
  }

  // Said once per process for each name of each line (of the first hundred such lines).
  static void DroppedName(size_t line, std::string_view name) {
    SayOnce("ATENCAO: " + Registry::StorePath() + ", linha " + std::to_string(line) + ": nome invalido ignorado (" +
            Escape(name, true) + ")\n");
  }

  std::string Serialise() const {
    std::string out = "; HKEY_LOCAL_MACHINE\\SOFTWARE\\KESTRO\n";
    for (const StoreKey& k : keys) {
      out += '[' + Escape(k.name, true) + "]\n";
      for (const StoreValue& v : k.values) out += Escape(v.name, true) + '=' + Escape(v.data, false) + '\n';
    }
    return out;
  }

  StoreKey* Find(std::string_view name) {
    for (StoreKey& k : keys)
      if (SameName(k.name, name)) return &k;
    return nullptr;
  }

  // The key, created with its parents when asked (as creating a nested key does).
  StoreKey& Key(std::string_view name) {
    if (StoreKey* k = Find(name)) return *k;
    for (size_t sep = name.find('\\'); sep != std::string_view::npos; sep = name.find('\\', sep + 1))
      if (Find(name.substr(0, sep)) == nullptr) keys.push_back({std::string(name.substr(0, sep)), {}});
    keys.push_back({std::string(name), {}});
    return keys.back();
  }

  bool Exists(std::string_view name) const {
    for (const StoreKey& k : keys) {
      if (SameName(k.name, name)) return true;
      if (k.name.size() > name.size() && k.name[name.size()] == '\\' &&
          SameName(std::string_view(k.name).substr(0, name.size()), name))
        return true;
    }
    return false;
  }
};

std::optional<Store> LoadStore() {
  std::string text;
  if (!ReadWhole(Registry::StorePath(), text)) return std::nullopt;
  return Store::Parse(text);
}

StoreValue* FindValue(StoreKey& key, std::string_view name) {
  for (StoreValue& v : key.values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

bool SetValue(StoreKey& key, std::string_view name, std::string_view value) {
  value = UpToNul(value);
  if (StoreValue* v = FindValue(key, name)) v->data.assign(value);
  else key.values.push_back({std::string(name), std::string(value)});
  return true;
}

// ---- INI files -----------------------------------------------------------------------

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Section name of a "[name]" line, or nullopt when the line is not a section header.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line[0] != '[') return std::nullopt;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

struct IniEntry {
  std::string_view name;
  std::string_view value;
};

std::optional<IniEntry> EntryOf(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return std::nullopt;
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return IniEntry{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

bool ValidIniText(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

// ---- public ------------------------------------------------------------------------

std::string SystemFolder() {
  std::string folder;
  if (const char* dir = std::getenv("KESTRO_CONFIG_DIR"); dir != nullptr && *dir != '\0') {
    folder = dir;
  } else {
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr && *home != '\0' ? home : "";
    if (base.empty()) {
      if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        base = pw->pw_dir;
    }
    // A user with no home has no settings: a shared folder such as /tmp would hold whatever
    // settings another user placed there first.
    if (base.empty()) return {};
    folder = base + "/.config/kestro";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

bool ValidStoreName(std::string_view name, bool isKey) {
  if (name.find("..") != std::string_view::npos || name.find('/') != std::string_view::npos)
    return false;
  for (char c : name)
    if (IsControl(static_cast<unsigned char>(c))) return false;
  if (isKey) {
    if (name.empty() || name.front() == '\\' || name.back() == '\\' ||
        name.find("\\\\") != std::string_view::npos)
      return false;
  }
  return true;
}

std::string Registry::StorePath() {
  const std::string folder = SystemFolder();
  return folder.empty() ? std::string() : folder + "/registry.txt";
}

bool Registry::KeyExists(std::string_view key) {
  if (!ValidStoreName(key, true)) return false;
  const auto store = LoadStore();
  return store && store->Exists(key);
}

bool Registry::CreateKey(std::string_view key) {
  if (!ValidStoreName(key, true)) return false;
  return UpdateFile(StorePath(), [&](std::string& content) {
    Store store = Store::Parse(content);
    store.Key(key);
    content = store.Serialise();
    return true;
  });
}

std::optional<std::string> Registry::Read(std::string_view key, std::string_view name) {
  if (!ValidStoreName(key, true) || !ValidStoreName(name, false)) return std::nullopt;
  auto store = LoadStore();
  if (!store) return std::nullopt;
  StoreKey* k = store->Find(key);
  if (k == nullptr) return std::nullopt;
  const StoreValue* v = FindValue(*k, name);
  if (v == nullptr) return std::nullopt;
  return v->data;
}

bool Registry::Write(std::string_view key, std::string_view name, std::string_view value) {
  return WriteValues(key, {{std::string(name), std::string(UpToNul(value))}});
}

bool Registry::WriteValues(std::string_view key,
                           const std::vector<std::pair<std::string, std::string>>& values) {
  if (!ValidStoreName(key, true)) return false;
  for (const auto& [name, value] : values)
    if (!ValidStoreName(name, false)) return false;
  return UpdateFile(StorePath(), [&](std::string& content) {
    Store store = Store::Parse(content);
    StoreKey& k = store.Key(key);
    for (const auto& [name, value] : values) SetValue(k, name, value);
    content = store.Serialise();
    return true;
  });
}

bool Registry::WriteKeys(const std::vector<KeyValues>& keys) {
  for (const auto& [key, values] : keys) {
    if (!ValidStoreName(key, true)) return false;
    for (const auto& [name, value] : values)
      if (!ValidStoreName(name, false)) return false;
  }
  return UpdateFile(StorePath(), [&](std::string& content) {
    Store store = Store::Parse(content);
    for (const auto& [key, values] : keys) {
      StoreKey& k = store.Key(key);
      for (const auto& [name, value] : values) SetValue(k, name, value);
    }
    content = store.Serialise();
    return true;
  });
}

bool Registry::DeleteValue(std::string_view key, std::string_view name) {
  if (!ValidStoreName(key, true) || !ValidStoreName(name, false)) return false;
  return UpdateFile(StorePath(), [&](std::string& content) {
    Store store = Store::Parse(content);
    StoreKey* k = store.Find(key);
    if (k == nullptr) return false;
    for (auto it = k->values.begin(); it != k->values.end(); ++it) {
      if (SameName(it->name, name)) {
        k->values.erase(it);
        content = store.Serialise();
        return true;
      }
    }
    return false;
  });
}

std::vector<std::pair<std::string, std::string>> Registry::Values(std::string_view key) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!ValidStoreName(key, true)) return out;
  auto store = LoadStore();
  if (!store) return out;
  if (StoreKey* k = store->Find(key))
    for (const StoreValue& v : k->values) out.emplace_back(v.name, v.data);
  return out;
}

std::vector<std::string> Registry::ValueNames(std::string_view key) {
  std::vector<std::string> names;
  for (auto& [name, value] : Values(key)) names.push_back(std::move(name));
  return names;
}

IniFile::IniFile(std::string path) : path_(ResolvePath(path)) {}

IniFile IniFile::SystemIni(std::string_view fileName) {
  const std::string folder = SystemFolder();
  return IniFile(folder.empty() ? std::string() : folder + "/" + std::string(fileName));
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view name) const {
  std::string text;
  if (!ReadWhole(path_, text)) return std::nullopt;
  bool inSection = false;
  for (std::string_view line : Lines(text)) {
    if (auto s = SectionOf(line)) {
      if (inSection) break;  // the first section of that name is the one read
      inSection = SameName(*s, section);
      continue;
    }
    if (!inSection) continue;
    auto entry = EntryOf(line);
    if (!entry || !SameName(entry->name, name)) continue;
    std::string_view v = entry->value;
    // One pair of enclosing quotes is dropped, as the profile functions do.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return std::string(v);
  }
  return std::nullopt;
}

std::string IniFile::Read(std::string_view section, std::string_view name,
                          std::string_view fallback) const {
  auto value = Read(section, name);
  return value ? *value : std::string(fallback);
}

bool IniFile::Write(std::string_view section, std::string_view name, std::string_view value) {
  value = UpToNul(value);
  section = Trim(section);
  name = Trim(name);
  if (section.empty() || name.empty() || !ValidStoreName(section, false) ||
      !ValidStoreName(name, false) || section.find(']') != std::string_view::npos ||
      name.find('=') != std::string_view::npos || name.front() == ';' || name.front() == '[' ||
      !ValidIniText(value))
    return false;
  return UpdateFile(path_, [&](std::string& content) {
    const std::string eol = content.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const auto lines = Lines(content);
    const std::string entry = std::string(name) + "=" + std::string(value);
    std::string out;
    auto emit = [&](std::string_view line) { out.append(line.data(), line.size()); out += eol; };
    bool inSection = false, done = false;
    size_t lastInSection = std::string::npos;  // index of the section's last non-blank line
    size_t sectionStart = std::string::npos;
    for (size_t i = 0; i < lines.size() && sectionStart == std::string::npos; ++i)
      if (auto s = SectionOf(lines[i]); s && SameName(*s, section)) sectionStart = i;
    if (sectionStart != std::string::npos) {
      lastInSection = sectionStart;
      for (size_t i = sectionStart + 1; i < lines.size() && !SectionOf(lines[i]); ++i)
        if (!Trim(lines[i]).empty()) lastInSection = i;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > sectionStart && sectionStart != std::string::npos && SectionOf(lines[i])) inSection = false;
      if (i == sectionStart) inSection = true;
      if (inSection && !done && i != sectionStart) {
        if (auto e = EntryOf(lines[i]); e && SameName(e->name, name)) {
          emit(std::string(e->name) + "=" + std::string(value));  // keeps the stored spelling
          done = true;
          continue;
        }
      }
      emit(lines[i]);
      if (i == lastInSection && !done) {  // a new entry follows the section's last line
        emit(entry);
        done = true;
      }
    }
    if (!done) {
      if (!out.empty()) emit("");
      emit("[" + std::string(section) + "]");
      emit(entry);
    }
    content = std::move(out);
    return true;
  });
}

}  // namespace platform
