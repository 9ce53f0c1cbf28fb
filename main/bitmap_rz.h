// A Z report read by the scanner: its frames stored as "rz.bin" in ".\temp\", decompressed
// into the Z-report work folder, and named after the model and serial number the frames
// themselves carry, as the member ".5" of a capture set in ".\mfd\".
#pragma once
#include <string>
#include <string_view>

#include "main/componentes.h"

namespace kestro::ordalix {

// The model name of a model code of the first stream ("10053" gives "QM510"); false and
// the model unchanged for a code not in the table.
bool NomeModelo(const std::string& codigo, std::string& modelo);
// Field n (from 1) of a record whose fields end with the byte 0xFF, at most `limite`
// characters; empty when the record has fewer fields.
std::string CampoRegistro(std::string_view dados, int campo, size_t limite);

struct ResultadoBitmap {
  int codigo = 0;        // 0 done; 1 or 2 failed
  std::string mensagem;  // the member's path, or the error text
};
ResultadoBitmap DesempacotaBitmapRZ(Driver& driver, const unsigned char* quadros, int tamanho);

}  // namespace kestro::ordalix
