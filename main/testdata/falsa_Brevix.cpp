// A scanner library whose scan hands over nothing.
#include "platform/export.h"

using Callback = int (*)(const unsigned char*, int);
KESTRO_EXPORT int Brevix_ExecuteScan() { return 0; }
KESTRO_EXPORT int Brevix_SetCallbackFunction(Callback) { return 0; }
