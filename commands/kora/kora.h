// The Kestro_KORA_ exports: the non-fiscal KORA printer on a parallel port (the line-printer
// device or its registers) or a serial port, and its text formatting tags.
#pragma once
#include <cstdint>
#include "platform/export.h"

// Opens the named port ("LPT1", "COM2"; a name of up to three characters takes the stored
// one) and stores its name: 1, 0 cannot be opened, -2 bad serial port, -5 serial set-up
// failed, -27 unknown name.
KESTRO_EXPORT int Kestro_KORA_AbrirPorta(char* port);
// Closes whatever port the family holds; 1 when one was open, 0 otherwise.
KESTRO_EXPORT int Kestro_KORA_FechaPorta();

// The printer's state: 1 ready, 0 busy or not answering, -27 error, -50 off line,
// -51 paper end, -52 an unexpected status.
KESTRO_EXPORT int Kestro_KORA_VerificaStatus();
KESTRO_EXPORT int Kestro_KORA_AcionaGaveta();
KESTRO_EXPORT int Kestro_KORA_StatusGaveta();
KESTRO_EXPORT int Kestro_KORA_VerificaDocumento();
KESTRO_EXPORT int Kestro_KORA_LimpaBuffer();

// Prints count bytes of text (count 0 or less, or 9999: the whole text), with tags
// formatted when it holds '<'.
KESTRO_EXPORT int Kestro_KORA_ImprimirTexto(const char* text, int count);
KESTRO_EXPORT int Kestro_KORA_ImprimirTextoFormatado(const char* text, int bold, int italic,
                                                     int underline, int expanded,
                                                     int condensed, int normal);
// Waits up to `seconds` for a document and prints text on it in the mode named.
KESTRO_EXPORT int Kestro_KORA_Autenticar(const char* mode, const char* text, const char* seconds);

// Formats the tags of count bytes of buffer in place: 1 with the length in *length; -60 a
// tag too long; -2 a centred text over 48 columns or an output over 2100 bytes.
KESTRO_EXPORT int Kestro_KORA_VerificarFormatacao(char* buffer, int32_t count, uint32_t* length);
