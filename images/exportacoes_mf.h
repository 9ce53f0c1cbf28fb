// Exports of the fiscal-memory side: the listing of an image, the Ato COTEPE record
// files E1.txt to E13.txt, the COO range of the last record run, and each record writer.
#pragma once
#include <cstdint>

#include "platform/export.h"

// 1 listing written; 0 failed (missing path, unknown model type, bad image); -2 a path
// longer than the system takes.
KESTRO_EXPORT int Kestro_LeituraConversaoMemoriaFiscal(const char* listagem, const char* imagem,
                                                       int32_t tipoModelo);
// The fields are 20 bytes each (or null: absent). 1 done; 0 the image could not be read
// or the model type is unknown; -2 a missing argument or a folder too long for the
// record paths; otherwise the result of the first record writer that failed.
KESTRO_EXPORT int Kestro_QM510_MontaAtoCotep(const char* imagem, const char* pasta,
                                             const char* origem, uint8_t varianteE01,
                                             const char* primeiroCampo, const char* segundoCampo,
                                             int32_t tipoModelo);
// Copies the 20-byte LimitesMFD of the last record run into destino; 0 (-2 without one).
KESTRO_EXPORT int Kestro_GetLimMfd(char* destino, int32_t tipoModelo);

KESTRO_EXPORT int Kestro_QM510_Registro_E01(const char* origem);
KESTRO_EXPORT int Kestro_QM510_Registro_E02(const char* origem);
KESTRO_EXPORT int Kestro_QM510_Registro_E03(const char* origem);
KESTRO_EXPORT int Kestro_QM510_Registro_E04(const char* origem);
KESTRO_EXPORT int Kestro_QM510_Registro_E05(const char* origem);
KESTRO_EXPORT int Kestro_QM510_Registro_E06(const char* origem);
KESTRO_EXPORT int Kestro_QM510_Registro_E07(const char* origem);
KESTRO_EXPORT int Kestro_QM510_Registro_E08(const char* origem);
KESTRO_EXPORT int Kestro_QM510_Registro_E09(const char* origem);
KESTRO_EXPORT int Kestro_QM510_Registro_E10(const char* origem);
KESTRO_EXPORT int Kestro_QM510_Registro_E11(const char* origem);
KESTRO_EXPORT int Kestro_QM510_Registro_E12(const char* origem, const char* primeiroCampo,
                                            const char* segundoCampo);
KESTRO_EXPORT int Kestro_QM510_Registro_E13(const char* origem);
KESTRO_EXPORT int Kestro_QM510_Registro_E01_MFD(const char* origem);
