// A record file of the fiscal-memory writers on the driver's record-file operations: the
// old file deleted, a new one created, the lines written as fixed byte counts, and every
// failure to write reported. Lines are gathered and written in large blocks, as a list
// of many thousand short lines otherwise costs a system call each.
#pragma once
#include <string>
#include <string_view>

#include "mfd/arquivo_registro.h"

namespace kestro {

class ArquivoRegistro {
 public:
  ArquivoRegistro() = default;
  ~ArquivoRegistro();  // writes what is still gathered
  ArquivoRegistro(const ArquivoRegistro&) = delete;
  ArquivoRegistro& operator=(const ArquivoRegistro&) = delete;
  // Deletes and creates the file (a system path); traces the failure when the log is on.
  bool Abre(const std::string& caminhoSistema);
  // Writes exactly n bytes of the line (zero bytes past its end); false on a failure,
  // after which the file is closed. The bytes may reach the file only at the next block
  // or at Fecha.
  bool Grava(std::string_view linha, size_t n);
  // Writes what is gathered and closes; false when no file was open or that write failed.
  bool Fecha();
  const std::string& Caminho() const { return caminho_; }

 private:
  bool Descarrega();  // false when the gathered bytes could not be written

  SlotArquivo slot_;
  std::string caminho_;
  std::string pendente_;
};

}  // namespace kestro
