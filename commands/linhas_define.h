// Expands a family's row file into its rows (k + the export's name) and, for the row kinds
// that have a runner, the extern "C" exports. With KX_SO_LINHAS defined, only the rows.
// Included once per expansion, with linhas_fim.h after the row files.
#include "commands/linhas.h"
#include "platform/export.h"

// Defines the row as a constexpr k plus the export's name, so KX_COMANDO(Kestro_FI_X, ...) gives
// kKestro_FI_X. The remaining arguments brace-initialise the row type, and ComNome receives the
// stringised name. It is marked maybe_unused because, with KX_SO_LINHAS, nothing may read the row.
#define KX_LINHA(tipo, nome, ...)                                 \
  [[maybe_unused]] constexpr ::kestro::tipo k##nome =             \
      ::kestro::ComNome(#nome, ::kestro::tipo{__VA_ARGS__});

// A hand-written export gets only its LinhaExport row; params is dropped here and used by
// linhas_declara.h for the prototype.
#define KX_PROPRIA(nome, params, ...) KX_LINHA(LinhaExport, nome, __VA_ARGS__)

#ifdef KX_SO_LINHAS
// Row-only expansion: each kind defines its k row and no extern "C" function is emitted.
#define KX_COMANDO(nome, ...) KX_LINHA(LinhaComando, nome, __VA_ARGS__)
#define KX_SEM_IMPRESSORA(nome, ...) KX_LINHA(LinhaSemImpressora, nome, __VA_ARGS__)
#define KX_CONSULTA1(nome, ...) KX_LINHA(LinhaConsulta, nome, __VA_ARGS__)
#define KX_CONSULTA2(nome, ...) KX_LINHA(LinhaConsulta, nome, __VA_ARGS__)
#define KX_STATUS16(nome, ...) KX_LINHA(LinhaStatus, nome, __VA_ARGS__)
#define KX_CONSTANTE_TEXTO(nome, ...) KX_LINHA(LinhaConstante, nome, __VA_ARGS__)
#define KX_CONSTANTE16(nome, ...) KX_LINHA(LinhaConstante, nome, __VA_ARGS__)
#define KX_CONSTANTE32(nome, ...) KX_LINHA(LinhaConstante, nome, __VA_ARGS__)
#define KX_CFG(nome, ...) KX_LINHA(LinhaCfg, nome, __VA_ARGS__)
#define KX_CACHE(nome, ...) KX_LINHA(LinhaCache, nome, __VA_ARGS__)
#else
// The row comes first so that k##nome is already declared when the function body names it; &nome,
// the export's own address, is the template argument that Entrada<F> receives.
#define KX_COMANDO(nome, ...)                       \
  KX_LINHA(LinhaComando, nome, __VA_ARGS__)         \
  KESTRO_EXPORT int nome() { return ::kestro::ExecutaComando<&nome>(k##nome); }
#define KX_SEM_IMPRESSORA(nome, ...)                \
  KX_LINHA(LinhaSemImpressora, nome, __VA_ARGS__)   \
  KESTRO_EXPORT int nome() { return ::kestro::ExecutaSemImpressora<&nome>(k##nome); }
// The one or two output buffers are forwarded as a pack, and ExecutaConsulta passes nullptr as the
// second output when there is only one.
#define KX_CONSULTA1(nome, ...)                     \
  KX_LINHA(LinhaConsulta, nome, __VA_ARGS__)        \
  KESTRO_EXPORT int nome(char* s) { return ::kestro::ExecutaConsulta<&nome>(k##nome, s); }
#define KX_CONSULTA2(nome, ...)                     \
  KX_LINHA(LinhaConsulta, nome, __VA_ARGS__)        \
  KESTRO_EXPORT int nome(char* s1, char* s2) {      \
    return ::kestro::ExecutaConsulta<&nome>(k##nome, s1, s2); \
  }
#define KX_STATUS16(nome, ...)                      \
  KX_LINHA(LinhaStatus, nome, __VA_ARGS__)          \
  KESTRO_EXPORT int nome(int16_t* s) { return ::kestro::ExecutaStatus<&nome>(k##nome, s); }
// The three constant kinds share LinhaConstante; in ExecutaConstante the output's pointer type
// decides whether texto is written or valor is written as 16 or 32 bits.
#define KX_CONSTANTE_TEXTO(nome, ...)               \
  KX_LINHA(LinhaConstante, nome, __VA_ARGS__)       \
  KESTRO_EXPORT int nome(char* s) { return ::kestro::ExecutaConstante<&nome>(k##nome, s); }
#define KX_CONSTANTE16(nome, ...)                   \
  KX_LINHA(LinhaConstante, nome, __VA_ARGS__)       \
  KESTRO_EXPORT int nome(int16_t* s) { return ::kestro::ExecutaConstante<&nome>(k##nome, s); }
#define KX_CONSTANTE32(nome, ...)                   \
  KX_LINHA(LinhaConstante, nome, __VA_ARGS__)       \
  KESTRO_EXPORT int nome(int32_t* s) { return ::kestro::ExecutaConstante<&nome>(k##nome, s); }
#define KX_CFG(nome, ...)                           \
  KX_LINHA(LinhaCfg, nome, __VA_ARGS__)             \
  KESTRO_EXPORT int nome(const char* v) { return ::kestro::ExecutaCfg<&nome>(k##nome, v); }
#define KX_CACHE(nome, ...)                         \
  KX_LINHA(LinhaCache, nome, __VA_ARGS__)           \
  KESTRO_EXPORT int nome(char* s) { return ::kestro::ExecutaCache<&nome>(k##nome, s); }
#endif
