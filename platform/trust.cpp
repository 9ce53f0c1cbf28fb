// Owner, mode bits and POSIX ACLs (libacl) of what the programs trust. With an ACL the mode's
// group bits are only its mask: the entries decide who may write.
#include "platform/trust.h"

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
namespace {

// A group that holds no one but this user: named as the user, with no other member listed,
// and no other user's primary group (the user-private groups that a umask of 002 relies on).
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
  // The user database is walked once at a time: its walk is the process's.
  static std::mutex walk;
  const std::lock_guard<std::mutex> lock(walk);
  bool alone = true;
  ::setpwent();
  passwd account{};
  passwd* next = nullptr;
  std::vector<char> line(4096);
  for (;;) {
    const int e = ::getpwent_r(&account, line.data(), line.size(), &next);
    if (e == ERANGE && line.size() < (1u << 20)) {
      line.resize(line.size() * 2);
      continue;
    }
    if (e != 0 || next == nullptr) break;
    if (account.pw_gid == gid && user != account.pw_name) {
      alone = false;
      break;
    }
  }
  ::endpwent();
  return alone;
}

// True when an ACL entry lets someone but the user and root, or a group other than the user's
// private group, write (`gid`: the file's own group). The minimal ACL of a file without one
// stands for its mode bits.
bool AclLetsOthersWrite(acl_t acl, gid_t gid) {
  bool masked = false, maskWrites = true;
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_permset_t perms;
    if (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK && acl_get_permset(entry, &perms) == 0) {
      masked = true;
      maskWrites = acl_get_perm(perms, ACL_WRITE) == 1;
    }
  }
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_permset_t perms;
    if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &perms) != 0) return true;
    if (acl_get_perm(perms, ACL_WRITE) != 1) continue;
    if (tag == ACL_OTHER) return true;
    // The mask bounds every entry but the owner's and the others'.
    if (tag == ACL_USER_OBJ || tag == ACL_MASK || (masked && !maskWrites)) continue;
    void* qualifier = tag == ACL_USER || tag == ACL_GROUP ? acl_get_qualifier(entry) : nullptr;
    bool theirs = false;
    if (tag == ACL_USER) {
      const uid_t uid = qualifier != nullptr ? *static_cast<uid_t*>(qualifier) : ::geteuid() + 1;
      theirs = uid != ::geteuid() && uid != 0;
    } else if (tag == ACL_GROUP) {
      theirs = qualifier == nullptr || !PrivateGroupOfUser(*static_cast<gid_t*>(qualifier));
    } else if (tag == ACL_GROUP_OBJ) {
      theirs = !PrivateGroupOfUser(gid);
    }
    if (qualifier != nullptr) acl_free(qualifier);
    if (theirs) return true;
  }
  return false;
}

// The group-write part of the check for the ACL of this type; nullopt when the file system
// keeps no ACLs.
std::optional<bool> AclOpen(const std::string& path, acl_type_t type, gid_t gid) {
  acl_t acl = acl_get_file(path.c_str(), type);
  if (acl == nullptr) {
    if (errno == ENOTSUP || errno == ENOSYS) return std::nullopt;
    return true;
  }
  const bool open = AclLetsOthersWrite(acl, gid);
  acl_free(acl);
  return open;
}

// The descriptor's file by a path libacl can read: the process's own link to it.
std::string OwnLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

std::string UserName(uid_t uid) {
  std::vector<char> buffer(1024);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  return found != nullptr ? std::string(found->pw_name) : std::to_string(uid);
}

bool OthersMayChange(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return true;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return true;
  if ((st.st_mode & S_IWOTH) != 0) return true;
  const std::string link = OwnLink(fd);
  const std::optional<bool> access = AclOpen(link, ACL_TYPE_ACCESS, st.st_gid);
  if (!access) return (st.st_mode & S_IWGRP) != 0 && !PrivateGroupOfUser(st.st_gid);
  if (*access) return true;
  return S_ISDIR(st.st_mode) && AclOpen(link, ACL_TYPE_DEFAULT, st.st_gid).value_or(false);
}

bool OthersMayChange(const std::string& path) {
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  const bool open = OthersMayChange(fd);
  ::close(fd);
  return open;
}

std::string OpenPathText(const std::string& path, bool accents) {
  namespace fs = std::filesystem;
  std::string shown = path, owner = "?", mode = "?", close;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The link is the user's to remove; what it leads to may not be theirs to change.
    std::error_code ec;
    const fs::path target = fs::canonical(path, ec);
    shown += ", link para " + (ec ? std::string("?") : target.string()) + ",";
    close = "remova o link: rm " + path;
  }
  if (::stat(path.c_str(), &st) == 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", st.st_mode & 07777u);
    mode = text;
    owner = UserName(st.st_uid);
    // Extended entries, or a folder's default ACL.
    const bool acl = acl_extended_file(path.c_str()) == 1;
    if (acl) mode += " com ACL";
    if (close.empty()) {
      if (st.st_uid != ::geteuid() && st.st_uid != 0) close = "chown " + UserName(::geteuid()) + " " + path + "; ";
      if (acl) close += "setfacl -bk " + path + "; ";
      close = "restrinja-a: " + close + "chmod go-w " + path;
    }
  }
  if (close.empty()) close = "restrinja-a: chmod go-w " + path;
  return shown + " pode ser alterada por outros " + (accents ? "usuários" : "usuarios") + " (dono " + owner +
         ", modo " + mode + "); " + close;
}

std::string LibraryFolderRefusal(const std::string& folder) {
  if (OthersMayChange(folder)) return "pasta " + OpenPathText(folder, false);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return {};  // nothing to load from: the loader says so
  std::string refusal;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    bool open = OthersMayChange(path);
    if (!open && S_ISLNK(st.st_mode)) {
      // A link leads where its target's folder says who may exchange it.
      std::error_code ec;
      const std::filesystem::path target = std::filesystem::canonical(path, ec);
      open = !ec && OthersMayChange(target.parent_path().string());
    }
    if (open) {
      refusal = "biblioteca " + OpenPathText(path, false);
      break;
    }
  }
  ::closedir(dir);
  return refusal;
}

}  // namespace platform
