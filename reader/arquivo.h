// A C file that closes itself: the work files and the capture set are read and written
// through it.
#pragma once
#include <cstdio>
#include <memory>

namespace tornel {

struct FechaArquivo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FechaArquivo>;

}  // namespace tornel
