// The join of the Ato COTEPE record files E1.txt .. E21.txt of a folder into one file.
#pragma once
#include <string>
#include <vector>

#include "platform/export.h"

// Target folder + "\" + nome (an empty folder: the current one), rebuilt from the record
// files present, in order. 1, or -52 when the target cannot be created or written; the
// target is only ever replaced whole.
KESTRO_EXPORT int Kestro_MFD_MontaArquivoGeral(const char* pasta, const char* nome);
// The same join for the front ends' own work folder: the target is put in place whole but
// not synced, since a power cut ends the run that would read it.
KESTRO_EXPORT int Kestro_MFD_MontaArquivoTrabalho(const char* pasta, const char* nome);

namespace kestro {
// The complete lines of the files named, in order (a missing one adds nothing), as the
// file `alvo`, put in place whole (and synced, unless it is a work file). 1, or -52 when it
// cannot be created or written.
int UneArquivosRegistro(const std::string& alvo, const std::vector<std::string>& arquivos, bool trabalho = false);
// E1.txt to E21.txt of the folder (an empty folder: the current one).
std::vector<std::string> RegistrosDaPasta(const std::string& pasta);
}  // namespace kestro
