// Fixed-width record lines.
#include "images/linha_registro.h"

#include <cstring>

namespace kestro {

// Starts as blanks of the full width. Then each numeric field that fits inside that width becomes
// '0' characters, so a numeric field that is never set still reads as zeros. A field that reaches
// past the width is left out here and is also skipped by Poe.
LinhaRegistro::LinhaRegistro(std::span<const CampoRegistro> campos, size_t largura)
    : campos_(campos), linha_(largura, ' ') {
  for (const CampoRegistro& c : campos_)
    if (c.numerico && c.pos + c.largura <= largura) linha_.replace(c.pos, c.largura, c.largura, '0');
}

// Only the first field that starts at pos and fits the line is written. For example, with a width
// of 4, the numeric value "12" becomes "0012", the text value "ab" becomes "ab  ", and "123456"
// becomes "1234".
void LinhaRegistro::Poe(uint16_t pos, std::string_view valor) {
  for (const CampoRegistro& c : campos_) {
    if (c.pos != pos || c.pos + c.largura > linha_.size()) continue;
    std::string campo(valor.substr(0, c.largura));
    if (campo.size() < c.largura) {
      if (c.numerico)
        campo.insert(0, c.largura - campo.size(), '0');
      else
        campo.append(c.largura - campo.size(), ' ');
    }
    linha_.replace(c.pos, c.largura, campo);
    return;
  }
}

std::string TextoFixo(const char* texto, size_t largura) {
  // The search stops at largura, so a text with no zero byte is taken at its full width and never
  // read past it. Bytes from 0x80 upward are kept as they are.
  const void* zero = std::memchr(texto, 0, largura);
  const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - texto) : largura;
  std::string t(texto, n);
  for (char& c : t)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return t;
}

std::string TextoFixoLargo(const char* texto, size_t largura) {
  std::string t = TextoFixo(texto, largura);
  t.resize(largura, ' ');
  return t;
}

}  // namespace kestro
