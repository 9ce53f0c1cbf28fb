// A memory reader that captures nothing: its five exports answer at once.
#include "platform/export.h"

using Callback = void (*)(int, const char*);
KESTRO_EXPORT int DLL_ReadMFDBin(const char*, const char*, const char*) { return 7; }
KESTRO_EXPORT Callback DLL_SetCallbackFuncion(Callback c) { return c; }
KESTRO_EXPORT void DLL_AbortReadMFDBin() {}
KESTRO_EXPORT int DLL_GetMFDFileName(char* nome, unsigned tamanho) {
  if (tamanho < 1) return 51;
  nome[0] = '\0';
  return 0;
}
KESTRO_EXPORT unsigned char DLL_ConfigParameters(int) { return 0; }
