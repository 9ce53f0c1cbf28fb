// Driver exports of the record decompressor: the whole frames file to the two
// detail-tape streams, frame stripping alone, and one block.
#include "mfd/descompactar_pfd.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "mfd/descompactador.h"

namespace {

// Holds the text of the last failed Kestro_MFD_DescompactarPFD. It sits behind a mutex because the
// decode export and the error export may run on different threads and both touch it.
struct ErroPFD {
  std::mutex trava;
  std::string texto;
};
// The function-local static is built on first use. Both exports reach the same instance through
// this call.
ErroPFD& UltimoErro() {
  static ErroPFD e;
  return e;
}

}  // namespace

KESTRO_EXPORT int Kestro_MFD_DescompactarPFD(const char* framesFile, const char* outputFolder) {
  std::string erro;
  // A null framesFile short-circuits, so Descompacta never runs. A null outputFolder is passed on
  // as an empty folder.
  const bool ok = framesFile != nullptr && kestro::pfd::Descompacta(framesFile, outputFolder ? outputFolder : "", erro);
  // Set after the call, because Descompacta was skipped and left erro empty.
  if (framesFile == nullptr) erro = "nenhum arquivo de quadros";
  ErroPFD& e = UltimoErro();
  const std::lock_guard<std::mutex> trava(e.trava);
  // A success clears the text, so the error export then reports an empty string of length 0.
  e.texto = ok ? std::string() : erro;
  return ok ? 1 : 0;
}

KESTRO_EXPORT int Kestro_MFD_ErroDescompactarPFD(char* texto, int tamanho) {
  ErroPFD& e = UltimoErro();
  const std::lock_guard<std::mutex> trava(e.trava);
  if (texto != nullptr && tamanho > 0) {
    // Copies at most tamanho-1 bytes to leave room for the NUL. For example, a 30-byte text with
    // tamanho 10 copies 9 bytes, puts the NUL at index 9 and returns 30, so the caller can retry
    // with 31.
    const size_t n = std::min(e.texto.size(), static_cast<size_t>(tamanho) - 1);
    std::memcpy(texto, e.texto.data(), n);
    texto[n] = '\0';
  }
  return static_cast<int>(e.texto.size());
}

KESTRO_EXPORT int Kestro_MFD_SeparaQuadrosPFD(const char* framesFile, const char* cleanFile) {
  // Any message SeparaQuadros writes into erro is dropped; the error export keeps only
  // Descompacta's text.
  if (framesFile == nullptr || cleanFile == nullptr) return 0;
  std::string erro;
  return kestro::pfd::SeparaQuadros(framesFile, cleanFile, erro) ? 1 : 0;
}

KESTRO_EXPORT const unsigned char* Kestro_MFD_DecodificaBlocoPFD(const unsigned char* block,
                                                                 short length, short* outLength) {
  // One decoder per calling thread: the result stays valid until that thread's next call.
  thread_local std::unique_ptr<kestro::pfd::DescompactadorPFD> descompactador;
  // Cleared first so that every null return leaves *outLength at 0.
  if (outLength != nullptr) *outLength = 0;
  if (length <= 0) return nullptr;
  if (!descompactador) descompactador = std::make_unique<kestro::pfd::DescompactadorPFD>();
  if (!descompactador->DecodificaBloco(block, static_cast<std::size_t>(length))) return nullptr;
  if (outLength != nullptr) *outLength = static_cast<short>(descompactador->TamanhoSaida());
  return descompactador->Saida();
}
