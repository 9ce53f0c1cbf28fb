// Record-field formatting.
#include "engine/field_format.h"

#include "engine/erro.h"

namespace MFuncoes {

// Walks texto and keeps each character found anywhere in conjunto, so an empty conjunto gives an
// empty result and a repeated character in texto is kept each time.
std::string FiltraCaracteres(const std::string& texto, const std::string& conjunto) {
  std::string resultado;
  for (char c : texto)
    if (conjunto.find(c) != std::string::npos) resultado += c;
  return resultado;
}

// Example: NUMERO "1a2" with width 5 and a side other than "DIREITA" becomes "00012", also written
// back to valor; "12345" with width 3 leaves valor whole and returns "123".
std::string FormataCampo(std::string& valor, const std::string& tipo, const std::string& lado, int16_t tamanho) {
  char enchimento;
  if (tipo == "NUMERO") {
    // The digits only; a range test per character, not a search of the digit set.
    std::string digitos;
    digitos.reserve(valor.size());
    for (char c : valor)
      if (c >= '0' && c <= '9') digitos += c;
    valor = std::move(digitos);
    enchimento = '0';
  } else {
    const size_t a = valor.find_first_not_of(' ');
    valor = a == std::string::npos ? std::string() : valor.substr(a, valor.find_last_not_of(' ') - a + 1);
    enchimento = ' ';
  }
  const auto n = static_cast<int32_t>(valor.size());
  if (n < tamanho) {
    const std::string fill(static_cast<size_t>(tamanho - n), enchimento);
    valor = lado == "DIREITA" ? valor + fill : fill + valor;
    return valor;
  }
  // A negative width never takes the fill branch, because a size is never below it, so it is
  // caught only here.
  if (tamanho < 0) FalhaArgumentoInvalido();
  return valor.substr(0, static_cast<size_t>(tamanho));
}

}  // namespace MFuncoes
