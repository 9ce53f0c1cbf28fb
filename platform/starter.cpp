// The start of a program of the installation (Quadrel, Ordalix). The program file has no run
// path and needs none of our libraries, so the loader searches no folder of ours before main;
// here the installation folder, its lib/ and everything in lib/ are checked, and only then is
// the program's body (KESTRO_BODY, in lib/) loaded by its absolute path, with the libraries it
// needs found beside it. Whatever another user could have placed where the loader looks is
// refused before any of it runs. The body is where the program's window toolkit reads its own
// settings and plugins too, so they come after the check as well.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/trust.h"

namespace {

int Refuse(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return KESTRO_REFUSED;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Refuse("Erro ao localizar o programa (/proc/self/exe): " + ec.message());
  const std::string installation = program.parent_path().string();
  const std::string lib = installation + "/lib";
  if (platform::OthersMayChange(installation))
    return Refuse("Pasta de instalacao " + platform::OpenPathText(installation, false));
  if (const std::string refusal = platform::LibraryFolderRefusal(lib); !refusal.empty())
    return Refuse("Erro ao carregar '" KESTRO_BODY "' - " + refusal);
  void* body = ::dlopen((lib + "/" KESTRO_BODY).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (body == nullptr) return Refuse(std::string("Erro ao carregar '" KESTRO_BODY "' - ") + ::dlerror());
  const auto run = reinterpret_cast<int (*)(int, char**)>(::dlsym(body, "ProgramMain"));
  if (run == nullptr) return Refuse(std::string("Erro ao carregar '" KESTRO_BODY "' - ") + ::dlerror());
  return run(argc, argv);
}
