// A record file of the fiscal-memory writers on the driver's record-file operations: the
// old file deleted, a new one created, the lines written as fixed byte counts, and every
// failure to write reported.
#pragma once
#include <string>
#include <string_view>

#include "mfd/arquivo_registro.h"

namespace kestro {

class ArquivoRegistro {
 public:
  // Deletes and creates the file (a system path); traces the failure when the log is on.
  bool Abre(const std::string& caminhoSistema);
  // Writes exactly n bytes of the line (zero bytes past its end); false on a failure,
  // after which the file is closed.
  bool Grava(std::string_view linha, size_t n);
  // Closes; false when no file was open.
  bool Fecha();
  const std::string& Caminho() const { return caminho_; }

 private:
  SlotArquivo slot_;
  std::string caminho_;
};

}  // namespace kestro
