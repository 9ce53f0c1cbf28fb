// Fixed-width fields of the record files: characters of a set, and a value filtered or
// trimmed, then filled or cut to a width.
#pragma once
#include <cstdint>
#include <string>

namespace MFuncoes {

// The characters of texto that occur in conjunto, in their order.
std::string FiltraCaracteres(const std::string& texto, const std::string& conjunto);
// tipo "NUMERO": digits only, filled with "0"; otherwise blanks trimmed, filled with " ".
// lado "DIREITA" fills on the right. valor is rewritten with the filtered or trimmed
// (and, when shorter than tamanho, filled) text; a longer one is cut in the result only.
std::string FormataCampo(std::string& valor, const std::string& tipo, const std::string& lado, int16_t tamanho);

}  // namespace MFuncoes
