// The writer of one text value into an existing key of HKEY_LOCAL_MACHINE, shared by the
// PT8800 settings and the QM4406 side: the key is opened, never created.
#pragma once
#include "platform/export.h"

namespace kestro {
// Writes name = text under subkey ("SOFTWARE\KESTRO\PT8800\GERAL", a trailing '\' allowed);
// false when the key does not exist, lies outside the SOFTWARE\KESTRO tree the store holds,
// a name fails the store's check, or the store cannot be written.
bool GravaValorChaveExistente(const char* subkey, const char* name, const char* text);
}  // namespace kestro

// One function under two names: 1 when the value was stored, 0 when nothing was stored.
KESTRO_EXPORT int Kestro_PT8800_Cria_Registry_Chave(const char* subkey, const char* name,
                                                   const char* text);
KESTRO_EXPORT int Kestro_QM4406_Cria_Registry_Chave(const char* subkey, const char* name,
                                                   const char* text);
