// The byte-delta transform of the settings record and the history records:
// stored[i] = plain[i] - plain[i-1] (mod 256), plain[-1] = 0; and back.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kestro {

inline void CodificaDelta(uint8_t* dados, size_t n) {
  uint8_t anterior = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t simples = dados[i];
    dados[i] = static_cast<uint8_t>(simples - anterior);
    anterior = simples;
  }
}

inline void DecodificaDelta(uint8_t* dados, size_t n) {
  uint8_t anterior = 0;
  for (size_t i = 0; i < n; ++i) {
    dados[i] = static_cast<uint8_t>(dados[i] + anterior);
    anterior = dados[i];
  }
}

}  // namespace kestro
