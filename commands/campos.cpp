// Field formatters of the command families.
#include "commands/campos.h"

#include <cstring>

namespace {
bool Digito(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool Kestro_Util_CampoTexto(char* destino, const char* texto, size_t largura) {
  if (texto == nullptr || texto[0] == '\0') return false;
  const size_t n = strnlen(texto, largura);
  std::memcpy(destino, texto, n);
  std::memset(destino + n, ' ', largura - n);
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(texto[i]) < 0x20) return false;
  return true;
}

bool Kestro_Util_CampoNumerico(char* destino, const char* texto, size_t largura) {
  if (texto == nullptr || texto[0] == '\0') return false;
  size_t n = std::strlen(texto);
  for (size_t i = largura; i-- > 0;) {
    if (n == 0) {
      destino[i] = '0';
      continue;
    }
    destino[i] = texto[--n];
    if (!Digito(destino[i])) return false;
  }
  return true;
}

bool Kestro_Util_CampoPercentual(char* destino, const char* texto) {
  if (texto == nullptr || texto[0] == '\0') return false;
  std::memcpy(destino, "0000", 4);
  const size_t n = std::strlen(texto);
  const char* virgula = std::strchr(texto, ',');
  const char* ponto = std::strchr(texto, '.');
  const char* separador = virgula == nullptr ? ponto
                          : ponto == nullptr ? virgula
                                             : (virgula > ponto ? virgula : ponto);
  if (separador != nullptr) {
    const size_t s = static_cast<size_t>(separador - texto);
    if (s + 1 < n) destino[2] = texto[s + 1];
    if (s + 2 < n) destino[3] = texto[s + 2];
    if (s > 0) destino[1] = texto[s - 1];
    if (s > 1) destino[0] = texto[s - 2];
  } else {
    destino[1] = texto[n - 1];
    if (n >= 2) destino[0] = texto[n - 2];
  }
  for (int i = 0; i < 4; ++i)
    if (!Digito(destino[i])) return false;
  return true;
}
