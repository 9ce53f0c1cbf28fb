// System paths (".\temp\qm510\mfd\MFD.mdb") on Linux: '\' becomes '/', and each
// component that does not exist with the exact spelling is matched without regard to
// case against what exists, as on Windows. Every file and folder the system opens or
// creates goes through here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "platform/export.h"

namespace platform {

// Linux path for a system path; new components keep the spelling given.
PLATFORM_API std::string ResolvePath(std::string_view systemPath);

// Creates the folder and its parents (each through the case-insensitive match).
// Returns false when a component cannot be created.
PLATFORM_API bool CreateFolders(std::string_view systemPath);

PLATFORM_API bool FileExists(std::string_view systemPath);
// True when an entry exists whose name matches the last component of a system path, which
// may hold the wildcards '*' and '?' of a Windows file search; letters match without regard
// to case, and '[' is a plain character.
PLATFORM_API bool AnyFileMatches(std::string_view systemPattern);
PLATFORM_API bool FolderExists(std::string_view systemPath);
PLATFORM_API bool RemoveFile(std::string_view systemPath);
// The file's birth time (seconds since the epoch, UTC), where the file system keeps one.
PLATFORM_API std::optional<int64_t> FileCreationTime(std::string_view systemPath);

// The copy is created afresh and follows no link (CopyToWorkFile); without `overwrite` a
// name already taken is left alone and the copy refused.
PLATFORM_API bool CopyFileTo(std::string_view from, std::string_view to, bool overwrite = true);
// Appends the whole of from at the end of to (made when missing), copied inside the kernel
// where the file system can; false when a read, a write or the close fails, or when a link,
// symbolic or hard, stands at `to` (OpenKeptFile).
PLATFORM_API bool AppendFileTo(std::string_view from, std::string_view to);

}  // namespace platform
