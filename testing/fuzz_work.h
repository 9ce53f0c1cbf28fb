// The process of a capture fuzz target: no serial port probed, a system folder of its own,
// and a working folder of its own (in memory where /dev/shm is, removed at the end) whose
// "w" folder each input starts afresh, with the database templates of the build at hand.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

namespace testkit::fuzz {

inline void PrepareProcess() {
  for (int n = 1; n <= 14; ++n) setenv(("KESTRO_COM" + std::to_string(n)).c_str(), "none", 1);
  std::string folder = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/kestro-fuzz-XXXXXX"
                                                                  : "/tmp/kestro-fuzz-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) {
    std::perror("fuzz working folder");
    std::exit(1);
  }
  static const std::string made = folder;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(made, ec);
  });
  std::filesystem::create_directory("config");
  setenv("KESTRO_CONFIG_DIR", (folder + "/config").c_str(), 1);
}

// A template of the build, read once.
inline const std::string& Template(const std::string& name) {
  static std::map<std::string, std::string> read;
  auto it = read.find(name);
  if (it == read.end()) {
    std::ifstream in(std::string(KESTRO_DIST_DIR) + "/" + name, std::ios::binary);
    it = read.emplace(name, std::string(std::istreambuf_iterator<char>(in), {})).first;
  }
  return it->second;
}

inline void FreshFolder() {
  std::error_code ec;
  std::filesystem::remove_all("w", ec);
  std::filesystem::create_directory("w");
}

inline void Write(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testkit::fuzz
