// Item texts: the fields in order, each closed by the byte 0xFF.
#include "mfd/concatena.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>

KESTRO_EXPORT int Kestro_MFD_Concatena(char* destino, int quantidade, ...) {
  if (destino == nullptr) return 1;
  std::memset(destino, 0, 4);
  // Fields that would overflow the work area are cut; the text stays terminated.
  std::array<char, 8192> trabalho{};
  size_t usado = 0;
  const size_t limite = trabalho.size() - 1;
  va_list args;
  va_start(args, quantidade);
  for (int i = 0; i < quantidade; ++i) {
    const char* campo = va_arg(args, const char*);
    const size_t n = campo == nullptr ? 0 : strnlen(campo, limite);
    const size_t cabe = std::min(n, limite - usado);
    std::memcpy(trabalho.data() + usado, campo == nullptr ? "" : campo, cabe);
    usado += cabe;
    if (usado < limite) trabalho[usado++] = static_cast<char>(0xFF);
  }
  va_end(args);
  std::memcpy(destino, trabalho.data(), usado + 1);
  return 1;
}
