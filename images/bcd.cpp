// BCD conversions shared by the image reader, its record builders and the selection.
#include "images/bcd.h"

namespace kestro {

std::string DigitosBcd(const uint8_t* bcd, size_t n) {
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out += static_cast<char>('0' + (bcd[i] >> 4));
    out += static_cast<char>('0' + (bcd[i] & 0x0F));
  }
  return out;
}

uint64_t NumeroDecimal(const std::string& texto) {
  uint64_t valor = 0;
  // Digits past the nineteenth are ignored, which keeps the value below 10^19 and within uint64_t;
  // "0123x" gives 123.
  for (size_t i = 0; i < texto.size() && i < 19; ++i) {
    const char c = texto[i];
    if (c < '0' || c > '9') break;
    valor = valor * 10 + static_cast<uint64_t>(c - '0');
  }
  return valor;
}

std::string DataBcd(const uint8_t* data) {
  // The year byte is data[2]: {0x15, 0x03, 0x08} gives "20080315", and a year byte 0x95 gives
  // "1995…".
  std::string out = data[2] >= 0x90 ? "19" : "20";
  out += DigitosBcd(data + 2, 1);
  out += DigitosBcd(data + 1, 1);
  out += DigitosBcd(data, 1);
  return out;
}

std::string DataHoraBcd(const uint8_t* dataHora) {
  if (dataHora[0] == 0xFF) return "0010100000000";
  uint8_t copia[6];
  for (int i = 0; i < 6; ++i) copia[i] = dataHora[i];
  // Bit 7 of the hour byte is the summer-time digit, and 0x3F clears bits 6 and 7: an hour byte
  // 0x93 gives '1' and hour "13".
  const char verao = (copia[3] & 0x80) ? '1' : '0';
  copia[3] &= 0x3F;
  return verao + DigitosBcd(copia, 6);
}

std::string HoraBcd(const uint8_t* hora) {
  const uint8_t h[3] = {static_cast<uint8_t>(hora[0] & 0x3F), hora[1], hora[2]};
  return DigitosBcd(h, 3);
}

// The bytes are taken in the order 2, 3, 1, 0 (century, year, month, day): {0x10, 0x02, 0x20,
// 0x08} gives "20080210".
std::string DataMovimento(const uint8_t* data) {
  return DigitosBcd(data + 2, 1) + DigitosBcd(data + 3, 1) + DigitosBcd(data + 1, 1) +
         DigitosBcd(data, 1);
}

}  // namespace kestro
