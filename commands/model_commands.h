// ESC command bytes of the FI reports and readings that differ by model: one row per model,
// the last row for every model not named before it.
#pragma once
#include <cstdint>

namespace kestro {

struct ComandosModelo {
  const char* modelo;  // nullptr: any other model
  bool prefixo;        // the model's name starts Produto ("QM270R" is a QM270)
  uint8_t leituraX;    // 0: the model has no X reading
  uint8_t abreRelatorio;
  uint8_t fechaRelatorio;
  uint8_t memoriaFiscal;  // the fiscal-memory readings, followed by 'X' (printed) or 'S'
  uint8_t reducaoZ;       // 0: the model has no Z reduction of this family
};

// The row of the model in Produto.
const ComandosModelo& ComandosDoModelo();

}  // namespace kestro
