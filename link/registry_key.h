// The writer of one text value into an existing key of HKEY_LOCAL_MACHINE, shared by the
// PT8800 settings and the QM4406 side: the key is opened, never created.
#pragma once
#include "platform/export.h"

namespace kestro {
// Writes name = text under subkey ("SOFTWARE\KESTRO\PT8800\GERAL"); false when the key does
// not exist, lies outside the SOFTWARE\KESTRO tree the store holds, or cannot be written.
bool GravaValorChaveExistente(const char* subkey, const char* name, const char* text);
}  // namespace kestro

// The exports answer 1 in every case, written or not; the PT8800 setters ask the writer above.
KESTRO_EXPORT int Kestro_PT8800_Cria_Registry_Chave(const char* subkey, const char* name,
                                                   const char* text);
KESTRO_EXPORT int Kestro_QM4406_Cria_Registry_Chave(const char* subkey, const char* name,
                                                   const char* text);
