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
#include "platform/trust.h"

namespace platform {

// The refusal of a folder that belongs to another user (not root), or that group or others
// may write in (no errno: the caller names the folder and how to close it, OpenFolderText).
inline constexpr int kFolderOpenToOthers = -1;

// OpenPathText for a folder given as a system path, named by its absolute path.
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

// The folder that holds a file written or read back outside the installation's own folders
// (the driver's log, return and data files, an export): true when no one but the user and
// root may change it. Otherwise false (errno EACCES), and the refusal, naming the folder and
// how to close it, said once on the standard error.
PLATFORM_API bool FolderOfFileIsClosed(std::string_view systemPath);

// A private folder (mode 0700) for a decoder's repair trials, made beside the stream files
// they copy, in `folder` (a system path): kTrialFolderPrefix and six characters of its own.
// Its path with a trailing '/'; empty with errno set when none could be made. A run killed
// during the trials leaves it: RemoveTrialFolders at the next run's start takes it away.
inline constexpr char kTrialFolderPrefix[] = "reparo_";
PLATFORM_API std::string MakeTrialFolder(std::string_view folder);
// Removes from `folder` (a system path) the trial folders earlier runs left; links of that
// name are removed, never followed. Call it where no run can be using them: under the work-folder lock.
PLATFORM_API void RemoveTrialFolders(std::string_view folder);

}  // namespace platform
