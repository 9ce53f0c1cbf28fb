// Expands a family's row file into the declarations of its exports. Included once per
// expansion, with linhas_fim.h after the row files.
#include <cstdint>

#include "platform/export.h"

#define KX_PROPRIA(nome, params, ...) KESTRO_EXPORT int nome params;
#define KX_COMANDO(nome, ...) KESTRO_EXPORT int nome();
#define KX_SEM_IMPRESSORA(nome, ...) KESTRO_EXPORT int nome();
#define KX_CONSULTA1(nome, ...) KESTRO_EXPORT int nome(char*);
#define KX_CONSULTA2(nome, ...) KESTRO_EXPORT int nome(char*, char*);
#define KX_STATUS16(nome, ...) KESTRO_EXPORT int nome(int16_t*);
#define KX_CONSTANTE_TEXTO(nome, ...) KESTRO_EXPORT int nome(char*);
#define KX_CONSTANTE16(nome, ...) KESTRO_EXPORT int nome(int16_t*);
#define KX_CONSTANTE32(nome, ...) KESTRO_EXPORT int nome(int32_t*);
#define KX_CFG(nome, ...) KESTRO_EXPORT int nome(const char*);
#define KX_CACHE(nome, ...) KESTRO_EXPORT int nome(char*);
