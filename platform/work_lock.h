// One run at a time in an installation: an exclusive lock on its work folder, taken at the
// start of a run and held to its end. The system lets it go however the process ends, so a
// run that was killed never leaves the installation locked.
#pragma once
#include <string_view>
#include "platform/export.h"

namespace platform {

class PLATFORM_API WorkFolderLock {
 public:
  WorkFolderLock() = default;
  ~WorkFolderLock() { Unlock(); }
  WorkFolderLock(const WorkFolderLock&) = delete;
  WorkFolderLock& operator=(const WorkFolderLock&) = delete;

  // Takes the lock of the folder (a system path; the folder must exist) without waiting.
  // False when another holder has it (lastError() EWOULDBLOCK) or the folder does not open.
  bool TryLock(std::string_view folder);
  void Unlock();
  bool locked() const { return fd_ >= 0; }
  int lastError() const { return lastError_; }

 private:
  int fd_ = -1;
  int lastError_ = 0;
};

}  // namespace platform
