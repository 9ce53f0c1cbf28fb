// Outputs that are whole or absent: a file is written under a temporary name in its final
// folder and renamed over the final name only once every write and the close succeeded, so
// a full disk, a kill or a failed step never leaves a half-written file under a final name
// nor destroys the earlier good one. Work files are created exclusively and follow no link.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include "platform/export.h"

namespace platform {

class PLATFORM_API WholeFile {
 public:
  WholeFile() = default;
  ~WholeFile();  // an uncommitted file is removed
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Creates the temporary file beside the final one (a system path; the folder must exist).
  // False with errno in lastError() when it cannot be created.
  bool Open(std::string_view finalSystemPath, mode_t mode = 0644);
  bool IsOpen() const { return fd_ >= 0; }
  // Every byte or false (errno kept: a full disk stays ENOSPC).
  bool Write(const void* data, std::size_t size);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  // For writers that need the descriptor or a path of their own (a database, a signer):
  // whatever they write there is what Commit puts in place.
  int fd() const { return fd_; }
  const std::string& tempPath() const { return temp_; }
  const std::string& finalPath() const { return final_; }

  // Closes and renames over the final name; on any failure the temporary file is removed,
  // the final name left as it was, and false returned with errno in lastError().
  bool Commit();
  // Removes the temporary file; the final name is left as it was.
  void Abort();
  int lastError() const { return lastError_; }

 private:
  int fd_ = -1;
  std::string temp_;
  std::string final_;
  int lastError_ = 0;
};

// Copies `from` over `to` (system paths) through a WholeFile: `to` is the old file or the
// whole copy, never a part. False with errno in *error when given (a short read is EIO).
PLATFORM_API bool CopyFileWhole(std::string_view from, std::string_view to, int* error = nullptr);
// The same copy into an open WholeFile, left uncommitted: the caller may sign it first.
PLATFORM_API bool CopyInto(std::string_view from, WholeFile& out, int* error = nullptr);

// A hidden name in the final file's folder, unique per process and call, for a writer that
// manages its own descriptors and renames the file over its final path itself (a path as
// the file system spells it: ResolvePath's result).
PLATFORM_API std::string TemporaryPathBeside(const std::string& finalPath);

// Creates a work file (a system path) afresh: what stands at the name is removed first (a
// link itself, never its target), then the file is created exclusively without following a
// link. Returns the descriptor (O_CLOEXEC plus `flags`, e.g. O_RDWR) or -1 with errno set.
PLATFORM_API int CreateWorkFile(std::string_view systemPath, int flags, mode_t mode = 0644);

// CreateWorkFile as a stdio stream ("wb" or "w+b"); nullptr with errno set.
PLATFORM_API std::FILE* CreateWorkStream(std::string_view systemPath, const char* mode);
// A stream appending to a work file ("ab"), created when missing; a link at the name,
// symbolic or hard, is refused, never followed (OpenKeptFile). nullptr with errno set.
PLATFORM_API std::FILE* AppendWorkStream(std::string_view systemPath);

// Copies `from` into the work file `to` (system paths), created afresh as CreateWorkFile
// does; a copy that fails leaves nothing at `to`. False with errno in *error when given
// (a full disk stays ENOSPC or EFBIG).
PLATFORM_API bool CopyToWorkFile(std::string_view from, std::string_view to, int* error = nullptr);

}  // namespace platform
