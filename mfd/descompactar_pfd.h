// Driver exports of the record decompressor (scanned Z-report frames and the Z command's
// compressed answer to the two detail-tape stream files).
#pragma once
#include "platform/export.h"

// 1 when the clean stream was decoded into outputFolder's "MFD1.bin" and "MFD2.bin"
// (outputFolder ends with a separator or is empty): whole, or up to a cut or a damaged block,
// whose place the next Z-report decode of those streams reports; 0 on a file error or when
// nothing could be decoded, with no stream file left behind.
KESTRO_EXPORT int Kestro_MFD_DescompactarPFD(const char* framesFile, const char* outputFolder);
// Why the last Kestro_MFD_DescompactarPFD of the process returned 0 (the frames file and,
// for damage, its byte), NUL-ended into texto (tamanho bytes with the NUL, cut to fit);
// empty after one that returned 1. The length of the whole text.
KESTRO_EXPORT int Kestro_MFD_ErroDescompactarPFD(char* texto, int tamanho);

// Data bytes of every whole 900-byte frame into cleanFile: 1, or 0 on a file error.
KESTRO_EXPORT int Kestro_MFD_SeparaQuadrosPFD(const char* framesFile, const char* cleanFile);

// Decodes one block (flag byte and coded data); the output stays valid until the calling
// thread's next call. Null with *outLength 0 when the block is damaged.
KESTRO_EXPORT const unsigned char* Kestro_MFD_DecodificaBlocoPFD(const unsigned char* block,
                                                                 short length, short* outLength);
