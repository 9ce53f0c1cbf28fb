// An installation folder of a test's own, laid out as the build lays out dist/: the programs
// and templates named are taken from dist/, the libraries (".so") from dist/lib/ into lib/.
// For the test targets, which define KESTRO_DIST_DIR and KESTRO_LIB_DIR.
#pragma once
#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace testkit {

// Copies (or links, which keeps one loaded instance of a library across tests) the named
// files of the build's installation into `folder`, made when missing.
inline void Install(const std::filesystem::path& folder, std::initializer_list<const char*> names,
                    bool link = false) {
  namespace fs = std::filesystem;
  for (const char* name : names) {
    const bool library = std::string_view(name).ends_with(".so");
    const fs::path from = fs::path(library ? KESTRO_LIB_DIR : KESTRO_DIST_DIR) / name;
    const fs::path to = (library ? folder / "lib" : folder) / name;
    fs::create_directories(to.parent_path());
    if (link) fs::create_symlink(from, to);
    else fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  }
}

}  // namespace testkit
