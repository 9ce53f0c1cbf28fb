// The exports of the decoding engine KestroD. Every argument is passed by reference (the
// address of the caller's variable), except the first two texts of ConvertToNFP; texts
// are system strings. 16-bit results are -1 for true and 0 for false.
#pragma once
#include <cstdint>

#include "platform/export.h"
#include "platform/sysstring.h"

KESTRO_EXPORT int16_t SetupDecoder(int16_t* modoMensagem, int32_t* handleConsole, int32_t* corNormal,
                                   int32_t* corErro, int32_t* corAviso, int16_t* modoTimer, SysString* pastaBase,
                                   int16_t* divideMFD, int32_t* handleJanela);
KESTRO_EXPORT int32_t DecStatus(int16_t* tipo);
KESTRO_EXPORT int16_t DecAbort();
KESTRO_EXPORT int32_t DecodificaMFD(SysString* argumento1, SysString* argumento2);
KESTRO_EXPORT int16_t DecodificaRZ();
KESTRO_EXPORT void Z_GerarAtoCotep();
KESTRO_EXPORT int16_t SetupNFP(int32_t* abre);
KESTRO_EXPORT int32_t GetRZ(int32_t* indice, SysString* texto);
KESTRO_EXPORT int16_t ConvertToNFP(SysString texto1, SysString texto2, SysString* texto3);
KESTRO_EXPORT void ConverteArquivoBanco(SysString* pasta, SysString* banco);
