// Opening and closing the thread's database.
#include "engine/database/banco_dados.h"

#include "engine/variaveis.h"

namespace MBancoMFD {

void AbreBancoDados(const std::string& caminho, Gravacao gravacao) {
  auto& estado = Estado();
  estado.Tabela.Close();
  estado.Tabela2.Close();
  estado.BancoDados.Open(caminho);
  if (gravacao == Gravacao::Trabalho) {
    estado.BancoDados.Execute("PRAGMA synchronous = OFF");
    // Each statement's undo pages (a few dozen kilobytes, written again for every one of
    // its statements) kept in memory, not in a temporary file of the system's.
    estado.BancoDados.Execute("PRAGMA temp_store = MEMORY");
  }
  estado.BancoDados.BeginTrans();
}

void FechaBancoDados() {
  auto& estado = Estado();
  estado.Tabela.Close();
  estado.Tabela2.Close();
  estado.BancoDados.Close();
}

}  // namespace MBancoMFD
