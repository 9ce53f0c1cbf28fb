// One fixed-width Ato COTEPE line built from its field table: numeric fields start as
// "0" characters and take values zero-filled on the left, text fields start blank and
// take values blank-filled on the right; a longer value keeps its left part.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestro {

struct CampoRegistro {
  uint16_t pos;
  uint16_t largura;
  bool numerico;
};

class LinhaRegistro {
 public:
  LinhaRegistro(std::span<const CampoRegistro> campos, size_t largura);
  // Sets the field that starts at pos; a position that starts no field is a fault of
  // the caller's table and is ignored.
  void Poe(uint16_t pos, std::string_view valor);
  // The line followed by CR LF.
  std::string Texto() const { return linha_ + "\r\n"; }

 private:
  std::span<const CampoRegistro> campos_;
  std::string linha_;
};

// A fixed-width text of the image or the printer up to its first zero byte; any other
// control byte becomes a blank, so a damaged text can never break a record line.
std::string TextoFixo(const char* texto, size_t largura);
inline std::string TextoFixo(const uint8_t* texto, size_t largura) {
  return TextoFixo(reinterpret_cast<const char*>(texto), largura);
}
// The same, blank-filled to its full width.
std::string TextoFixoLargo(const char* texto, size_t largura);

}  // namespace kestro
