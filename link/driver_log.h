// The driver log: one process-wide trace file that every part of KestroDec writes
// through Kestro_Util_Log, also exported for applications.
#pragma once
#include "platform/export.h"

// Appends one time-stamped line; 1, or -51 when the log cannot be opened or written.
KESTRO_EXPORT int Kestro_Util_Log(const char* text);

namespace kestro {
// True when the loaded configuration says Log "1": callers test it before each line.
bool LogAtivo();
}  // namespace kestro
