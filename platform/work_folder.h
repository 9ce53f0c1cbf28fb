// The installation's work folder (".\temp\") and output folders before a run. A folder of
// another user, or one that group or others may write in, lets them add to it or exchange what
// it holds (the work folder, an output folder, a library) for a link while the run uses it,
// whatever the run checked before: such an installation folder is refused, sticky or not, as
// are such output folders. A work folder of the user's own that others may write in is made
// private (mode 0700) and the links found in it, which the system never makes, are removed.
#pragma once
#include <sys/stat.h>

#include <string>
#include <string_view>
#include "platform/export.h"

namespace platform {

// The refusal of a folder that belongs to another user (not root), or that group or others
// may write in (no errno: the caller names the folder and how to close it, OpenFolderText).
inline constexpr int kFolderOpenToOthers = -1;

// True when someone but this user and root could change the folder or file of this status:
// it is another user's, or others may write it, the sticky bit or not (it keeps no one from
// adding a name). A group-write bit counts unless the group is the user's private group
// (named as the user, with no other member listed).
PLATFORM_API bool OthersMayChange(const struct ::stat& st);

// The name of a user, or its number when it has none.
PLATFORM_API std::string UserName(uid_t uid);

// "<absolute path> pode ser alterada por outros usuarios (dono <owner>, modo <mode>); restrinja-a:
// [chown <user> <path>; ]chmod go-w <path>", for a folder (a system path) others may change;
// a link names the folder it leads to and is to be removed. `accents` writes "usuários".
PLATFORM_API std::string OpenFolderText(std::string_view systemPath, bool accents);

// Creates the folder (a system path) when missing. 0; kFolderOpenToOthers when others may
// change the installation folder (its parent); EPERM when the work folder belongs to another
// user (not root: OpenFolderText names it), or is open to others and cannot be closed; or
// another errno.
PLATFORM_API int PrepareWorkFolder(std::string_view systemPath);

// Creates the folders of `relative` (a system path) beneath the work folder, which must
// exist: a work folder gone in the middle of a run is not made again (it would not be the
// folder that was checked). False with errno set (ENOENT when the work folder is gone).
PLATFORM_API bool CreateWorkSubfolders(std::string_view workFolder, std::string_view relative);

// One folder of the outputs or of the captures (a system path whose parent exists): created
// when missing with no write access for group and others, whatever the umask. 0;
// kFolderOpenToOthers when others may change it (as above; a link is judged by the folder it
// leads to); ELOOP when it is a link in a parent others may change; or another errno.
PLATFORM_API int PrepareOutputFolder(std::string_view systemPath);

}  // namespace platform
