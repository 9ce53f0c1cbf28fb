// Record files of the fiscal-memory writers.
#include "images/arquivo_registro.h"

#include "link/driver_log.h"
#include "platform/paths.h"

namespace kestro {
namespace {
constexpr size_t kBloco = size_t{1} << 16;
}  // namespace

ArquivoRegistro::~ArquivoRegistro() { Descarrega(); }

bool ArquivoRegistro::Descarrega() {
  if (pendente_.empty()) return slot_.Valido();
  const bool ok = slot_.Valido() && Escreve(slot_, pendente_.data(), pendente_.size()) == 1;
  pendente_.clear();
  return ok;
}

bool ArquivoRegistro::Abre(const std::string& caminhoSistema) {
  Descarrega();
  Kestro_Util_FechaArquivo(slot_);
  caminho_ = platform::ResolvePath(caminhoSistema);
  // Created afresh: no stale bytes, and a link at the name is replaced, never followed.
  if (CriaArquivoRegistro(caminho_.c_str(), slot_) != 1) {
    if (LogAtivo()) Kestro_Util_Log("ERRO: ABRIR ARQUIVO");
    return false;
  }
  return true;
}

bool ArquivoRegistro::Grava(std::string_view linha, size_t n) {
  if (!slot_.Valido() || n > static_cast<size_t>(kTamanhoLinhaRegistro)) return false;
  if (pendente_.empty()) pendente_.reserve(kBloco + kTamanhoLinhaRegistro);
  AcrescentaLinhaRegistro(pendente_, linha, n);
  return pendente_.size() < kBloco || Descarrega();
}

bool ArquivoRegistro::Fecha() {
  if (!slot_.Valido()) return false;
  const bool ok = Descarrega();
  Kestro_Util_FechaArquivo(slot_);
  return ok;
}

}  // namespace kestro
