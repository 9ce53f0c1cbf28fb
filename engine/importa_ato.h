// The record-file import: a folder of Ato COTEPE record files (E1.txt to E21.txt) into a
// new BancoAtoCotepe made from "Template_Ato_COTEPE_17.mdb", one table per record type,
// one row per line, each field cut out of the line at the import's own positions.
#pragma once
#include <string>

namespace MFuncoes {

// Fills the database at `banco` from the record files of `pasta` (no trailing backslash).
// An error leaves it with the rows stored before it, the file and the database closed.
void ImportaArquivosAtoCotepe(const std::string& pasta, const std::string& banco);

}  // namespace MFuncoes

// The body of ConverteArquivoBanco: the template copied to `banco`, then the import. False
// after one message naming the failure.
bool ExecutaConverteArquivoBanco(const std::string& pasta, const std::string& banco);
