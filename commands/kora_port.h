// The handle of the KORA printer's parallel-port driver, kept by the KORA interface.
#pragma once
#include "platform/export.h"

// Closes the port-driver handle; 1 when a handle was closed, 0 otherwise.
KESTRO_EXPORT int Kestro_KORA_FechaPorta();
