// Fixed-width field formatters of the FI and FIR command families: each writes its field
// (without a terminator) into the caller's command and tells whether the field is valid.
#pragma once
#include <cstddef>

// The text blank-filled or cut to `largura`; false when absent, empty or holding a
// character below 0x20.
bool Kestro_Util_CampoTexto(char* destino, const char* texto, size_t largura);
// The text's characters from its right end, '0' once it is used up; false when absent or
// empty, or at the first character that is not a digit (already written).
bool Kestro_Util_CampoNumerico(char* destino, const char* texto, size_t largura);
// Four digits of a percentage, two on each side of the separator ("12,5" gives 1250, "7"
// gives 0700); false when absent or empty, or when one of the four is not a digit.
bool Kestro_Util_CampoPercentual(char* destino, const char* texto);
