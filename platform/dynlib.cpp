// Run-time binding by name. RTLD_LOCAL keeps each library's symbols to itself, as on
// Windows; one instance per process comes from the loader matching an already loaded
// object by SONAME or by file, so KestroD's own KestroDec.so and the front end's are one.
#include "platform/dynlib.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

#include "platform/paths.h"
#include "platform/trust.h"

namespace platform {
namespace {
thread_local std::string lastError;

void Remember(const char* fallback) {
  const char* text = dlerror();
  lastError = text != nullptr ? text : fallback;
}
}  // namespace

DynamicLibrary::~DynamicLibrary() = default;

bool DynamicLibrary::Open(std::string_view path) {
  // Without a folder dlopen would search the library path; the system means the program's
  // own libraries. They live in a folder that holds only them: a library anyone else could
  // place or change there, or a folder they could exchange for their own (anywhere from the
  // current folder down to the library), would run as this user.
  const bool bare = path.find_first_of("/\\") == std::string_view::npos;
  const std::string name = bare ? ".\\lib\\" + std::string(path) : std::string(path);
  // An absolute name also keeps the loader from taking a library loaded earlier from another
  // current folder for this one just because both were opened as "./lib/Name.so".
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(ResolvePath(name), ec).lexically_normal();
  const std::string resolved = ec ? "./" + ResolvePath(name) : absolute.string();
  if (!ec) {
    namespace fs = std::filesystem;
    const fs::path relative = fs::path(ResolvePath(name)).lexically_normal();
    if (relative.is_relative()) {
      // The folders from the current one down to the library's, which is checked below.
      fs::path folder = fs::current_path(ec);
      std::vector<fs::path> above{folder};
      for (const fs::path& part : relative.parent_path())
        if (part != ".") above.push_back(folder /= part);
      above.pop_back();
      for (const fs::path& p : above)
        if (!ec && OthersMayChange(p.string())) {
          lastError = "pasta " + OpenPathText(p.string(), false);
          return false;
        }
    }
    if (std::string refusal = LibraryFolderRefusal(absolute.parent_path().string()); !refusal.empty()) {
      lastError = std::move(refusal);
      return false;
    }
  }
  dlerror();
  void* handle = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    Remember("cannot load library");
    return false;
  }
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = handle;
  return true;
}

void DynamicLibrary::Release() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr || name == nullptr) {
    lastError = "library not loaded";
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (symbol != nullptr) return symbol;
  Remember("symbol not found");
  // Exports carry plain names; a caller binding the decorated stdcall name gets the plain one.
  const std::string_view decorated(name);
  const size_t at = decorated.rfind('@');
  if (decorated.size() > 2 && decorated[0] == '_' && at != std::string_view::npos && at > 1 &&
      at + 1 < decorated.size() &&
      decorated.find_first_not_of("0123456789", at + 1) == std::string_view::npos) {
    const std::string plain(decorated.substr(1, at - 1));
    dlerror();
    symbol = dlsym(handle_, plain.c_str());
  }
  return symbol;
}

std::string LastLibraryError() { return lastError; }

}  // namespace platform
