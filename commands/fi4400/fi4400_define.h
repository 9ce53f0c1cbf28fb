// Expands the FI4400 row files into their rows (k + the export's name) and, for the query
// rows, the extern "C" exports. Each row also names the byte count of its decorated stdcall
// name (-1: exported under the plain name only), checked here against the signature.
// Included once per expansion, with fi4400_fim.h after the row files.
#include "commands/fi4400/fi4400_quadro.h"
#include "platform/export.h"

#define K4_LINHA(tipo, nome, d, ...)                                                     \
  [[maybe_unused]] constexpr ::kestro::tipo k##nome =                                    \
      ::kestro::ComNome(#nome, ::kestro::tipo{__VA_ARGS__});                             \
  static_assert((d) < 0 || (d) == 4 * ::kestro::fi4400::Aridade(&nome),                  \
                "the decorated name's byte count is four for each argument");

#define K4_PROPRIA(nome, d, params, ...) K4_LINHA(LinhaExport, nome, d, __VA_ARGS__)
#define K4_CONSULTA1(nome, d, ...)                                                       \
  K4_LINHA(fi4400::LinhaConsulta, nome, d, __VA_ARGS__)                                  \
  KESTRO_EXPORT int nome(char* s) { return ::kestro::fi4400::ExecutaConsulta<&nome>(k##nome, s); }
#define K4_CONSULTA2(nome, d, ...)                                                       \
  K4_LINHA(fi4400::LinhaConsulta, nome, d, __VA_ARGS__)                                  \
  KESTRO_EXPORT int nome(char* s1, char* s2) {                                           \
    return ::kestro::fi4400::ExecutaConsulta<&nome>(k##nome, s1, s2);                    \
  }
