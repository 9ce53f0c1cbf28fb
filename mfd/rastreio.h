// Trace lines of the detail-tape units, through the driver's nested trace logger; only
// while Log is "1".
#pragma once
#include "link/driver_log.h"

namespace kestro::mfd {

inline void Rastreio(const char* texto, int tipo) {
  if (!kestro::LogAtivo()) return;
  Kestro_Util_LogRastreio(texto, tipo);
}

}  // namespace kestro::mfd
