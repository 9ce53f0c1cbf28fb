// Version texts. The file version comes from the build (KESTRO_VERSION_*); the outside
// control library has no counterpart here, so its revision is 0.
#include "link/version_texts.h"

#include <cstdio>
#include <cstring>

#ifndef KESTRO_VERSION_MAJOR
#error "KESTRO_VERSION_* come from link/CMakeLists.txt"
#endif

namespace {
constexpr int kVersao[4] = {KESTRO_VERSION_MAJOR, KESTRO_VERSION_MINOR, KESTRO_VERSION_PATCH,
                            KESTRO_VERSION_TWEAK};
constexpr int kRevisaoControle = 0;
}  // namespace

namespace kestro {
void VersaoDllE01Texto(char* out, int revisaoDll, int revisaoControle) {
  char texto[48];
  std::snprintf(texto, sizeof texto, "%02d.%02d.%02d", 1, revisaoDll, revisaoControle);
  std::memcpy(out, texto, 8);
}
}  // namespace kestro

KESTRO_EXPORT int Kestro_Util_VersaoDLL(char* out) {
  if (out == nullptr) return 0;
  std::sprintf(out, "%d.%d.%d.%d", kVersao[0], kVersao[1], kVersao[2], kVersao[3]);
  return 1;
}

KESTRO_EXPORT int Kestro_Util_VersaoDllE01(char* out) {
  if (out != nullptr) kestro::VersaoDllE01Texto(out, kVersao[3], kRevisaoControle);
  return 1;
}

void Kestro_Util_VersaoAtoCotepe(char* out) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "AC1704 %02d.%02d.%02d", 1, 0, 0);
  std::memcpy(out, texto, 15);
}
