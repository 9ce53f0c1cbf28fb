// Exports of the older-model image converters: record files, listings and the listing
// exports that derive their file name. Record exports (QM190, QM270R, QM830, QM4400)
// return 0 when done and 1 when they stopped early, a file could not be written or the
// join failed; QM270T's record export and listing return 1 when done, 0 otherwise;
// listings return 1 when written, 0 otherwise, except ConvertBin2Txt_QM4400 (0 written,
// 1 failed). An image shorter than 1 MB, or whose serial, version or user list runs past
// its records without its end mark, is refused with a message before anything is written.
// Every file is put in place whole, so a failed run leaves an earlier one as it was.
#pragma once
#include "platform/export.h"

// Image path, output name (joined from the folder, or itself when an absolute path), record
// folder (empty: the current one), "TDM" flag (low byte), short E01/E13 flag (low byte).
KESTRO_EXPORT int MontaRegistros_QM190(const char* imagem, const char* saida, const char* pasta,
                                       int tdm, int curto);
KESTRO_EXPORT int MontaRegistros_QM270R(const char* imagem, const char* saida, const char* pasta,
                                        int tdm, int curto);
KESTRO_EXPORT int MontaRegistros_QM830(const char* imagem, const char* saida, const char* pasta,
                                       int tdm, int curto);
KESTRO_EXPORT int MontaRegistros_QM4400(const char* imagem, const char* saida, const char* pasta,
                                        int tdm, int curto);
// Records E01 to E16 into ".\Arquivos de Trabalho\AtoCotep\" and, interleaved, the output.
KESTRO_EXPORT int MontaRegistros_QM270T(const char* imagem, const char* saida);

KESTRO_EXPORT int ConvertBin2Txt_QM190(const char* imagem, const char* listagem);
KESTRO_EXPORT int ConvertBin2Txt_QM270R(const char* imagem, const char* listagem);
KESTRO_EXPORT int ConvertBin2Txt_QM270T(const char* imagem, const char* listagem);
KESTRO_EXPORT int ConvertBin2Txt_QM830(const char* imagem, const char* listagem);
KESTRO_EXPORT int ConvertBin2Txt_QM4400(const char* imagem, const char* listagem);

// The listing is the name cut at its last '.' with ".txt"; 0 without an image.
KESTRO_EXPORT int Kestro_LeituraConversaoMemoriaFiscal_QM190(const char* nome, const char* imagem);
KESTRO_EXPORT int Kestro_LeituraConversaoMemoriaFiscal_QM270R(const char* nome, const char* imagem);
KESTRO_EXPORT int Kestro_LeituraConversaoMemoriaFiscal_QM830(const char* nome, const char* imagem);
KESTRO_EXPORT int Kestro_LeituraConversaoMemoriaFiscal_QM4400(const char* nome, const char* imagem);
