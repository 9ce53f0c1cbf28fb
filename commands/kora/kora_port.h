// The KORA printer's port handle, kept by the KORA interface and closed at library unload.
#pragma once
#include "platform/export.h"

namespace kestro {
// The open handle of the KORA port, -1 when none.
int& HandlePortaKora();
}  // namespace kestro

KESTRO_EXPORT int Kestro_KORA_FechaPorta();
