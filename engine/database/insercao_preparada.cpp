// Prepared row inserts.
#include "engine/database/insercao_preparada.h"

#include "engine/database/row_access.h"
#include "engine/erro.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

InsercaoPreparada::InsercaoPreparada(const char* tabela, std::initializer_list<const char*> colunas)
    : colunas_(colunas.size()) {
  std::string nomes, marcas;
  for (const char* c : colunas) {
    nomes += (nomes.empty() ? "" : ", ") + NomeSeguro(c);
    marcas += marcas.empty() ? "?" : ", ?";
  }
  sql_ = "INSERT INTO " + NomeSeguro(tabela) + " (" + nomes + ") VALUES (" + marcas + ")";
}

void InsercaoPreparada::Insere(std::initializer_list<dao::Value> valores) {
  if (valores.size() != colunas_) FalhaArgumentoInvalido();
  // Prepared again on a connection opened since.
  if (!comando_.IsOpen()) comando_ = Estado().BancoDados.Prepare(sql_);
  comando_.Execute(valores);
}

}  // namespace MBancoMFD
