// An engine whose SetupDecoder refuses its settings.
#include <cstdint>

#include "platform/export.h"

using Texto = char*;
// SetupDecoder answers 0 whatever it is given; the other exports return fixed values without
// reading their arguments: 2, 0 or -1, and ConverteArquivoBanco does nothing.
KESTRO_EXPORT int16_t SetupDecoder(int16_t*, int32_t*, int32_t*, int32_t*, int32_t*, int16_t*, Texto*, int16_t*,
                                   int32_t*) {
  return 0;
}
KESTRO_EXPORT int32_t DecodificaMFD(Texto*, Texto*) { return 2; }
KESTRO_EXPORT int16_t DecodificaRZ() { return 0; }
KESTRO_EXPORT void ConverteArquivoBanco(Texto*, Texto*) {}
KESTRO_EXPORT int16_t SetupNFP(int32_t*) { return 0; }
KESTRO_EXPORT int32_t GetRZ(int32_t*, Texto*) { return -1; }
KESTRO_EXPORT int32_t DecStatus(int16_t*) { return -1; }
KESTRO_EXPORT int16_t DecAbort() { return -1; }
