// A ring store of length-prefixed texts that mirrors the printer's own stores (8192 and
// 65534 bytes), so that a later record finds a text by the offset the printer gave it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kestro {

class GuardaTextos {
 public:
  explicit GuardaTextos(uint32_t tamanho) : tamanho_(tamanho) {}

  // Zeroes the store and starts it linear at offset 0.
  void Inicia();
  // Stores one entry (2-byte big-endian length, then the bytes); texts below 3 bytes are not kept.
  void Guarda(const void* dados, uint16_t comprimento);
  // The same with the mode flag set to 1 first, as the Z-report layout's printer stores its
  // item entries and closing messages: an entry goes wherever it still fits before the store's
  // end, and at 0 only when it does not.
  void GuardaLinear(const void* dados, uint16_t comprimento);
  // The text at `deslocamento`, at most `maximo` bytes; never read past the store's end.
  std::string Recupera(uint32_t deslocamento, uint16_t maximo) const;

  uint32_t Tamanho() const { return tamanho_; }
  uint8_t Estado() const { return estado_; }  // 0 never started, 1 linear, 2 wrapped

 private:
  uint16_t ComprimentoEm(uint32_t posicao) const;

  uint32_t tamanho_;
  std::vector<uint8_t> area_;
  uint32_t escrita_ = 0;
  uint32_t maisAntiga_ = 0;
  uint32_t fimDados_ = 0;
  uint8_t estado_ = 0;
};

// The decoder's operations on its two stores (`GuardaTextos8K`, `GuardaTextos64K`); the offset
// text goes in and the fetched text comes out through the store's work text.
void Kestro_MFD_IniciaGuardaTextos();
void Kestro_MFD_GuardaTexto(const void* dados, uint16_t comprimento);
int Kestro_MFD_RecuperaTexto();
void Kestro_MFD_IniciaGuardaTextos64K();
void Kestro_MFD_GuardaTexto64K(const void* dados, uint16_t comprimento);
int Kestro_MFD_RecuperaTexto64K();

}  // namespace kestro
