// A C file that closes itself: the work files and the capture set are read and written
// through it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace tornel {

struct FechaArquivo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FechaArquivo>;

// An existing work file (a path as the file system spells it) opened with the stdio mode
// ("rb" or "r+b") only when it is a plain file of its own: a link at the name, or a file that
// has another name too, is not followed (nullptr). `size` receives its length.
Arquivo AbreArquivoTrabalho(const std::string& path, const char* mode, uint64_t* size = nullptr);

}  // namespace tornel
