// The newer detail-tape decoder: turns the two FluxoMFD streams into the 48-column listing
// and the RegistroDecodificado items, on the worker thread of the hand-over unit.
#pragma once
#include "platform/export.h"

// pastaSaida: prefix of "MFD.txt" and "MFDsplit\..."; pastaFluxo2/pastaFluxo1: prefixes of
// "MFD2.bin" and "MFD1.BIN"; divide: low byte nonzero splits the listing into parts.
// 1 after item 999 or 888; 0 after item 997.
KESTRO_EXPORT int Kestro_MFD_Decoder_DownloadMFD(const char* pastaSaida, const char* pastaFluxo2,
                                                 const char* pastaFluxo1, int divide);
