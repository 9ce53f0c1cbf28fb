// FI exports that other parts of the driver call on a printer: whether it answers, its
// date and time, the COO, the X reading, the extended error text, the port opening.
#pragma once
#include "platform/export.h"

// 1 the printer answered the status request; -6 it did not; 0 no port found; -1 port unusable.
KESTRO_EXPORT int Kestro_FI_VerificaImpressoraLigada();
// Six date characters (ddmmyy) and six time characters (hhmmss), each with a terminator
// (buffers of at least 7 bytes), or into RETORNO.TXT when Retorno is "1".
KESTRO_EXPORT int Kestro_FI_DataHoraImpressora(char* data, char* hora);
// At most 3 characters and a terminator (a buffer of at least 4 bytes); returns 1.
KESTRO_EXPORT int Kestro_FI_RetornaErroExtendido(char* erro);
KESTRO_EXPORT int Kestro_FI_AbrePortaSerial();
// The first COO of the day and the current COO, six characters each with a terminator.
KESTRO_EXPORT int Kestro_FI_COO(char* cooInicial, char* cooFinal);
// Prints an X reading (it also opens the fiscal day).
KESTRO_EXPORT int Kestro_FI_LeituraX();
