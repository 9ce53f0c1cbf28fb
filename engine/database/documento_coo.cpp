// Rows of one document.
#include "engine/database/documento_coo.h"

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

// Column names as the table compares them: ASCII letters without regard to case.
bool MesmaColuna(const char* a, const char* b) {
  if (a == b) return true;
  for (;; ++a, ++b) {
    const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
    const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

// The insert's text for a table and column list, built once per list: a coupon row comes
// with one of a few lists.
const std::string& TextoInsercao(const char* tabela, const std::vector<ColunaValor>& colunas) {
  struct Texto {
    std::string Tabela;
    std::vector<std::string> Colunas;
    std::string Sql;
  };
  thread_local std::vector<Texto> textos;
  for (const Texto& t : textos) {
    if (t.Tabela != tabela || t.Colunas.size() != colunas.size()) continue;
    bool mesmas = true;
    for (size_t i = 0; i < colunas.size() && mesmas; ++i) mesmas = t.Colunas[i] == colunas[i].first;
    if (mesmas) return t.Sql;
  }
  Texto t{tabela, {}, "INSERT INTO " + NomeSeguro(tabela) + " ("};
  std::string marcas;
  for (const auto& [coluna, valor] : colunas) {
    if (!t.Colunas.empty()) {
      t.Sql += ", ";
      marcas += ", ";
    }
    t.Sql += NomeSeguro(coluna);
    marcas += "?";
    t.Colunas.emplace_back(coluna);
  }
  t.Sql += ") VALUES (" + marcas + ")";
  if (textos.size() >= 32) textos.clear();
  textos.push_back(std::move(t));
  return textos.back().Sql;
}

// One row into the table through a statement prepared once per column list; the values
// are taken from the list.
void Insere(const char* tabela, std::vector<ColunaValor>& colunas) {
  const std::string& sql = TextoInsercao(tabela, colunas);
  std::vector<dao::Value> valores;
  valores.reserve(colunas.size());
  bool leCoo = true;  // unless it gives IdCOO
  for (auto& coluna : colunas) {
    if (MesmaColuna(coluna.first, "IdCOO")) leCoo = coluna.second.IsNull();
    valores.push_back(std::move(coluna.second));
  }
  ExecutaDepois(ComandoPreparado(sql), valores.data(), valores.size(), false, leCoo);
}

}  // namespace

namespace {
thread_local bool primeiroCupomGravado = false;
}  // namespace

void LinhaCupomEmMaos::NovaDecodificacao() { primeiroCupomGravado = false; }

void LinhaCupomEmMaos::Abre(std::vector<ColunaValor> colunas) {
  colunas_ = std::move(colunas);
  // Room for the columns the coupon's later lines add, taken once.
  colunas_.reserve(kColunasPrevistas);
  mantida_ = true;
  OrdemDA.emplace(1, ' ');  // built in place: assigning the literal trips a false -Wrestrict
  DescontoST.reset();
  AcrescimoST.reset();
  if (!primeiroCupomGravado) {
    Grava();
    primeiroCupomGravado = true;
  }
}

namespace {
template <typename Valor>
void DefineColuna(std::vector<ColunaValor>& colunas, const char* coluna, Valor&& valor) {
  auto it = std::find_if(colunas.begin(), colunas.end(),
                         [coluna](const ColunaValor& definida) { return MesmaColuna(definida.first, coluna); });
  if (it != colunas.end()) it->second = std::forward<Valor>(valor);
  else colunas.emplace_back(coluna, std::forward<Valor>(valor));
}
}  // namespace

void LinhaCupomEmMaos::Define(const std::vector<ColunaValor>& colunas) {
  for (const auto& [coluna, valor] : colunas) DefineColuna(colunas_, coluna, valor);
}

void LinhaCupomEmMaos::Define(std::vector<ColunaValor>&& colunas) {
  for (auto& [coluna, valor] : colunas) DefineColuna(colunas_, coluna, std::move(valor));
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

std::string CooSeisDigitos(std::string coo) {
  // The decoder's COO is mostly six digits already, which the formatting keeps as they are.
  if (coo.size() == 6 && std::all_of(coo.begin(), coo.end(), [](char c) { return c >= '0' && c <= '9'; })) return coo;
  return MFuncoes::FormataCampo(coo, "NUMERO", "ESQUERDA", 6);
}

}  // namespace MBancoMFD
