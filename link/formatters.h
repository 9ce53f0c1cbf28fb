// Field formatters shared by the command exports: digits only, fill and cut, zero-filled
// amounts, integers as fixed fields and back, answer fields joined with the Separador,
// text checks, the 48-column line breaker and the configuration template.
#pragma once
#include <cstddef>
#include <cstdint>

// Removes every non-digit, in place.
void Kestro_Util_SomenteDigitos(char* text);
// Copies only the digits of text into out, terminated.
void Kestro_Util_ExtraiDigitos(char* out, const char* text);
// In place: cut to width, or padded with fill on the left (side starts "E"/"e") or right.
// The buffer holds at least width + 1 bytes; width is at most 300.
void Kestro_Util_PreencheTexto(char* text, int width, char fill, const char* side);
// Digits of text (non-digits removed in place) right-aligned in a zero-filled field of width;
// the rightmost width digits when there are more. Returns the process-wide field buffer.
const char* Kestro_Util_ZerosEsquerda(char* text, int width);
// Amount as a zero-filled digit field with a fixed number of decimals (field buffer).
const char* Kestro_Util_FormataValor(const char* text, int width, int decimals);
// Digits of value (sign dropped), zero-padded on the left or cut to the first width digits;
// no terminator.
void Kestro_Util_InteiroParaCampo(int32_t value, char* out, int width);
// Signed value of the digits at the start of the first n (at most 15) characters.
int32_t Kestro_Util_CampoParaInteiro(const char* field, int n);
// Appends n characters of an answer field and the Separador character to out.
void Kestro_Util_ConcatenaCampo(char* out, const char* field, int n);
// "DDMMYYYY" into "YYYYMMDD", terminated.
void Kestro_Util_InverteData(char* out, const char* date);
bool Kestro_Util_CampoVazio(const char* field, int n);
bool Kestro_Util_TextoPreenchido(const char* text);
// Text starting "0": out = the next 3 characters, 1; otherwise out empty, 0.
int Kestro_Util_LeCodigoMesa(char* out, const char* text);
// Size of the line breaker's output buffer.
inline constexpr std::size_t kTamanhoQuebraLinhas = 632;
// Promotional message into 48-column LF-ended lines; out holds kTamanhoQuebraLinhas bytes.
void Kestro_Util_QuebraLinhas(const char* text, char* out);

// The configuration template of 40 positions shared by the FI and FIR setters, and its
// scratch field of 5; 'X' keeps the printer's value. LimpaFIR resets both to 'X'.
void Kestro_Cmd_Config_LimpaFIR();
// Sets one position (1 to 40) of the template; false out of range.
bool Kestro_Cmd_Config_DefineCampoFIR(int position, char character);
bool Kestro_Cmd_Config_TamanhoValido(const char* text, std::size_t n);

namespace kestro {
char* CampoConfiguracao();    // 5 characters and a terminator
char* MascaraConfiguracao();  // 40 characters and a terminator
}  // namespace kestro
