// Field formatters, text checks, the 48-column line breaker and the FIR templates.
#include "link/formatters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "link/config.h"

namespace {

// Field widths are clamped to this by Limita, so g_campo always has room for the widest field plus
// its terminator.
constexpr int kMaxCampo = 300;
char g_campo[kMaxCampo + 1];  // the zero-filled field buffer
// The configuration template of the FI and FIR setters and its scratch field.
char g_campoConfig[5 + 1] = "XXXXX";
// Forty template positions; DefineCampoFIR writes position n at index n - 1, and the terminator at
// index 40 comes from this initializer.
char g_mascaraConfig[40 + 1] = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";

// ASCII digits only, so no byte of an accented letter ever counts as a digit.
bool Digito(char c) { return c >= '0' && c <= '9'; }
// A negative width gives an empty field and a width above 300 becomes 300.
int Limita(int width) { return std::clamp(width, 0, kMaxCampo); }

}  // namespace

// Compacts in one pass: the write pointer never passes the read pointer, so the digits can be
// moved down in place.
void Kestro_Util_SomenteDigitos(char* text) {
  if (text == nullptr) return;
  char* w = text;
  for (const char* r = text; *r != '\0'; ++r) {
    if (Digito(*r)) *w++ = *r;
  }
  *w = '\0';
}

// out must hold every digit of text plus the terminator; a null text leaves out empty.
void Kestro_Util_ExtraiDigitos(char* out, const char* text) {
  if (out == nullptr) return;
  char* w = out;
  for (const char* r = text != nullptr ? text : ""; *r != '\0'; ++r) {
    if (Digito(*r)) *w++ = *r;
  }
  *w = '\0';
}

void Kestro_Util_PreencheTexto(char* text, int width, char fill, const char* side) {
  if (text == nullptr) return;
  // A width of 0 cuts the text to nothing, because the terminator goes at index 0.
  const auto largura = static_cast<std::size_t>(Limita(width));
  const std::size_t n = std::strlen(text);
  if (n >= largura) {
    text[largura] = '\0';
    return;
  }
  // Only the first character of side counts, so "E", "e" and "esquerda" all pad on the left; null
  // or anything else pads on the right.
  const bool esquerda = side != nullptr && (side[0] == 'E' || side[0] == 'e');
  const std::size_t falta = largura - n;
  if (esquerda) {
    // memmove because source and target overlap: "abc" to width 6 moves the letters to index 3,
    // then fills indexes 0 to 2, giving "000abc".
    std::memmove(text + falta, text, n);
    std::memset(text, fill, falta);
  } else {
    std::memset(text + n, fill, falta);
  }
  text[largura] = '\0';
}

const char* Kestro_Util_ZerosEsquerda(char* text, int width) {
  const auto largura = static_cast<std::size_t>(Limita(width));
  Kestro_Util_SomenteDigitos(text);
  const char* digitos = text != nullptr ? text : "";
  const std::size_t n = std::strlen(digitos);
  // The result lives in the single g_campo buffer, so the next ZerosEsquerda or FormataValor call
  // overwrites it; copy it before calling again.
  std::memset(g_campo, '0', largura);
  g_campo[largura] = '\0';
  if (n >= largura) {
    // More digits than the width keeps the rightmost ones: "12-34-567" gives the digits "1234567",
    // and width 4 keeps "4567".
    std::memcpy(g_campo, digitos + (n - largura), largura);
  } else {
    std::memcpy(g_campo + (largura - n), digitos, n);
  }
  return g_campo;
}

const char* Kestro_Util_FormataValor(const char* text, int width, int decimals) {
  // Worked on a copy: the caller's text is left as it was.
  std::string valor = text != nullptr && text[0] != '\0' ? text : "0";
  // The last '.' or ',' is taken as the decimal point; any earlier separator is later dropped with
  // the other non-digits. For example, "1.234,5" with 2 decimals becomes "1.234,50", then the
  // digits "123450".
  const std::size_t separador = valor.find_last_of(".,");
  if (separador != std::string::npos && text != nullptr && text[0] != '\0') {
    const auto casas = static_cast<std::size_t>(std::max(decimals, 0));
    const std::size_t depois = valor.size() - separador - 1;
    if (depois < casas) {
      valor.append(casas - depois, '0');
    } else {
      // Extra decimals are cut, not rounded: "12.345" with 2 decimals becomes "12.34", then
      // "1234".
      valor.resize(separador + 1 + casas);
    }
  }
  return Kestro_Util_ZerosEsquerda(valor.data(), width);
}

void Kestro_Util_InteiroParaCampo(int32_t value, char* out, int width) {
  if (out == nullptr || width <= 0) return;
  // The value is widened before it is negated, so INT32_MIN gives 2147483648 without overflow.
  const int64_t v = value < 0 ? -static_cast<int64_t>(value) : value;
  const std::string digitos = std::to_string(v);
  const auto largura = static_cast<std::size_t>(width);
  // Unlike ZerosEsquerda, a longer number keeps its leftmost digits: 1234567 at width 4 gives
  // "1234".
  if (digitos.size() >= largura) {
    std::memcpy(out, digitos.data(), largura);
  } else {
    const std::size_t zeros = largura - digitos.size();
    std::memset(out, '0', zeros);
    std::memcpy(out + zeros, digitos.data(), digitos.size());
  }
}

int32_t Kestro_Util_CampoParaInteiro(const char* field, int n) {
  if (field == nullptr || n <= 0) return 0;
  // At most 15 digits are read, which always fits in int64_t before the final clamp.
  const int limite = std::min(n, 15);
  int i = 0;
  while (i < limite && field[i] == ' ') ++i;
  bool negativo = false;
  // Leading blanks and then one sign are skipped; the digits stop at the first non-digit, so "
  // -0123xyz" gives -123.
  if (i < limite && (field[i] == '-' || field[i] == '+')) negativo = field[i++] == '-';
  int64_t v = 0;
  for (; i < limite && Digito(field[i]); ++i) v = v * 10 + (field[i] - '0');
  if (negativo) v = -v;
  // Out of range saturates, as the runtime's conversion does.
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void Kestro_Util_ConcatenaCampo(char* out, const char* field, int n) {
  if (out == nullptr || field == nullptr || n <= 0) return;
  // Only the first character of the configured Separador is used.
  const char separador = kestro::Config().Separador[0];
  std::size_t tamanho = 0;
  while (tamanho < static_cast<std::size_t>(n) && field[tamanho] != '\0') ++tamanho;
  std::size_t inicio = 0;
  if (separador != ',') {
    while (inicio + 1 < tamanho && (static_cast<uint8_t>(field[inicio]) & 0x0F) == 0) ++inicio;
  }
  // out must already be terminated and have room for the field, the separator and a new
  // terminator.
  char* fim = out + std::strlen(out);
  std::memcpy(fim, field + inicio, tamanho - inicio);
  fim += tamanho - inicio;
  fim[0] = separador;
  fim[1] = '\0';  // the terminator is written here, not expected from the caller
}

void Kestro_Util_InverteData(char* out, const char* date) {
  if (out == nullptr) return;
  char d[8];
  // A short or null date is filled out with '0' characters; out needs 9 bytes.
  std::memset(d, '0', sizeof d);
  if (date != nullptr) std::memcpy(d, date, strnlen(date, 8));
  // "31122004" becomes "2004", then "12", then "31".
  std::memcpy(out, d + 4, 4);
  std::memcpy(out + 4, d + 2, 2);
  std::memcpy(out + 6, d, 2);
  out[8] = '\0';
}

// Bytes of 0xFF and blanks count as empty; with n of 0 or less the field is empty.
bool Kestro_Util_CampoVazio(const char* field, int n) {
  if (field == nullptr) return true;
  for (int i = 0; i < n; ++i) {
    const auto b = static_cast<uint8_t>(field[i]);
    if (b != 0xFF && b != ' ') return false;
  }
  return true;
}

bool Kestro_Util_TextoPreenchido(const char* text) { return text != nullptr && text[0] != '\0'; }

int Kestro_Util_LeCodigoMesa(char* out, const char* text) {
  if (out == nullptr) return 0;
  out[0] = '\0';
  if (text == nullptr || text[0] != '0') return 0;
  // Up to three characters follow the leading '0'; a text of "0" alone still returns 1, with out
  // empty.
  const std::size_t n = strnlen(text + 1, 3);
  std::memcpy(out, text + 1, n);
  out[n] = '\0';
  return 1;
}

void Kestro_Util_QuebraLinhas(const char* text, char* out) {
  if (out == nullptr) return;
  // Zero-filling terminates the result. The longest output is 618 characters plus 13 line ends,
  // which is 631 bytes and fits in 632.
  std::memset(out, 0, kTamanhoQuebraLinhas);
  if (text == nullptr || text[0] == '\0') {
    out[0] = '\n';
    return;
  }
  const std::size_t n = strnlen(text, 618);  // longer messages are cut to 618 characters
  std::size_t w = 0;
  int naLinha = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    // A line feed resets the column. Other bytes below 32, such as CR and tab, are dropped. Bytes
    // of 128 and up are kept, because c is unsigned.
    if (c == '\n') {
      out[w++] = '\n';
      naLinha = 0;
    } else if (c >= 32) {
      out[w++] = static_cast<char>(c);
      if (++naLinha == 48) {
        out[w++] = '\n';
        naLinha = 0;
      }
    }
  }
  // A closing line end is added only for a partly filled line, so exactly 48 characters end with a
  // single LF.
  if (naLinha > 0) out[w++] = '\n';
}

void Kestro_Cmd_Config_LimpaFIR() {
  // Only the character positions are reset; the terminators keep their places.
  std::memset(g_campoConfig, 'X', 5);
  std::memset(g_mascaraConfig, 'X', 40);
}

bool Kestro_Cmd_Config_DefineCampoFIR(int position, char character) {
  if (position < 1 || position > 40) return false;
  g_mascaraConfig[position - 1] = character;
  return true;
}

// The length must match exactly; a null text fails.
bool Kestro_Cmd_Config_TamanhoValido(const char* text, std::size_t n) {
  return text != nullptr && std::strlen(text) == n;
}

namespace kestro {
// Callers write the shared templates in place through these pointers.
char* CampoConfiguracao() { return g_campoConfig; }
char* MascaraConfiguracao() { return g_mascaraConfig; }
}  // namespace kestro
