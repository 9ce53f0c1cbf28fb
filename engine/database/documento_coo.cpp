// Rows of one document.
#include "engine/database/documento_coo.h"

#include <strings.h>

#include <algorithm>

#include "engine/database/insercao_preparada.h"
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

// One row into the table through a statement prepared once per column list.
void Insere(const char* tabela, const std::vector<ColunaValor>& colunas) {
  std::string sql = "INSERT INTO " + NomeSeguro(tabela) + " (", marcas;
  std::vector<dao::Value> valores;
  valores.reserve(colunas.size());
  for (const auto& [coluna, valor] : colunas) {
    if (!valores.empty()) {
      sql += ", ";
      marcas += ", ";
    }
    sql += NomeSeguro(coluna);
    marcas += "?";
    valores.push_back(valor);
  }
  sql += ") VALUES (" + marcas + ")";
  ExecutaDepois(ComandoPreparado(sql), valores.data(), valores.size());
}

}  // namespace

namespace {
thread_local bool primeiroCupomGravado = false;
}  // namespace

void LinhaCupomEmMaos::NovaDecodificacao() { primeiroCupomGravado = false; }

void LinhaCupomEmMaos::Abre(std::vector<ColunaValor> colunas) {
  colunas_ = std::move(colunas);
  mantida_ = true;
  OrdemDA = " ";
  DescontoST.reset();
  AcrescimoST.reset();
  if (!primeiroCupomGravado) {
    Grava();
    primeiroCupomGravado = true;
  }
}

void LinhaCupomEmMaos::Define(const std::vector<ColunaValor>& colunas) {
  for (const auto& [coluna, valor] : colunas) {
    auto it = std::find_if(colunas_.begin(), colunas_.end(), [c = coluna](const ColunaValor& definida) {
      return definida.first == c || strcasecmp(definida.first, c) == 0;
    });
    if (it != colunas_.end()) it->second = valor;
    else colunas_.emplace_back(coluna, valor);
  }
}

void LinhaCupomEmMaos::Grava() {
  if (!mantida_) return;
  mantida_ = false;
  Insere("CupomFiscal", colunas_);
  colunas_.clear();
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
