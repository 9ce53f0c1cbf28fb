// A record file of the fiscal-memory writers: written beside its name, the lines as fixed
// byte counts, and put in place whole once closed (not synced: the join that reads them
// makes its own file durable); a file not closed, or whose write failed, leaves the earlier
// file of the name as it was. Lines are gathered and written in
// large blocks, as a list of many thousand short lines otherwise costs a system call each.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "mfd/arquivo_registro.h"
#include "platform/whole_file.h"

namespace kestro {

class ArquivoRegistro {
 public:
  ArquivoRegistro() = default;
  ~ArquivoRegistro();  // a file not closed is dropped
  ArquivoRegistro(const ArquivoRegistro&) = delete;
  ArquivoRegistro& operator=(const ArquivoRegistro&) = delete;
  // Starts the file (a system path), dropping one not closed; traces the failure when the
  // log is on.
  bool Abre(const std::string& caminhoSistema);
  // Writes exactly n bytes of the line (zero bytes past its end); false on a failure,
  // after which nothing more is written. The bytes may reach the file only at the next
  // block or at Fecha.
  bool Grava(std::string_view linha, size_t n);
  // Writes what is gathered and puts the file in place; false when no file was open, a
  // write failed or the file could not be put in place whole.
  bool Fecha();
  // The file being written, as a path that reads it (its times, for E11).
  std::string CaminhoEscrita() const;

 private:
  bool Descarrega();  // false when the gathered bytes could not be written

  std::unique_ptr<platform::WholeFile> arquivo_;
  bool ok_ = false;
  std::string pendente_;
};

}  // namespace kestro
