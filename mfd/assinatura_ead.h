// The EAD signature of a file: RSA PKCS#1 v1.5 over the MD5 digest of the whole file,
// with the private key read from a text file of eight hexadecimal lines.
#pragma once
#include <cstddef>
#include "platform/export.h"

// Writes the 256 upper-case hexadecimal characters (no NUL) of a 1024-bit key's signature
// to `saida`: 1; 0 when no signature was made or the key is not 1024 bits (saida unchanged).
KESTRO_EXPORT unsigned char Kestro_MFD_Decoder_GetEAD(const char* arquivo, const char* arquivoChave,
                                                      char* saida);

namespace kestro::mfd {

// Signs `arquivo` with the key of `arquivoChave`: the signature's length in bytes (the
// key's length) with the bytes in `assinatura`, or 0 when no signature was made (also
// when the key is longer than `capacidade`).
int Kestro_MFD_AssinaArquivo(unsigned char* assinatura, size_t capacidade,
                             const char* arquivoChave, const char* arquivo);

}  // namespace kestro::mfd
