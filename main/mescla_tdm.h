// The TDM merge: the fiscal-memory record file "MF.txt" and the detail-tape record file
// "Ato.txt" joined into "TDM.txt" under one E01 and one E02. Shared by both front ends.
#pragma once
#include <string>

namespace kestro {

// Merges the files of the work folder (".\temp\"). Each input must begin with its E01 of
// 166 characters and its E02 of 272. Empty on success, else the message "Erro TDM (1)"
// (MF.txt), "Erro TDM (2)" (Ato.txt) or "Erro TDM (3)" (TDM.txt) followed by the file's
// path and ".", and no TDM.txt left; the system's cause of the failure in *causa when given
// (0 for an input that is no record file).
std::string MesclaTDM(const std::string& pastaTrabalho, int* causa = nullptr);

}  // namespace kestro
