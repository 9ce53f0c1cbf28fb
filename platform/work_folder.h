// The installation's work folder (".\temp\") before a run. Where the installation's folder
// is shared (group or others may write in it) or the work folder itself is, anyone could
// place a link or a file where the run writes: the work folder must then be a real folder of
// this user, it is made private (mode 0700) and the symbolic links found in it, which the
// system never makes, are removed.
#pragma once
#include <string_view>
#include "platform/export.h"

namespace platform {

// Creates the folder (a system path) when missing: mode 0700 in a shared installation.
// 0, or an errno: ELOOP or ENOTDIR when, in a shared installation, the name is a link or no
// folder; EPERM when a shared work folder belongs to another user.
PLATFORM_API int PrepareWorkFolder(std::string_view systemPath);

}  // namespace platform
