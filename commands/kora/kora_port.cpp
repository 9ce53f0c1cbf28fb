// The KORA port handle and its closing at unload.
#include "commands/kora/kora_port.h"

#include <unistd.h>

namespace kestro {
int& HandlePortaKora() {
  static int handle = -1;
  return handle;
}
}  // namespace kestro

// 1 when a handle was closed, 0 when there was none or the close failed (as the system's
// close of an invalid handle reports).
KESTRO_EXPORT int Kestro_KORA_FechaPorta() {
  int& handle = kestro::HandlePortaKora();
  const int fd = handle;
  handle = -1;
  if (fd < 0) return 0;
  return ::close(fd) == 0 ? 1 : 0;
}
