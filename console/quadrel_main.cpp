// Quadrel, the console decoder: runs in its own installation folder.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/quadrel.h"

int main(int argc, char** argv) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Every relative path of the system lies in the installation folder.
  if (!ec && chdir(exe.parent_path().c_str()) != 0) return kestro::quadrel::kErro;
  platform::Console console(stdout);
  kestro::quadrel::Quadrel quadrel(console);
  const std::string programa = ec ? std::string("Quadrel") : exe.stem().string();
  return quadrel.Executa(programa, std::vector<std::string>(argv + 1, argv + argc));
}
