// KORA port-driver handle: open while the KORA interface prints, closed at unload.
#include "commands/kora_port.h"

#include <unistd.h>

namespace {
int g_portaKora = -1;  // the KORA interface sets it when it opens the port driver
}  // namespace

KESTRO_EXPORT int Kestro_KORA_FechaPorta() {
  if (g_portaKora < 0) return 0;
  const int r = ::close(g_portaKora);
  g_portaKora = -1;
  return r == 0 ? 1 : 0;
}
