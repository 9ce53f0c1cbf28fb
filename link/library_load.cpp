// Load hook of KestroDec.so: the driver's start-up runs when the library is loaded and
// its shut-down when it is unloaded.
#include "link/config.h"

namespace {
__attribute__((constructor)) void OnLibraryLoad() { Kestro_Util_IniciaBiblioteca(); }
__attribute__((destructor)) void OnLibraryUnload() { Kestro_Util_FinalizaBiblioteca(); }
}  // namespace
