// The test kit's file preload (disco_cheio: a full disk, a failing sync, a writer stopped or
// killed at a file) for a child process, with the sanitizers' setting a preloaded library
// needs: it comes before their runtime. Header-only; the test binary defines
// KESTRO_DISCO_CHEIO_LIB.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

namespace testkit {

// This process's sanitizer settings with the preload's one, as NAME=value.
inline std::string AsanComPreload() {
  const char* antes = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (antes != nullptr && *antes != '\0' ? std::string(antes) + ":" : "") +
         "verify_asan_link_order=0";
}

// The preload's environment and `mais` after it, as NAME=value each (for StartProgram).
inline std::vector<std::string> AmbientePreload(const std::vector<std::string>& mais = {}) {
  std::vector<std::string> ambiente{std::string("LD_PRELOAD=") + KESTRO_DISCO_CHEIO_LIB, AsanComPreload()};
  ambiente.insert(ambiente.end(), mais.begin(), mais.end());
  return ambiente;
}

// The same as assignments for a shell's command line, a blank after them.
inline std::string PreloadNoComando() {
  return std::string("LD_PRELOAD=") + KESTRO_DISCO_CHEIO_LIB + " " + AsanComPreload() + " ";
}

}  // namespace testkit
