// COO, RZ and DadosECF rows of the documents.
#include "engine/database/document_rows.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/conversions.h"
#include "engine/database/insercao_preparada.h"
#include "engine/database/item_reception.h"
#include "engine/kestrodec.h"
#include "engine/database/totais_dia.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

void AnotaIdAbertura(int64_t id);

using Colunas = std::initializer_list<std::pair<const char*, const std::string*>>;
using ColunasValores = std::vector<std::pair<std::string, dao::Value>>;

// One row into the table, behind the builder, through a statement prepared once per column
// list; the values are taken from the list.
void Acrescenta(const char* tabela, ColunasValores& colunas, const dao::Origin* origem = nullptr) {
  std::string nomes, marcas;
  std::vector<dao::Value> valores;
  valores.reserve(colunas.size());
  for (auto& [coluna, valor] : colunas) {
    nomes += (nomes.empty() ? "" : ", ") + coluna;
    marcas += marcas.empty() ? "?" : ", ?";
    valores.push_back(std::move(valor));
  }
  auto& comando = ComandoPreparado("INSERT INTO " + std::string(tabela) + " (" + nomes + ") VALUES (" + marcas + ")");
  if (origem) ExecutaDepois(comando, valores.data(), valores.size(), *origem);
  else ExecutaDepois(comando, valores.data(), valores.size());
}

// The row held back from the queue: its document's closing time (and its CDC, CRZ or GRG)
// joins its insert instead of costing an update of it.
int64_t SeguraCOO(Colunas colunas) {
  GravaCOOEmEspera();
  auto& estado = Estado();
  const int64_t id = ProximoIdCOO();
  // Any other use of the connection writes the row first.
  Totais().Observa();
  auto& linha = estado.COOEmEspera;
  linha.Colunas.clear();
  linha.Colunas.emplace_back("Id", dao::Value(id));
  for (const auto& [coluna, valor] : colunas) linha.Colunas.emplace_back(coluna, dao::Value(*valor));
  linha.Codigo = estado.CodigoAtual;
  if (estado.CooEmMaos) linha.Documento = *estado.CooEmMaos;
  else linha.Documento.clear();
  // The row states its document's COO: a failure of it names that one, not the one before.
  for (const auto& [coluna, valor] : colunas)
    if (std::string_view(coluna) == "COO" && !valor->empty()) linha.Documento = *valor;
  linha.Marca = MarcasDocumento();
  linha.Abertura = estado.BancoDados.Opening();
  linha.Mantida = true;
  AnotaIdAbertura(id);
  return id;
}

void AcrescentaCOO(Colunas colunas) {
  Estado().Tabela.Close();
  SeguraCOO(colunas);
}

// The latest COO row (the highest Id) takes the column; no row: "No current record.".
void CompletaUltimoCOO(const char* coluna, const std::string& valor) {
  auto& estado = Estado();
  estado.Tabela.Close();
  auto& linha = estado.COOEmEspera;
  if (linha.Mantida && linha.Abertura == estado.BancoDados.Opening()) {
    for (auto& [nome, v] : linha.Colunas) {
      if (MesmoTextoSemCaixa(nome, coluna)) {
        v = dao::Value(valor);
        return;
      }
    }
    linha.Colunas.emplace_back(coluna, dao::Value(valor));
    return;
  }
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

int64_t AbreCOOCupom(const std::string& coo, const std::string& data, const std::string& hora,
                     const std::string& ccf) {
  const std::string tipo = "26";
  return SeguraCOO({{"Data", &data}, {"Hora", &hora}, {"CCF", &ccf}, {"COO", &coo}, {"TipoDocumento", &tipo}});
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

void GravaCOOEmEspera() {
  auto& linha = Estado().COOEmEspera;
  if (!linha.Mantida) return;
  // Let go first: the insert's own prepare uses the connection and asks again.
  linha.Mantida = false;
  if (linha.Abertura != Estado().BancoDados.Opening()) return;  // its connection has closed
  dao::Origin origem;
  origem.code = linha.Codigo;
  origem.document = linha.Documento;
  origem.mark = linha.Marca;
  Acrescenta("COO", linha.Colunas, &origem);
}

namespace {

// The item each of the last documents opened with, by its mark: a withdrawal tells the
// decoder's listing where the document began.
struct Abertura {
  uint64_t marca = 0;
  uint64_t item = 0;  // ItensTomados as it opened
  int64_t idCoo = 0;  // its COO row, once added
  uint64_t banco = 0;  // the opening of the database the row went to
};
// More than the writes queued behind the builder can span: a failure found late finds its own.
constexpr size_t kAberturas = 4096;
std::array<Abertura, kAberturas>& Aberturas() {
  thread_local std::array<Abertura, kAberturas> aberturas{};
  return aberturas;
}
void AnotaAbertura(uint64_t marca) { Aberturas()[marca % kAberturas] = {marca, ItensTomados(), 0}; }
void AnotaIdAbertura(int64_t id) {
  Abertura& a = Aberturas()[MarcasDocumento() % kAberturas];
  if (a.marca != MarcasDocumento() || a.idCoo != 0) return;
  a.idCoo = id;
  a.banco = Estado().BancoDados.Opening();
}

}  // namespace

void MarcaInicioDocumento() {
  auto& estado = Estado();
  // The document before is whole: its row goes in before the mark.
  GravaCOOEmEspera();
  // A row of the document before that the database refuses behind the builder is told while
  // that document is still the one in hand: it alone is taken back, and the builder goes on.
  estado.BancoDados.Flush();
  thread_local uint64_t marcada = 0;  // the opening whose queue holds a mark
  const uint64_t abertura = estado.BancoDados.Opening();
  if (marcada == abertura) ExecutaDepois(ComandoPreparado("RELEASE documento"), nullptr, 0, false, false);
  ExecutaDepois(ComandoPreparado("SAVEPOINT documento"), nullptr, 0, false, false);
  marcada = abertura;
  Totais().MarcaDocumento();
  ++MarcasDocumento();
  AnotaAbertura(MarcasDocumento());
}

void FechaDocumentos() {
  GravaCOOEmEspera();
  Estado().BancoDados.Flush();
}

void RetiraDaListagem(uint64_t marca, bool seguintes) {
  const auto retira = KestroDec().RetiraListagem;
  if (retira == nullptr) return;
  const Abertura& a = Aberturas()[marca % kAberturas];
  // A mark no longer kept (a write failed far behind): from the document in hand on.
  const Abertura& usada = a.marca == marca ? a : Aberturas()[MarcasDocumento() % kAberturas];
  if (usada.marca == 0 || usada.item > ItensTomados()) return;
  retira(static_cast<uint32_t>(ItensTomados() - usada.item + 1), seguintes || &usada != &a ? 1 : 0);
}

void RetiraDaListagemDocumento(int64_t idCoo, bool diaEncerrado) {
  const auto retira = KestroDec().RetiraListagem;
  if (retira == nullptr) return;
  for (const Abertura& a : Aberturas()) {
    if (a.marca == 0 || a.idCoo != idCoo || a.banco != Estado().BancoDados.Opening() || a.item > ItensTomados())
      continue;
    retira(static_cast<uint32_t>(ItensTomados() - a.item + 1), diaEncerrado ? -1 : 0);
    return;
  }
  // Its lines cannot be found: the day's report is still told its totals lack it.
  if (!diaEncerrado) retira(0, 0);
}

bool VoltaAoInicioDocumento() {
  auto& estado = Estado();
  estado.COOEmEspera.Mantida = false;
  estado.Tabela.Close();
  estado.Tabela2.Close();
  // A failure behind is raised by the first use and drops what was queued after it; the mark
  // before its document is then the last one that ran.
  try {
    try {
      estado.BancoDados.Execute("ROLLBACK TO documento");
    } catch (const dao::DeferredError&) {
      estado.BancoDados.Execute("ROLLBACK TO documento");
    }
  } catch (const dao::Error&) {
    return false;
  }
  // The day's totals it moved in memory go back with its rows.
  Totais().VoltaAoDocumento();
  return true;
}

uint64_t& MarcasDocumento() {
  thread_local uint64_t marcas = 0;
  return marcas;
}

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
  Estado().Tabela.Close();
  ColunasValores colunas{{"CRZ", dao::Value(crz)},
                         {"DataMovimento", dao::Value(MFuncoes::InverteDataBarras(ExtraiData(dataHora)))},
                         {"COO", dao::Value(coo)}};
  Acrescenta("RZ", colunas);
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
