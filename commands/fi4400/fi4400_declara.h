// Expands the FI4400 row files into the declarations of their exports. Included once per
// expansion, with fi4400_fim.h after the row files.
#include <cstdint>

#include "platform/export.h"

#define K4_PROPRIA(nome, d, params, ...) KESTRO_EXPORT int nome params;
#define K4_CONSULTA1(nome, d, ...) KESTRO_EXPORT int nome(char*);
#define K4_CONSULTA2(nome, d, ...) KESTRO_EXPORT int nome(char*, char*);
