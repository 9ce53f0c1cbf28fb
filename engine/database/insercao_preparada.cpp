// Prepared row inserts.
#include "engine/database/insercao_preparada.h"

#include <unordered_map>

#include "engine/database/document_rows.h"
#include "engine/database/row_access.h"
#include "engine/database/totais_dia.h"
#include "engine/erro.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

dao::Statement& ComandoPreparado(const std::string& sql) {
  thread_local std::unordered_map<std::string, dao::Statement> comandos;
  auto it = comandos.find(sql);
  // A statement closed because the connection was opened again since is prepared again under the
  // same text.
  if (it == comandos.end() || !it->second.IsOpen()) {
    // At 64 texts the map is emptied before a new text goes in, and a reference returned earlier
    // no longer refers to a live entry.
    if (it == comandos.end() && comandos.size() >= 64) comandos.clear();
    it = comandos.insert_or_assign(sql, Estado().BancoDados.Prepare(sql)).first;
  }
  return it->second;
}

InsercaoPreparada::InsercaoPreparada(const char* tabela, std::initializer_list<const char*> colunas)
    : colunas_(colunas.size()) {
  std::string nomes, marcas;
  int i = 0;
  for (const char* c : colunas) {
    if (MesmoTextoSemCaixa(c, "IdCOO")) idCoo_ = i;
    ++i;
    nomes += (nomes.empty() ? "" : ", ") + NomeSeguro(c);
    marcas += marcas.empty() ? "?" : ", ?";
  }
  sql_ = "INSERT INTO " + NomeSeguro(tabela) + " (" + nomes + ") VALUES (" + marcas + ")";
}

void InsercaoPreparada::Insere(std::initializer_list<dao::Value> valores) {
  // A value count that differs from the column count fails before anything is queued.
  if (valores.size() != colunas_) FalhaArgumentoInvalido();
  // Prepared again on a connection opened since.
  if (!comando_.IsOpen()) comando_ = Estado().BancoDados.Prepare(sql_);
  // The held COO row goes first unless IdCOO is among the columns with a non-null value. For
  // example, {Item, COO, IdCOO} given {"001", "000022", id3} leaves the held row waiting.
  ExecutaDepois(comando_, valores.begin(), valores.size(), false, idCoo_ < 0 || valores.begin()[idCoo_].IsNull());
}

void ExecutaDepois(dao::Statement& comando, const dao::Value* valores, size_t n, bool exigeLinha, bool leCOO) {
  if (leCOO) GravaCOOEmEspera();
  const auto& estado = Estado();
  thread_local dao::Origin origem;
  origem.code = estado.CodigoAtual;
  // With no document in hand the reused origin's document is cleared, so the previous call's
  // document never carries over.
  if (estado.CooEmMaos) origem.document = *estado.CooEmMaos;
  else origem.document.clear();
  // The run carries its document's mark count, so a failure found later tells whether it was of
  // the document in hand.
  origem.mark = MarcasDocumento();
  comando.ExecuteLater(valores, n, origem, exigeLinha);
}

void ExecutaDepois(dao::Statement& comando, const dao::Value* valores, size_t n, const dao::Origin& origem) {
  comando.ExecuteLater(valores, n, origem, false);
}

}  // namespace MBancoMFD
