// Version texts of the record E01.
#include "images/versoes_e01.h"

#include <cstdio>

namespace kestro::mf {
namespace {
constexpr int kRevisaoBiblioteca = 0;
constexpr int kRevisaoControle = 0;
}  // namespace

std::string VersaoDllE01Texto() {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%02d.%02d.%02d", 1, kRevisaoBiblioteca, kRevisaoControle);
  // The 32-byte buffer holds any three ints. substr keeps eight characters, so a revision of 100
  // would give "01.100.0".
  return std::string(texto).substr(0, 8);
}

std::string VersaoAtoCotepe() {
  char texto[32];
  std::snprintf(texto, sizeof texto, "AC1704 %02d.%02d.%02d", 1, 0, 0);
  return std::string(texto).substr(0, 15);
}

}  // namespace kestro::mf
