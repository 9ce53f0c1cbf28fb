// Record files of the fiscal-memory writers.
#include "images/arquivo_registro.h"

#include <sys/stat.h>

#include "link/driver_log.h"
#include "platform/paths.h"

namespace kestro {
namespace {
constexpr size_t kBloco = size_t{1} << 16;
}  // namespace

ArquivoRegistro::~ArquivoRegistro() = default;

bool ArquivoRegistro::Descarrega() {
  if (ok_ && !pendente_.empty() && !arquivo_->Write(pendente_)) ok_ = false;
  pendente_.clear();
  return ok_;
}

bool ArquivoRegistro::Abre(const std::string& caminhoSistema) {
  arquivo_.reset();
  pendente_.clear();
  platform::SweepBeside(caminhoSistema);  // what a writer killed here left
  auto arquivo = std::make_unique<platform::WholeFile>();
  // A folder at the name can never take the file: it is not opened, as a write there fails.
  struct stat st {};
  ok_ = !(::stat(platform::ResolvePath(caminhoSistema).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) &&
        arquivo->OpenWorkFile(caminhoSistema);
  if (!ok_) {
    if (LogAtivo()) Kestro_Util_Log("ERRO: ABRIR ARQUIVO");
    return false;
  }
  arquivo_ = std::move(arquivo);
  return true;
}

bool ArquivoRegistro::Grava(std::string_view linha, size_t n) {
  if (!ok_ || n > static_cast<size_t>(kTamanhoLinhaRegistro)) return false;
  if (pendente_.empty()) pendente_.reserve(kBloco + kTamanhoLinhaRegistro);
  AcrescentaLinhaRegistro(pendente_, linha, n);
  return pendente_.size() < kBloco || Descarrega();
}

bool ArquivoRegistro::Fecha() {
  if (arquivo_ == nullptr) return false;
  // Whole or not at all, but not synced: the record files are read back by the join of the
  // same run, whose own file is the one made durable.
  const bool ok = Descarrega() && arquivo_->CommitWorkFile();
  arquivo_.reset();
  ok_ = false;
  return ok;
}

std::string ArquivoRegistro::CaminhoEscrita() const { return arquivo_ != nullptr ? arquivo_->tempPath() : std::string(); }

}  // namespace kestro
