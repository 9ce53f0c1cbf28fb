// Opening and closing the thread's database.
#include "engine/database/banco_dados.h"

#include "engine/variaveis.h"

namespace MBancoMFD {

void AbreBancoDados(const std::string& caminho, Gravacao gravacao) {
  auto& estado = Estado();
  estado.Tabela.Close();
  estado.Tabela2.Close();
  estado.BancoDados.Open(caminho);
  if (gravacao == Gravacao::Trabalho) estado.BancoDados.Execute("PRAGMA synchronous = OFF");
  estado.BancoDados.BeginTrans();
}

void FechaBancoDados() {
  auto& estado = Estado();
  estado.Tabela.Close();
  estado.Tabela2.Close();
  estado.BancoDados.Close();
}

}  // namespace MBancoMFD
