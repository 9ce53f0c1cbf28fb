// The five exports of the memory reader library, bound by name by the window program.
#pragma once
#include "platform/export.h"
#include "reader/session.h"

// Stores the callback for every later capture and returns it; null silences the library.
KESTRO_EXPORT tornel::CallbackLeitura DLL_SetCallbackFuncion(tornel::CallbackLeitura callback);
// Option bits 0 to 3 (keep speed, no fiscal memory, CRZ interval, single blocks); returns bit 3.
KESTRO_EXPORT unsigned char DLL_ConfigParameters(int bits);
// Runs a whole capture and returns its ResultadoLeitura.
KESTRO_EXPORT int DLL_ReadMFDBin(const char* port, const char* start, const char* end);
// Stops a running capture (its call then returns 50); nothing when none runs.
KESTRO_EXPORT void DLL_AbortReadMFDBin();
// The last capture set's base name; 0, or 51 when it does not fit.
KESTRO_EXPORT int DLL_GetMFDFileName(char* buffer, unsigned int size);
