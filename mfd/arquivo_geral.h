// The join of the Ato COTEPE record files E1.txt .. E21.txt of a folder into one file.
#pragma once
#include "platform/export.h"

// Target folder + "\" + nome, rebuilt from the record files present, in order. 1, or -52
// when the target cannot be created or written.
KESTRO_EXPORT int Kestro_MFD_MontaArquivoGeral(const char* pasta, const char* nome);
