// Record files of the fiscal-memory writers.
#include "images/arquivo_registro.h"

#include <unistd.h>

#include <cstring>

#include "link/driver_log.h"
#include "platform/paths.h"

namespace kestro {

bool ArquivoRegistro::Abre(const std::string& caminhoSistema) {
  caminho_ = platform::ResolvePath(caminhoSistema);
  ::unlink(caminho_.c_str());  // a file only, never a folder of that name
  arquivo_.reset(std::fopen(caminho_.c_str(), "w+b"));
  if (!arquivo_) {
    if (LogAtivo()) {
      Kestro_Util_Log("INVALID HANDLE  - ABRIR ARQUIVO");
      Kestro_Util_Log("ERRO: ABRIR ARQUIVO");
    }
    return false;
  }
  return true;
}

bool ArquivoRegistro::Grava(std::string_view linha, size_t n) {
  if (!arquivo_) return false;
  const size_t texto = std::min(linha.size(), n);
  bool ok = std::fwrite(linha.data(), 1, texto, arquivo_.get()) == texto;
  for (size_t i = texto; ok && i < n; ++i) ok = std::fputc(0, arquivo_.get()) != EOF;
  if (!ok) arquivo_.reset();
  return ok;
}

bool ArquivoRegistro::Fecha() {
  if (!arquivo_) return false;
  std::FILE* f = arquivo_.release();
  const bool flushed = std::fflush(f) == 0;
  return (std::fclose(f) == 0) && flushed;
}

}  // namespace kestro
