// COO, RZ and DadosECF rows of the documents.
#include "engine/database/document_rows.h"

#include <initializer_list>
#include <utility>

#include "engine/conversions.h"
#include "engine/database/insercao_preparada.h"
#include "engine/database/item_reception.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

using Colunas = std::initializer_list<std::pair<const char*, const std::string*>>;

void AcrescentaCOO(Colunas colunas) {
  auto& tabela = Estado().Tabela;
  tabela = Estado().BancoDados.OpenRecordset("Select * From COO");
  tabela.AddNew();
  for (const auto& [coluna, valor] : colunas) tabela.Set(coluna, *valor);
  tabela.Update();
  tabela.Close();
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

void GravaRZ(const std::string& crz, const std::string& dataHora, const std::string& coo) {
  auto& tabela = Estado().Tabela;
  tabela = Estado().BancoDados.OpenRecordset("Select * From RZ");
  tabela.AddNew();
  tabela.Set("CRZ", crz);
  tabela.Set("DataMovimento", MFuncoes::InverteDataBarras(ExtraiData(dataHora)));
  tabela.Set("COO", coo);
  tabela.Update();
  tabela.Close();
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
