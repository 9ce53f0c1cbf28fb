// The installation's work folder (".\temp\") and output folders before a run. A folder of
// another user, or one that group or others may write in without the sticky bit, lets them
// exchange what it holds (the work folder, an output folder) for a link while the run uses
// it, whatever the run checked before: such an installation folder is refused, as are such
// output folders. Where the installation folder is shared with the sticky bit, or the work
// folder itself is open, the work folder must be a real folder of this user: it is made
// private (mode 0700) and the links found in it, which the system never makes, are removed.
#pragma once
#include <string_view>
#include "platform/export.h"

namespace platform {

// The refusal of a folder that belongs to another user (not root), or that group or others
// may write in and has no sticky bit (no errno: the caller names the folder and how to close
// it, chown and chmod go-w).
inline constexpr int kFolderOpenToOthers = -1;

// Creates the folder (a system path) when missing: mode 0700 in a shared installation.
// 0; kFolderOpenToOthers when others may change the installation folder (its parent); or an
// errno: ELOOP or ENOTDIR when, in a shared installation, the name is a link or no folder;
// EPERM when a shared work folder belongs to another user.
PLATFORM_API int PrepareWorkFolder(std::string_view systemPath);

// Creates the folders of `relative` (a system path) beneath the work folder, which must
// exist: a work folder gone in the middle of a run is not made again (it would not be the
// folder that was checked). False with errno set (ENOENT when the work folder is gone).
PLATFORM_API bool CreateWorkSubfolders(std::string_view workFolder, std::string_view relative);

// One folder of the outputs (a system path whose parent exists): created when missing with
// no write access for group and others, whatever the umask. 0; kFolderOpenToOthers when it
// exists and others may change it (as above); or an errno.
PLATFORM_API int PrepareOutputFolder(std::string_view systemPath);

}  // namespace platform
