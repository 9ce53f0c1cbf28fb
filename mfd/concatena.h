// The field joiner that builds every item text: each field followed by the byte 0xFF.
#pragma once
#include "platform/export.h"

// destino receives the joined text and its NUL (at most 8191 characters); 1.
KESTRO_EXPORT int Kestro_MFD_Concatena(char* destino, int quantidade, ...);
