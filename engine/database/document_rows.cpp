// COO, RZ and DadosECF rows of the documents.
#include "engine/database/document_rows.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "engine/conversions.h"
#include "engine/database/insercao_preparada.h"
#include "engine/database/item_reception.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

using Colunas = std::initializer_list<std::pair<const char*, const std::string*>>;

// One row into the table, behind the builder, through a statement prepared once per column list.
void Acrescenta(const char* tabela, const dao::Value* id, Colunas colunas) {
  Estado().Tabela.Close();
  std::string nomes = id ? "Id" : "", marcas = id ? "?" : "";
  dao::Value valores[8];
  size_t n = 0;
  if (id) valores[n++] = *id;
  for (const auto& [coluna, valor] : colunas) {
    nomes += (nomes.empty() ? "" : ", ") + std::string(coluna);
    marcas += marcas.empty() ? "?" : ", ?";
    valores[n++] = dao::Value(*valor);
  }
  ExecutaDepois(ComandoPreparado("INSERT INTO " + std::string(tabela) + " (" + nomes + ") VALUES (" + marcas + ")"),
                valores, n);
}

void AcrescentaCOO(Colunas colunas) {
  const dao::Value id(ProximoIdCOO());
  Acrescenta("COO", &id, colunas);
}

// The latest COO row (the highest Id) takes the column; no row: "No current record.".
void CompletaUltimoCOO(const char* coluna, const std::string& valor) {
  auto& estado = Estado();
  estado.Tabela.Close();
  const std::string sql = std::string("UPDATE COO SET ") + coluna + " = ? WHERE Id = (SELECT max(Id) FROM COO)";
  const dao::Value v(valor);
  ExecutaDepois(ComandoPreparado(sql), &v, 1, true);
}

}  // namespace

void GravaCOO(const std::string& coo, const std::string& data, const std::string& hora,
              const std::string& tipoDocumento, const std::string& gnf) {
  AcrescentaCOO({{"COO", &coo}, {"Data", &data}, {"Hora", &hora}, {"TipoDocumento", &tipoDocumento}, {"GNF", &gnf}});
}

void GravaCOOCupom(const std::string& coo, const std::string& data, const std::string& hora,
                   const std::string& tipoDocumento, const std::string& ccf) {
  AcrescentaCOO({{"COO", &coo}, {"Data", &data}, {"Hora", &hora}, {"TipoDocumento", &tipoDocumento}, {"CCF", &ccf}});
}

void GravaCOORelatorio(const std::string& coo, const std::string& data, const std::string& hora,
                       const std::string& tipoDocumento, const std::string& gnf, const std::string& grg) {
  AcrescentaCOO({{"COO", &coo},
                 {"Data", &data},
                 {"Hora", &hora},
                 {"TipoDocumento", &tipoDocumento},
                 {"GRG", &grg},
                 {"GNF", &gnf}});
}

void GravaCDC(const std::string& cdc) { CompletaUltimoCOO("CDC", cdc); }
void GravaCRZ(const std::string& crz) { CompletaUltimoCOO("CRZ", crz); }
void GravaGRG(const std::string& grg) { CompletaUltimoCOO("GRG", grg); }

int64_t ProximoIdCOO() {
  auto& banco = Estado().BancoDados;
  thread_local uint64_t abertura = 0;
  thread_local int64_t proximo = 0;
  if (banco.Opening() != abertura) {
    int64_t maior = 0;
    {
      auto contador = banco.OpenRecordset("SELECT seq FROM sqlite_sequence WHERE name = 'COO'");
      if (!contador.Eof()) maior = contador.Get(0).integer();
      auto linhas = banco.OpenRecordset("SELECT max(Id) AS Maior FROM COO");
      const dao::Value v = linhas.Get(0);
      if (!v.IsNull()) maior = std::max(maior, v.integer());
    }
    proximo = maior + 1;
    abertura = banco.Opening();
  }
  return proximo++;
}

void GravaRZ(const std::string& crz, const std::string& dataHora, const std::string& coo) {
  const std::string data = MFuncoes::InverteDataBarras(ExtraiData(dataHora));
  Acrescenta("RZ", nullptr, {{"CRZ", &crz}, {"DataMovimento", &data}, {"COO", &coo}});
}

void GravaLeituraCoo() {
  SeparaCampos(2);
  auto& estado = Estado();
  estado.Tabela = estado.BancoDados.OpenRecordset("Select * From DadosECF");
  estado.Tabela.Edit();
  estado.Tabela.Set("LeituraCooIni", estado.Campos[0]);
  estado.Tabela.Set("LeituraCooFim", estado.Campos[1]);
  estado.Tabela.Update();
  estado.Tabela.Close();
}

void GravaHoraFinal() {
  SeparaCampos(1);
  CompletaUltimoCOO("HoraFinal", Estado().Campos[0]);
}

}  // namespace MBancoMFD
