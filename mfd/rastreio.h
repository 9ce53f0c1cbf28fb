// Trace lines of the detail-tape units. They go to the driver's nested trace logger when
// it is linked in, else to the plain driver log; only while Log is "1".
#pragma once
#include "link/driver_log.h"

extern "C" int Kestro_Util_LogRastreio(const char* texto, int tipo) __attribute__((weak));

namespace kestro::mfd {

inline void Rastreio(const char* texto, int tipo) {
  if (!kestro::LogAtivo()) return;
  if (Kestro_Util_LogRastreio != nullptr) {
    Kestro_Util_LogRastreio(texto, tipo);
  } else {
    Kestro_Util_Log(texto);
  }
}

}  // namespace kestro::mfd
