// Rows of one document.
#include "engine/database/documento_coo.h"

#include <unordered_map>

#include "engine/database/row_access.h"
#include "engine/field_format.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

dao::Recordset UltimaLinha(dao::Recordset linha) {
  if (!linha.Eof()) linha.MoveLast();
  return linha;
}

std::string SemBrancos(const std::string& texto) {
  const size_t a = texto.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : texto.substr(a, texto.find_last_not_of(' ') - a + 1);
}

template <typename Colunas>
void Atualiza(const char* tabela, int64_t rowId, const Colunas& colunas) {
  std::string sql = "UPDATE " + NomeSeguro(tabela);
  std::vector<dao::Value> valores;
  valores.reserve(colunas.size() + 1);
  for (const auto& [coluna, valor] : colunas) {
    sql += valores.empty() ? " SET " : ", ";
    sql += NomeSeguro(coluna);
    sql += " = ?";
    valores.push_back(valor);
  }
  if (valores.empty()) return;
  sql += " WHERE rowid = ?";
  valores.emplace_back(rowId);
  // A handful of column lists; prepared again on a connection opened since.
  thread_local std::unordered_map<std::string, dao::Statement> comandos;
  auto it = comandos.find(sql);
  if (it == comandos.end() || !it->second.IsOpen()) {
    if (comandos.size() >= 64) comandos.clear();
    it = comandos.insert_or_assign(sql, Estado().BancoDados.Prepare(sql)).first;
  }
  it->second.Execute(valores.data(), valores.size());
}

}  // namespace

void AtualizaLinha(const char* tabela, int64_t rowId, std::initializer_list<ColunaValor> colunas) {
  Atualiza(tabela, rowId, colunas);
}

void AtualizaLinha(const char* tabela, int64_t rowId, const std::vector<ColunaValor>& colunas) {
  Atualiza(tabela, rowId, colunas);
}

DocumentoCOO DocumentoAtual(const std::string& coo) {
  auto linha = Estado().BancoDados.OpenRecordset("Select Top 1 Id From COO where COO.COO = ? ORDER BY Id DESC",
                                                 {dao::Value(coo)});
  return {coo, linha.Eof() ? 0 : linha.Get("Id").integer()};
}

DocumentoCOO DocumentoDaLinha(const dao::Recordset& linha, const char* colunaId) {
  return {linha.Text("COO"), linha.Get(colunaId).integer()};
}

void LigaDocumento(dao::Recordset& linha, const DocumentoCOO& documento) {
  linha.Set("COO", documento.Coo);
  if (documento.Id != 0) linha.Set("IdCOO", dao::Value(documento.Id));
}

dao::Value IdDocumento(const DocumentoCOO& documento) {
  return documento.Id != 0 ? dao::Value(documento.Id) : dao::Value();
}

// The COO is matched too, so its index keeps the lookup off a table scan.
dao::Recordset AbreLinhasDocumento(const std::string& tabela, const DocumentoCOO& documento) {
  const std::string& t = NomeSeguro(tabela);
  return Estado().BancoDados.OpenRecordset("Select * From " + t + " where " + t + ".COO = ? and " + t + ".IdCOO = ?",
                                           {dao::Value(documento.Coo), dao::Value(documento.Id)});
}

dao::Recordset AbreLinhasItem(const std::string& tabela, const std::string& item, const DocumentoCOO& documento) {
  const std::string& t = NomeSeguro(tabela);
  return Estado().BancoDados.OpenRecordset(
      "Select * From " + t + " where " + t + ".COO = ? and " + t + ".IdCOO = ? and Trim(" + t + ".Item) = ?",
      {dao::Value(documento.Coo), dao::Value(documento.Id), dao::Value(SemBrancos(item))});
}

dao::Recordset AbreDocumento(const std::string& tabela, const std::string& coo) {
  const std::string& t = NomeSeguro(tabela);
  return UltimaLinha(Estado().BancoDados.OpenRecordset("Select * From " + t + " where " + t + ".COO = ?",
                                                       {dao::Value(coo)}));
}

dao::Recordset AbreItem(const std::string& tabela, const std::string& item, const std::string& coo) {
  return UltimaLinha(AbreLinhasItem(tabela, item, DocumentoAtual(coo)));
}

std::string CooSeisDigitos(std::string coo) { return MFuncoes::FormataCampo(coo, "NUMERO", "ESQUERDA", 6); }

}  // namespace MBancoMFD
