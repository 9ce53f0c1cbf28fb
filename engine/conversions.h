// Conversions shared by many routines: a comma-decimal text to a number, a date
// dd/mm/yyyy to yyyymmdd, and a system string argument to its bytes.
#pragma once
#include <string>

#include "platform/sysstring.h"

namespace MFuncoes {

// Replaces every "," of texto by SeparadorDecimal (texto is changed) and reads it as a
// number with either mark, whatever the locale; empty or not a number: "Type mismatch".
double ConverteValor(std::string& texto);
// Characters 7 to 10, 4 to 5 and 1 to 2 of texto.
std::string InverteDataBarras(const std::string& texto);

}  // namespace MFuncoes

// The bytes of a system string argument (by reference); empty for a null handle.
std::string TextoSistema(const SysString* handle);

// The decimal separator of the user's locale, as the text of 0.5 shows it.
std::string SeparadorDecimalLocal();
