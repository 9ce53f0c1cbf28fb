// System paths with Windows' case-insensitive component matching.
#include "platform/paths.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <vector>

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
std::string MatchEntry(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::exists(dir / name, ec)) return name;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (strcasecmp(entry.c_str(), name.c_str()) == 0) return entry;
  }
  return name;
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

bool FolderExists(std::string_view systemPath) {
  std::error_code ec;
  return fs::is_directory(ResolvePath(systemPath), ec);
}

bool RemoveFile(std::string_view systemPath) {
  std::error_code ec;
  return fs::remove(ResolvePath(systemPath), ec);
}

bool CopyFileTo(std::string_view from, std::string_view to, bool overwrite) {
  std::error_code ec;
  const auto options = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  return fs::copy_file(ResolvePath(from), ResolvePath(to), options, ec) && !ec;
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
