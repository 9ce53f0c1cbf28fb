// Who besides the user may change a file or folder the programs trust: the installation and
// its folders, the libraries, the templates, the signing key, the settings store. Compiled
// into libplatform.so and into each program's starter, which checks the installation before
// anything of ours is loaded (platform/starter.cpp): one check, whoever runs it. Plain Linux
// paths only, so that the starter needs nothing else of the platform layer.
#pragma once
#include <sys/types.h>

#include <string>
#include "platform/export.h"

namespace platform {

// True when someone but this user and root could change the file or folder open at `fd` (any
// descriptor, O_PATH too): it is another user's; others may write it, the sticky bit or not
// (it keeps no one from adding a name); a group may write it that is not the user's private
// group (named as the user, no other member listed, and no other user's primary group); or an
// ACL entry lets another user or group write it, and for a folder its default ACL, which
// whatever is made in it takes. An ACL that cannot be read counts as open.
PLATFORM_API bool OthersMayChange(int fd);
// The same for a path, followed when a link; false with errno set when it cannot be opened.
PLATFORM_API bool OthersMayChange(const std::string& path);

// The name of a user, or its number when it has none.
PLATFORM_API std::string UserName(uid_t uid);

// "<path> pode ser alterada por outros usuarios (dono <owner>, modo <mode>[ com ACL]);
// restrinja-a: [chown <user> <path>; ][setfacl -bk <path>; ]chmod go-w <path>" for a file or
// folder (an absolute Linux path) others may change; a link names where it leads and is to be
// removed. `accents` writes "usuários".
PLATFORM_API std::string OpenPathText(const std::string& path, bool accents);

// Empty when no one but the user and root may change the folder of a program's libraries or
// anything in it (a library, or what a link there leads to and its folder), whatever the
// loader might take from it; else the refusal: "pasta "/"biblioteca " and OpenPathText.
PLATFORM_API std::string LibraryFolderRefusal(const std::string& folder);

}  // namespace platform
