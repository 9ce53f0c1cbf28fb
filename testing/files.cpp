#include "testing/files.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testkit {

void EmptyTestFolders() {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (const char* sistema = std::getenv("KESTRO_CONFIG_DIR"); sistema != nullptr && *sistema != '\0')
    for (const auto& e : fs::directory_iterator(sistema, ec)) fs::remove_all(e.path(), ec);
  for (const auto& e : fs::directory_iterator(fs::current_path(), ec)) fs::remove_all(e.path(), ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int WithFileSizeLimit(std::size_t bytes, const std::function<int()>& call) {
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // The signal would end the process; the failed write is what the test looks at.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
  const int result = call();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  return result;
}

}  // namespace testkit
