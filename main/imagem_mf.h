// The fiscal-memory image a front end is given, checked before any step: the readers take
// only a whole image (ImagemMF, 1 MB) whose header names the printer, and every file made
// from another would carry a wrong or blank serial number.
#pragma once
#include <cstdint>
#include <string>

namespace kestro {

inline constexpr uint64_t kTamanhoImagemMF = 0x100000;

struct ImagemMF {
  enum Defeito { kNenhum, kLeitura, kTamanho, kFabricacao };
  Defeito defeito = kNenhum;
  uint64_t tamanho = 0;
  int erro = 0;  // errno of kLeitura
};

// kTamanho when the file is not exactly 1 MB; kFabricacao when the fabrication number of
// its header (20 bytes at offset 144) is blank or holds a byte that is no printable text.
ImagemMF VerificaImagemMF(const std::string& caminho);

}  // namespace kestro
