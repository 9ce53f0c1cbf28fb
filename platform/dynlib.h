// Libraries bound at run time by name, as the system does (LoadLibrary/GetProcAddress).
#pragma once
#include <string>
#include <string_view>
#include "platform/export.h"

namespace platform {

class PLATFORM_API DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();  // does not unload: the system keeps its libraries until the end
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // A bare file name ("KestroD.so") is one of the installation's own libraries: the file of
  // that name in "lib" beneath the current folder (the installation folder). A path with a
  // folder (".\KestroRMF\KestroD_RMF.so") is taken relative to the current folder. Refused
  // when others may change the library's folder or anything in it, or a folder between the
  // current folder and it (LibraryFolderRefusal, OthersMayChange).
  bool Open(std::string_view path);
  void Release();  // FreeLibrary
  bool IsOpen() const { return handle_ != nullptr; }
  // A decorated stdcall name ("_Name@8") not found as such binds the plain export "Name".
  void* Symbol(const char* name) const;
  template <typename F>
  F Function(const char* name) const { return reinterpret_cast<F>(Symbol(name)); }
  void* handle() const { return handle_; }

 private:
  void* handle_ = nullptr;
};

// Text of the last loading error (dlerror), empty when none.
PLATFORM_API std::string LastLibraryError();

}  // namespace platform
