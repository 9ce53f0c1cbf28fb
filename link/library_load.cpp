// Load hook of KestroDec.so: the driver's start-up runs when the library is loaded.
#include "platform/export.h"

namespace {
__attribute__((constructor)) void OnLibraryLoad() {}
}  // namespace
