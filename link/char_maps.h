// Character maps between the callers' Windows-1252 texts, the older printers' own code for
// accented letters and code page 850 of the QM4400; the name normaliser; upper case.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Windows-1252 to the printer code, in place (NUL-terminated).
void Kestro_Util_ConverteTextoEnvio(char* text);
// Printer code to Windows-1252, in place, n bytes.
void Kestro_Util_ConverteTextoImpressora(char* text, std::size_t n);
// Printer code to code page 850 into out, n bytes (out terminated).
void Kestro_Util_ConverteTextoEnvioQM4400(const char* text, char* out, std::size_t n);
// Code page 850 to the printer code into out, n bytes (out terminated).
void Kestro_Util_ConverteTextoQM4400Tabela(const char* text, char* out, std::size_t n);
// Code page 850 to Windows-1252, in place, n bytes.
void Kestro_Util_ConverteTextoQM4400(char* text, std::size_t n);
// Accented letters to plain letters, then upper case when upper is not 0; n bytes in place.
void Kestro_Util_ConverteNome(char* text, std::size_t n, int upper);

namespace kestro {
// Windows-1252 upper case, as the system's CharUpper.
std::string MaiusculasCp1252(std::string_view text);
}  // namespace kestro
