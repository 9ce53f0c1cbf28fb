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

// Removes every symbolic link beneath the open folder (the descriptor is taken over).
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
    if (S_ISLNK(st.st_mode)) {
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
  const bool sharedInstallation = (st.st_mode & kOthersWrite) != 0;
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

}  // namespace platform
