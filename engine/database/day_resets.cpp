// Day and reduction resets.
#include "engine/database/day_resets.h"

#include <array>
#include <vector>

#include "engine/database/insercao_preparada.h"
#include "engine/database/totais_dia.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

// Thirteen columns of the one-row TotalizadoresFiscais table, each set to "0" by both resets.
constexpr std::array<const char*, 13> kColunasFiscais{
    "TotalizadorGeral", "VendaBrutaDiaria", "CancelamentoIcms", "DescontoIcms", "TotalBaseCalculoISSQN",
    "TotalISSQN",       "TotalBaseCalculoICMS", "TotalICMS",     "CancelamentoISSQN", "DescontoISSQN",
    "VendaLiquida",     "AcrescimoICMS",    "AcrescimoISS"};
// The four columns of the one-row AcumuladoresNaoFiscal table that both resets set to "0".
constexpr std::array<const char*, 4> kColunasAcumuladores{"CancNaoFiscal", "DescNaoFiscal", "AcreNaoFiscal",
                                                          "TotalNaoFiscal"};

// A reset of one table: the query that opens it (left empty when the caller already holds the rows
// or the rows are in memory), a pointer to its column names with their count, and the text every
// one of those columns takes.
struct Zeragem {
  const char* Consulta;
  const char* const* Colunas;
  size_t Quantas;
  const char* Valor;
};

// Takes the count from the array's own size, so Quantas always matches the names Colunas points
// to; the arrays are static, so the pointer outlives the Zeragem.
template <size_t N>
Zeragem Zera(const char* consulta, const std::array<const char*, N>& colunas, const char* valor) {
  return {consulta, colunas.data(), N, valor};
}

constexpr std::array<const char*, 2> kBaseImposto{"BaseCalculo", "Imposto"};
constexpr std::array<const char*, 1> kValorAcumulado{"ValorAcumulado"};
constexpr std::array<const char*, 2> kConValor{"Con", "ValorAcumulado"};
constexpr std::array<const char*, 1> kValorPagamento{"Valor_Acumulado"};
constexpr std::array<const char*, 1> kCer{"CER"};

// One Edit and one Update around all the Sets, so each row is written once with every column
// changed.
void ZeraLinha(dao::Recordset& tabela, const Zeragem& z) {
  tabela.Edit();
  for (size_t c = 0; c < z.Quantas; ++c) tabela.Set(z.Colunas[c], z.Valor);
  tabela.Update();
}

// Uses the thread's shared Tabela, which AbreBancoDados and FechaBancoDados also close, and closes
// it again when done so no query stays open on it.
void ZeraTodas(const Zeragem& z) {
  auto& tabela = Estado().Tabela;
  tabela = Estado().BancoDados.OpenRecordset(z.Consulta);
  for (; !tabela.Eof(); tabela.MoveNext()) {
    ZeraLinha(tabela, z);
    ProcessaMensagens();
  }
  tabela.Close();
}

// Each row is deleted and then passed by MoveNext, so the loop ends at Eof with the table empty.
void ApagaTodas(const char* consulta) {
  auto& tabela = Estado().Tabela;
  tabela = Estado().BancoDados.OpenRecordset(consulta);
  for (; !tabela.Eof(); tabela.MoveNext()) {
    tabela.Delete();
    ProcessaMensagens();
  }
  tabela.Close();
}

// The one row of a one-row table: the template holds none, so the first reset adds it.
void ZeraLinhaUnica(const Zeragem& z) {
  auto& tabela = Estado().Tabela;
  tabela = Estado().BancoDados.OpenRecordset(z.Consulta);
  // No row at all: one is added holding only the zeroed columns, so the table has its single row
  // from then on.
  if (tabela.Eof()) {
    tabela.AddNew();
    for (size_t c = 0; c < z.Quantas; ++c) tabela.Set(z.Colunas[c], z.Valor);
    tabela.Update();
    tabela.Close();
    return;
  }
  // The probe is closed first, because ZeraTodas opens the same query on the same Tabela.
  tabela.Close();
  ZeraTodas(z);
}

// The source's rows as held in memory, in table order, each added behind with Indice 1, 2, ...
// The source's Id (where it has one) is its row id, never null, so every row is copied.
void CopiaParaE(TabelaDia origem, size_t colunaNome, size_t colunaValor, const char* insercao,
                const std::string& crz) {
  // A null in a column the table has is stored as NULL; any other cell, including one whose column
  // the table lacks, is stored as its text.
  const auto valor = [](const ValorDia& v) { return v.Nulo() && !v.Ausente() ? dao::Value() : dao::Value(v.Texto()); };
  auto& comando = ComandoPreparado(insercao);
  // Slot 0 holds the CRZ, the same for every row; slots 1 to 3 follow the insert's placeholders.
  std::array<dao::Value, 4> valores{dao::Value(crz)};
  int32_t indice = 1;
  for (const LinhaDia& linha : Totais().Linhas(origem)) {
    // Indice restarts at 1 on each call: the third row read gets "3".
    valores[1] = dao::Value(std::to_string(indice++));
    valores[2] = valor(linha[colunaNome]);
    valores[3] = valor(linha[colunaValor]);
    ExecutaDepois(comando, valores.data(), valores.size());
  }
}

// The columns of every row of a day table held in memory take the value (written back to the
// table before anything reads it); a column the table lacks fails before its row changes.
void ZeraMantida(TabelaDia tabela, const Zeragem& z) {
  // Column positions are looked up once by name, before any row is touched.
  std::vector<size_t> colunas;
  for (size_t c = 0; c < z.Quantas; ++c)
    colunas.push_back(static_cast<size_t>(TotaisDia::Coluna(tabela, z.Colunas[c])));
  for (LinhaDia& linha : Totais().Linhas(tabela)) {
    // Every column of the row is checked before any is defined, so a failing row is left
    // unchanged, with the dao layer's code and message for an item that isn't found.
    for (size_t c : colunas)
      if (linha[c].Ausente()) throw dao::Error(dao::kItemNotFound, "Item not found in this collection.");
    for (size_t c : colunas) linha[c].Define(z.Valor);
    ProcessaMensagens();
  }
}

}  // namespace

void ZeraTotaisDia() {
  auto& estado = Estado();
  auto& tabela = estado.Tabela;
  // The withdrawal and supply totalizers, the first two rows, stay with their names.
  tabela = estado.BancoDados.OpenRecordset("Select * From TotalizadorNaoFiscal");
  // The empty query goes unused: the two rows are zeroed on the recordset already open in tabela.
  const Zeragem naoFiscal = Zera("", kConValor, "0");
  // Stops after two rows or at the end, whichever comes first: with a single row, only that one is
  // zeroed.
  for (int mantidas = 0; mantidas < 2 && !tabela.Eof(); ++mantidas) {
    ZeraLinha(tabela, naoFiscal);
    tabela.MoveNext();
  }
  // Every row after the first two is deleted.
  for (; !tabela.Eof(); tabela.MoveNext()) {
    tabela.Delete();
    ProcessaMensagens();
  }
  tabela.Close();
  ApagaTodas("Select * From Aliquotas");
  ApagaTodas("Select * From FormasPagamento");
  ZeraTodas(Zera("Select * From Totalizadores", kValorAcumulado, "0,00"));
  ZeraLinhaUnica(Zera("Select * From TotalizadoresFiscais", kColunasFiscais, "0"));
  ApagaTodas("Select * From RelatorioGerencial");
  ZeraLinhaUnica(Zera("Select * From AcumuladoresNaoFiscal", kColunasAcumuladores, "0"));
}

void ZeraAcumuladores() {
  // Unlike the day reset, these work on the rows held in memory and delete nothing; the empty
  // queries go unused.
  ZeraMantida(TabelaDia::Aliquotas, Zera("", kBaseImposto, "0"));
  ZeraMantida(TabelaDia::Totalizadores, Zera("", kValorAcumulado, "0,00"));
  ZeraMantida(TabelaDia::TotalizadorNaoFiscal, Zera("", kConValor, "0"));
  ZeraMantida(TabelaDia::TotalizadoresFiscais, Zera("", kColunasFiscais, "0"));
  ZeraMantida(TabelaDia::FormasPagamento, Zera("", kValorPagamento, "0"));
  ZeraMantida(TabelaDia::RelatorioGerencial, Zera("", kCer, "0"));
  ZeraMantida(TabelaDia::AcumuladoresNaoFiscal, Zera("", kColunasAcumuladores, "0"));
}

// The totalizer's Sigla becomes TotalizadorNF and its non-fiscal value becomes ValorAcum.
void GravaE17(const std::string& crz) {
  CopiaParaE(TabelaDia::TotalizadorNaoFiscal, ColunaDia::Sigla, ColunaDia::ValorNaoFiscal,
             "INSERT INTO E17 (CRZ, Indice, TotalizadorNF, ValorAcum) VALUES (?, ?, ?, ?)", crz);
}

void GravaE18(const std::string& crz) {
  CopiaParaE(TabelaDia::FormasPagamento, ColunaDia::Descricao, ColunaDia::ValorAcumuladoPagamento,
             "INSERT INTO E18 (CRZ, Indice, FormPag, ValorAcum) VALUES (?, ?, ?, ?)", crz);
}

}  // namespace MBancoMFD
