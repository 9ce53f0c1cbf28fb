// Driver exports of the record decompressor: the whole frames file to the two
// detail-tape streams, frame stripping alone, and one block.
#include "mfd/descompactar_pfd.h"

#include <memory>
#include <string>

#include "mfd/descompactador.h"

KESTRO_EXPORT int Kestro_MFD_DescompactarPFD(const char* framesFile, const char* outputFolder) {
  if (framesFile == nullptr) return 0;
  std::string erro;
  return kestro::pfd::Descompacta(framesFile, outputFolder ? outputFolder : "", erro) ? 1 : 0;
}

KESTRO_EXPORT int Kestro_MFD_SeparaQuadrosPFD(const char* framesFile, const char* cleanFile) {
  if (framesFile == nullptr || cleanFile == nullptr) return 0;
  std::string erro;
  return kestro::pfd::SeparaQuadros(framesFile, cleanFile, erro) ? 1 : 0;
}

KESTRO_EXPORT const unsigned char* Kestro_MFD_DecodificaBlocoPFD(const unsigned char* block,
                                                                 short length, short* outLength) {
  // One decoder per calling thread: the result stays valid until that thread's next call.
  thread_local std::unique_ptr<kestro::pfd::DescompactadorPFD> descompactador;
  if (outLength != nullptr) *outLength = 0;
  if (length <= 0) return nullptr;
  if (!descompactador) descompactador = std::make_unique<kestro::pfd::DescompactadorPFD>();
  if (!descompactador->DecodificaBloco(block, static_cast<std::size_t>(length))) return nullptr;
  if (outLength != nullptr) *outLength = static_cast<short>(descompactador->TamanhoSaida());
  return descompactador->Saida();
}
