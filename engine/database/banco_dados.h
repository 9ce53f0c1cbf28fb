// The thread's open database of a run: opened by the run's starter by path, written
// inside one transaction, and committed when the run closes it. Nothing is rolled back
// on a failure: the rows stored before it stay.
#pragma once
#include <string>

namespace MBancoMFD {

// How far the run's commit goes: to the disk, or only to the system for a working file
// that is copied out when the run ends.
enum class Gravacao { Segura, Trabalho };

// Opens the database (a system path) as BancoDados, ending the queries open in Tabela
// and Tabela2, and begins the run's transaction.
void AbreBancoDados(const std::string& caminho, Gravacao gravacao = Gravacao::Segura);
// Ends the queries and closes BancoDados, committing its rows; nothing when none is open.
void FechaBancoDados();

}  // namespace MBancoMFD
