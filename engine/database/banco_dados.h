// The thread's open database of a run: opened by the run's starter by path, written
// inside one transaction, and committed when the run closes it. Nothing is rolled back
// on a failure: the rows stored before it stay.
#pragma once
#include <string>

namespace MBancoMFD {

// Opens the database (a system path) as BancoDados, ending the queries open in Tabela
// and Tabela2, and begins the run's transaction.
void AbreBancoDados(const std::string& caminho);
// Ends the queries and closes BancoDados, committing its rows; nothing when none is open.
void FechaBancoDados();

}  // namespace MBancoMFD
