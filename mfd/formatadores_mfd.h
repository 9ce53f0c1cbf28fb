// The driver's formatters (link/formatters.h) and the line writer's trims (saida_mfd.h) on
// std::string, for the listing units: each form only moves the text in and out of the
// C routine that does the work.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kestro::fmt {

// Cut to `largura` (at most 300), or padded with `preenche` on the left (esquerda) or right.
void PreencheTexto(std::string& texto, size_t largura, char preenche, bool esquerda);
std::string ExtraiDigitos(std::string_view texto);
// "DDMMYYYY" into "YYYYMMDD" (a shorter date is zero-filled first).
std::string InverteData(std::string_view data);
// True when every byte is 0xFF or a blank.
bool CampoVazio(std::string_view campo);
// Signed value of the digits at the start of the first n (at most 15) characters.
int32_t CampoParaInteiro(std::string_view campo, size_t n);
// Blanks, tabs and CR off both ends / off the end (the first character always stays).
void RetiraEspacos(std::string& texto);
void RetiraEspacosDireita(std::string& texto);

}  // namespace kestro::fmt
