// The work folder checked and closed through its descriptor, so that the folder examined is
// the folder changed.
#include "platform/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/paths.h"

namespace platform {
namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

// Someone but this user (and root) could rename or replace the folder's entries: the folder
// is another user's, or group or others may write in it without the sticky bit.
bool OthersMayChange(const struct stat& st) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return true;
  return (st.st_mode & kOthersWrite) != 0 && (st.st_mode & S_ISVTX) == 0;
}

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

}  // namespace

int PrepareWorkFolder(std::string_view systemPath) {
  namespace fs = std::filesystem;
  std::string path = ResolvePath(systemPath);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const fs::path parent = fs::path(path).parent_path();
  struct stat st;
  if (::stat(parent.empty() ? "." : parent.c_str(), &st) != 0) return errno;
  // Whoever may rename the work folder away could put a link in its place after it was
  // checked: every later name of the run would lead there.
  if (OthersMayChange(st)) return kFolderOpenToOthers;
  const bool sharedInstallation = (st.st_mode & kOthersWrite) != 0;  // with the sticky bit
  if (::mkdir(path.c_str(), sharedInstallation ? 0700 : 0777) != 0 && errno != EEXIST) return errno;
  // In a shared installation the name itself could be anyone's link.
  const int folder =
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (sharedInstallation ? O_NOFOLLOW : 0));
  if (folder < 0) {
    const int e = errno;
    return sharedInstallation && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? ELOOP : e;
  }
  if (::fstat(folder, &st) != 0) {
    const int e = errno;
    ::close(folder);
    return e;
  }
  if (!sharedInstallation && (st.st_mode & kOthersWrite) == 0) {
    ::close(folder);
    return 0;
  }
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
  std::string path = ResolvePath(systemPath);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // 0755 at most: a folder made here is never one others may write in.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  struct stat st;
  // In a folder others may write in (a shared installation, sticky) the name could be
  // anyone's link, made before the run: it would send the outputs where they chose.
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (::stat(parent.empty() ? "." : parent.c_str(), &st) != 0) return errno;
  if ((st.st_mode & kOthersWrite) != 0) {
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return ELOOP;
  }
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return OthersMayChange(st) ? kFolderOpenToOthers : 0;
}

}  // namespace platform
