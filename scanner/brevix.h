// Brevix's two exports and the main program's data callback they take.
#pragma once
#include "platform/export.h"

namespace brevix {
// The frames and their byte count, lent for the call; its result is the scan's.
using CallbackScanner = int (*)(const unsigned char* quadros, int tamanho);
}  // namespace brevix

// Stores the callback; returns 0.
KESTRO_EXPORT int Brevix_SetCallbackFunction(brevix::CallbackScanner callback);
// Shows the scan window modally on the caller's thread (the Qt application's); returns the
// callback's result of a hand-over made during this call, else 0.
KESTRO_EXPORT int Brevix_ExecuteScan();
