// The TDM merge: the fiscal-memory record file "MF.txt" and the detail-tape record file
// "Ato.txt" joined into "TDM.txt" under one E01 and one E02. Shared by both front ends.
#pragma once
#include <string>

namespace kestro {

// Merges the files of the work folder (".\temp\"). Empty on success, else the message
// "Erro TDM (1)." (MF.txt), "Erro TDM (2)." (Ato.txt) or "Erro TDM (3)." (TDM.txt).
std::string MesclaTDM(const std::string& pastaTrabalho);

}  // namespace kestro
