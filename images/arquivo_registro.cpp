// Record files of the fiscal-memory writers.
#include "images/arquivo_registro.h"

#include <unistd.h>

#include "link/driver_log.h"
#include "platform/paths.h"

namespace kestro {

bool ArquivoRegistro::Abre(const std::string& caminhoSistema) {
  Kestro_Util_FechaArquivo(slot_);
  caminho_ = platform::ResolvePath(caminhoSistema);
  ::unlink(caminho_.c_str());  // a file only, never a folder of that name; no stale bytes
  if (Kestro_Util_AbreArquivo(caminho_.c_str(), slot_) != 1) {
    if (LogAtivo()) Kestro_Util_Log("ERRO: ABRIR ARQUIVO");
    return false;
  }
  return true;
}

bool ArquivoRegistro::Grava(std::string_view linha, size_t n) {
  if (!slot_.Valido() || n > static_cast<size_t>(kTamanhoLinhaRegistro)) return false;
  const std::string texto(linha.substr(0, n));
  return Kestro_Util_GravaArquivo(slot_, texto.c_str(), static_cast<int>(n)) == 1;
}

bool ArquivoRegistro::Fecha() {
  if (!slot_.Valido()) return false;
  Kestro_Util_FechaArquivo(slot_);
  return true;
}

}  // namespace kestro
