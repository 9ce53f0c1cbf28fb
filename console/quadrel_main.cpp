// Quadrel, the console decoder: runs in its own installation folder.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/quadrel.h"

namespace {

// Standard error where it is not where the console lines go already.
bool ErrosAParte() {
  struct stat saida {}, erros {};
  if (fstat(STDERR_FILENO, &erros) != 0) return false;
  if (fstat(STDOUT_FILENO, &saida) != 0) return true;
  return saida.st_dev != erros.st_dev || saida.st_ino != erros.st_ino;
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Every relative path of the system lies in the installation folder.
  if (!ec && chdir(exe.parent_path().c_str()) != 0) return kestro::quadrel::kErro;
  platform::Console console(stdout);
  std::unique_ptr<platform::Console> erros;
  if (ErrosAParte()) erros = std::make_unique<platform::Console>(stderr);
  kestro::quadrel::Quadrel quadrel(console, erros.get());
  const std::string programa = ec ? std::string("Quadrel") : platform::Cp1252FromLocale(exe.stem().string());
  return quadrel.Executa(programa, std::vector<std::string>(argv + 1, argv + argc));
}
