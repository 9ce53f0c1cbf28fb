// A record file of the Ato COTEPE writers: the old file deleted, a new one created, the
// lines written as fixed byte counts, and every failure to write reported.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace kestro {

class ArquivoRegistro {
 public:
  // Deletes and creates the file (a system path); traces the failure when the log is on.
  bool Abre(const std::string& caminhoSistema);
  // Writes exactly n bytes of the line (zero bytes past its end); false on a failure,
  // after which the file is closed.
  bool Grava(std::string_view linha, size_t n);
  // Closes; false when the data could not be flushed.
  bool Fecha();
  const std::string& Caminho() const { return caminho_; }

 private:
  struct FechaArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FechaArquivo> arquivo_;
  std::string caminho_;
};

}  // namespace kestro
