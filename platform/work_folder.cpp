// The work folder checked and closed through its descriptor, so that the folder examined is
// the folder changed.
#include "platform/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace platform {
namespace {

// Removes every link beneath the open folder (the descriptor is taken over): symbolic links,
// and files that have another name elsewhere (a hard link planted while the folder was open).
void RemoveLinks(int folder) {
  DIR* dir = ::fdopendir(folder);
  if (dir == nullptr) {
    ::close(folder);
    return;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1)) {
      ::unlinkat(::dirfd(dir), name.c_str(), 0);
    } else if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) RemoveLinks(sub);
    }
  }
  ::closedir(dir);
}

// The path without the separators that end it ("/" stays).
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder that holds a path ("." for a bare name).
std::string ParentOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

}  // namespace

std::string OpenFolderText(std::string_view systemPath, bool accents) {
  std::error_code ec;
  const std::string path = ResolvePath(systemPath);
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return OpenPathText(WithoutTrailingSlash(ec ? path : absolute.lexically_normal().string()), accents);
}

int PrepareWorkFolder(std::string_view systemPath) {
  const std::string path = WithoutTrailingSlash(ResolvePath(systemPath));
  struct stat st;
  if (::stat(ParentOf(path).c_str(), &st) != 0) return errno;
  // Whoever may add to the installation folder could put a link at the work folder's name
  // before it is made, or in its place after it was checked: every later name of the run
  // would lead there.
  if (OthersMayChange(ParentOf(path))) return kFolderOpenToOthers;
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno;
  if (::fstat(folder, &st) != 0) {
    const int e = errno;
    ::close(folder);
    return e;
  }
  // A folder of another user is theirs to fill with links whenever they like, whatever its
  // mode says now.
  if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    ::close(folder);
    return EPERM;
  }
  if (!OthersMayChange(folder)) {
    ::close(folder);
    return 0;
  }
  // Open to others: closed, if it is ours to close, and emptied of what they may have linked.
  if (st.st_uid != ::geteuid()) {
    ::close(folder);
    return EPERM;
  }
  if ((st.st_mode & 07777) != 0700 && ::fchmod(folder, 0700) != 0) {
    const int e = errno;
    ::close(folder);
    return e;
  }
  RemoveLinks(folder);
  return 0;
}

bool CreateWorkSubfolders(std::string_view workFolder, std::string_view relative) {
  struct stat st;
  if (::stat(ResolvePath(workFolder).c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  std::string path(workFolder);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  errno = 0;
  if (!CreateFolders(path + std::string(relative))) {
    if (errno == 0) errno = EIO;
    return false;
  }
  return true;
}

int PrepareOutputFolder(std::string_view systemPath) {
  const std::string path = WithoutTrailingSlash(ResolvePath(systemPath));
  // 0755 at most: a folder made here is never one others may write in.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  struct stat st;
  // In a folder others may write in the name could be anyone's link, made before the run: it
  // would send the outputs where they chose.
  if (::stat(ParentOf(path).c_str(), &st) != 0) return errno;
  if (OthersMayChange(ParentOf(path))) {
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return ELOOP;
  }
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return OthersMayChange(path) ? kFolderOpenToOthers : 0;
}

bool FolderOfFileIsClosed(std::string_view systemPath) {
  const std::string folder = ParentOf(WithoutTrailingSlash(ResolvePath(systemPath)));
  if (!OthersMayChange(folder)) return true;
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::string text = "ATENCAO: pasta " + OpenFolderText(folder, false) + "; " +
                           std::filesystem::path(ResolvePath(systemPath)).filename().string() + " nao usado\n";
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (said.size() < 100 && said.insert(text).second) std::fputs(text.c_str(), stderr);
  }
  errno = EACCES;
  return false;
}

std::string MakeTrialFolder(std::string_view folder) {
  std::string path = WithoutTrailingSlash(ResolvePath(folder.empty() ? std::string_view(".") : folder));
  path += std::string("/") + kTrialFolderPrefix + "XXXXXX";
  // mkdtemp makes it 0700, whatever the umask.
  if (::mkdtemp(path.data()) == nullptr) return {};
  return path + "/";
}

void RemoveTrialFolders(std::string_view folder) {
  const std::string path = WithoutTrailingSlash(ResolvePath(folder));
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return;
  std::vector<std::string> leftovers;
  const std::string_view prefix(kTrialFolderPrefix);
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix) leftovers.emplace_back(name);
  }
  ::closedir(d);
  for (const std::string& name : leftovers) {
    std::error_code ec;
    // remove_all removes a link itself, not what it leads to.
    std::filesystem::remove_all(path + "/" + name, ec);
  }
}

}  // namespace platform
