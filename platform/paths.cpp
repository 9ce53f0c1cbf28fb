// System paths with Windows' case-insensitive component matching.
#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/descriptor_copy.h"
#include "platform/output_file.h"
#include "platform/whole_file.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

std::vector<std::string> SplitComponents(std::string_view path, bool& absolute) {
  std::vector<std::string> parts;
  std::string current;
  absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

// The existing entry of dir whose name equals name without regard to case, if any.
// Names that do not exist are looked up often (files about to be made or removed), so
// the folder is read with readdir rather than building a path per entry.
std::string MatchEntry(const fs::path& dir, const std::string& name) {
  struct stat st;
  if (::stat((dir / name).c_str(), &st) == 0) return name;
  DIR* folder = ::opendir(dir.c_str());
  if (folder == nullptr) return name;
  std::string found = name;
  while (const dirent* e = ::readdir(folder)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(folder);
  return found;
}

}  // namespace

std::string ResolvePath(std::string_view systemPath) {
  bool absolute = false;
  const auto parts = SplitComponents(systemPath, absolute);
  fs::path result = absolute ? fs::path("/") : fs::path();
  for (const auto& part : parts) {
    if (part == ".") {
      if (result.empty()) result = ".";
      continue;
    }
    if (part == "..") {
      result /= "..";
      continue;
    }
    const fs::path dir = result.empty() ? fs::path(".") : result;
    result /= MatchEntry(dir, part);
  }
  std::string out = result.empty() ? std::string(".") : result.string();
  // A trailing separator names a folder; keep it so callers can append a file name.
  if (!systemPath.empty() && (systemPath.back() == '\\' || systemPath.back() == '/') &&
      out.back() != '/')
    out += '/';
  return out;
}

bool CreateFolders(std::string_view systemPath) {
  bool absolute = false;
  const auto parts = SplitComponents(systemPath, absolute);
  fs::path result = absolute ? fs::path("/") : fs::path();
  for (const auto& part : parts) {
    if (part == "." || part == "..") {
      result /= part;
      continue;
    }
    const fs::path dir = result.empty() ? fs::path(".") : result;
    result /= MatchEntry(dir, part);
    std::error_code ec;
    if (!fs::is_directory(result, ec)) {
      if (!fs::create_directory(result, ec) && !fs::is_directory(result, ec)) return false;
    }
  }
  return true;
}

bool FileExists(std::string_view systemPath) {
  std::error_code ec;
  return fs::is_regular_file(ResolvePath(systemPath), ec);
}

namespace {

// A name as a glob(3) pattern: Windows' two wildcards kept, letters of either case,
// everything else taken literally.
std::string GlobPattern(std::string_view name, bool wildcards) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (wildcards && (c == '*' || c == '?')) {
      out += c;
    } else if (wildcards && std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out;
}

}  // namespace

bool AnyFileMatches(std::string_view systemPattern) {
  const size_t slash = systemPattern.find_last_of("\\/");
  const std::string_view name =
      slash == std::string_view::npos ? systemPattern : systemPattern.substr(slash + 1);
  if (name.find_first_of("*?") == std::string_view::npos) {
    std::error_code ec;
    return !name.empty() && fs::exists(ResolvePath(systemPattern), ec);
  }
  const std::string folder =
      slash == std::string_view::npos ? std::string() : ResolvePath(systemPattern.substr(0, slash + 1));
  const std::string pattern = GlobPattern(folder, false) + GlobPattern(name, true);
  glob_t found{};
  const bool any = ::glob(pattern.c_str(), GLOB_NOSORT | GLOB_PERIOD, nullptr, &found) == 0 &&
                     found.gl_pathc > 0;
  ::globfree(&found);
  return any;
}

bool FolderExists(std::string_view systemPath) {
  std::error_code ec;
  return fs::is_directory(ResolvePath(systemPath), ec);
}

bool RemoveFile(std::string_view systemPath) {
  std::error_code ec;
  return fs::remove(ResolvePath(systemPath), ec);
}

bool CopyFileTo(std::string_view from, std::string_view to, bool overwrite) {
  struct stat st;
  if (!overwrite && ::lstat(ResolvePath(to).c_str(), &st) == 0) return false;
  return CopyToWorkFile(from, to);
}

bool AppendFileTo(std::string_view from, std::string_view to) {
  Descriptor entrada{::open(ResolvePath(from).c_str(), O_RDONLY | O_CLOEXEC)};
  // Not O_APPEND: the kernel's copy refuses a target opened so. A link at the target,
  // symbolic or hard, is refused, never followed.
  Descriptor saida{OpenKeptFile(to, O_WRONLY | O_CREAT, 0666)};
  if (entrada.fd < 0 || saida.fd < 0 || ::lseek(saida.fd, 0, SEEK_END) < 0) return false;
  if (const int e = CopyDescriptor(entrada.fd, saida.fd); e != 0) {
    errno = e;
    return false;
  }
  const int fd = saida.fd;
  saida.fd = -1;
  return ::close(fd) == 0;
}

}  // namespace platform

namespace platform {

std::optional<int64_t> FileCreationTime(std::string_view systemPath) {
  struct statx st {};
  const std::string path = ResolvePath(systemPath);
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &st) != 0) return std::nullopt;
  if ((st.stx_mask & STATX_BTIME) == 0) return std::nullopt;
  return static_cast<int64_t>(st.stx_btime.tv_sec);
}

}  // namespace platform
