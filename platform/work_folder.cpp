// The work folder checked and closed through its descriptor, so that the folder examined is
// the folder changed.
#include "platform/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace platform {
namespace {

// A group that holds no one but this user: named as the user, with no other member listed
// (the user-private groups that a umask of 002 relies on).
bool PrivateGroupOfUser(gid_t gid) {
  const std::string user = UserName(::geteuid());
  std::vector<char> buffer(4096);
  group entry{};
  group* found = nullptr;
  while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 22))
    buffer.resize(buffer.size() * 2);
  if (found == nullptr || user != found->gr_name) return false;
  for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member)
    if (user != *member) return false;
  return true;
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

std::string UserName(uid_t uid) {
  std::vector<char> buffer(1024);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  return found != nullptr ? std::string(found->pw_name) : std::to_string(uid);
}

bool OthersMayChange(const struct ::stat& st) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return true;
  if ((st.st_mode & S_IWOTH) != 0) return true;
  return (st.st_mode & S_IWGRP) != 0 && !PrivateGroupOfUser(st.st_gid);
}

std::string OpenFolderText(std::string_view systemPath, bool accents) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string absolute =
      WithoutTrailingSlash(fs::absolute(ResolvePath(systemPath), ec).lexically_normal().string());
  std::string shown = absolute, owner = "?", mode = "?", close;
  struct stat st {};
  if (::lstat(absolute.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The link is the user's to remove; the folder it leads to may not be theirs to change.
    const fs::path target = fs::canonical(absolute, ec);
    shown += ", link para " + (ec ? std::string("?") : target.string()) + ",";
    close = "remova o link: rm " + absolute;
  }
  if (::stat(absolute.c_str(), &st) == 0) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", st.st_mode & 07777u);
    mode = text;
    owner = UserName(st.st_uid);
    if (close.empty()) {
      if (st.st_uid != ::geteuid() && st.st_uid != 0) close = "chown " + UserName(::geteuid()) + " " + absolute + "; ";
      close = "restrinja-a: " + close + "chmod go-w " + absolute;
    }
  }
  if (close.empty()) close = "restrinja-a: chmod go-w " + absolute;
  return shown + " pode ser alterada por outros " + (accents ? "usuários" : "usuarios") + " (dono " + owner +
         ", modo " + mode + "); " + close;
}

int PrepareWorkFolder(std::string_view systemPath) {
  const std::string path = WithoutTrailingSlash(ResolvePath(systemPath));
  struct stat st;
  if (::stat(ParentOf(path).c_str(), &st) != 0) return errno;
  // Whoever may add to the installation folder could put a link at the work folder's name
  // before it is made, or in its place after it was checked: every later name of the run
  // would lead there.
  if (OthersMayChange(st)) return kFolderOpenToOthers;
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
  if (!OthersMayChange(st)) {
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
  if (OthersMayChange(st)) {
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return ELOOP;
  }
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return OthersMayChange(st) ? kFolderOpenToOthers : 0;
}

}  // namespace platform
