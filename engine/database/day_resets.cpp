// Day and reduction resets.
#include "engine/database/day_resets.h"

#include <array>
#include <vector>

#include "engine/database/totais_dia.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

constexpr std::array<const char*, 13> kColunasFiscais{
    "TotalizadorGeral", "VendaBrutaDiaria", "CancelamentoIcms", "DescontoIcms", "TotalBaseCalculoISSQN",
    "TotalISSQN",       "TotalBaseCalculoICMS", "TotalICMS",     "CancelamentoISSQN", "DescontoISSQN",
    "VendaLiquida",     "AcrescimoICMS",    "AcrescimoISS"};
constexpr std::array<const char*, 4> kColunasAcumuladores{"CancNaoFiscal", "DescNaoFiscal", "AcreNaoFiscal",
                                                          "TotalNaoFiscal"};

struct Zeragem {
  const char* Consulta;
  const char* const* Colunas;
  size_t Quantas;
  const char* Valor;
};

template <size_t N>
Zeragem Zera(const char* consulta, const std::array<const char*, N>& colunas, const char* valor) {
  return {consulta, colunas.data(), N, valor};
}

constexpr std::array<const char*, 2> kBaseImposto{"BaseCalculo", "Imposto"};
constexpr std::array<const char*, 1> kValorAcumulado{"ValorAcumulado"};
constexpr std::array<const char*, 2> kConValor{"Con", "ValorAcumulado"};
constexpr std::array<const char*, 1> kValorPagamento{"Valor_Acumulado"};
constexpr std::array<const char*, 1> kCER{"CER"};

void ZeraLinha(dao::Recordset& tabela, const Zeragem& z) {
  tabela.Edit();
  for (size_t c = 0; c < z.Quantas; ++c) tabela.Set(z.Colunas[c], z.Valor);
  tabela.Update();
}

void ZeraTodas(const Zeragem& z) {
  auto& tabela = Estado().Tabela;
  tabela = Estado().BancoDados.OpenRecordset(z.Consulta);
  for (; !tabela.Eof(); tabela.MoveNext()) {
    ZeraLinha(tabela, z);
    ProcessaMensagens();
  }
  tabela.Close();
}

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
  if (tabela.Eof()) {
    tabela.AddNew();
    for (size_t c = 0; c < z.Quantas; ++c) tabela.Set(z.Colunas[c], z.Valor);
    tabela.Update();
    tabela.Close();
    return;
  }
  tabela.Close();
  ZeraTodas(z);
}

// Copies every row of the source; a row without an Id (where the table has one) ends it.
void CopiaParaE(const char* origem, const char* destino, const char* colunaNome, const char* colunaValor,
                const char* colunaDestino, const std::string& crz) {
  auto& banco = Estado().BancoDados;
  auto fonte = banco.OpenRecordset(origem);
  auto alvo = banco.OpenRecordset(destino);
  const bool temId = fonte.HasField("Id");
  for (int32_t indice = 1; !fonte.Eof(); ++indice) {
    if (temId && fonte.Get("Id").IsNull()) break;
    alvo.AddNew();
    alvo.Set("CRZ", crz);
    alvo.Set("Indice", std::to_string(indice));
    alvo.Set(colunaDestino, fonte.Get(colunaNome));
    alvo.Set("ValorAcum", fonte.Get(colunaValor));
    alvo.Update();
    fonte.MoveNext();
  }
}

// The columns of every row of a day table held in memory take the value (written back to the
// table before anything reads it); a column the table lacks fails before its row changes.
void ZeraMantida(TabelaDia tabela, const Zeragem& z) {
  std::vector<size_t> colunas;
  for (size_t c = 0; c < z.Quantas; ++c)
    colunas.push_back(static_cast<size_t>(TotaisDia::Coluna(tabela, z.Colunas[c])));
  for (LinhaDia& linha : Totais().Linhas(tabela)) {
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
  const Zeragem naoFiscal = Zera("", kConValor, "0");
  for (int mantidas = 0; mantidas < 2 && !tabela.Eof(); ++mantidas) {
    ZeraLinha(tabela, naoFiscal);
    tabela.MoveNext();
  }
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
  ZeraMantida(TabelaDia::Aliquotas, Zera("", kBaseImposto, "0"));
  ZeraMantida(TabelaDia::Totalizadores, Zera("", kValorAcumulado, "0,00"));
  ZeraMantida(TabelaDia::TotalizadorNaoFiscal, Zera("", kConValor, "0"));
  ZeraMantida(TabelaDia::TotalizadoresFiscais, Zera("", kColunasFiscais, "0"));
  ZeraMantida(TabelaDia::FormasPagamento, Zera("", kValorPagamento, "0"));
  ZeraTodas(Zera("Select * From RelatorioGerencial", kCER, "0"));
  ZeraMantida(TabelaDia::AcumuladoresNaoFiscal, Zera("", kColunasAcumuladores, "0"));
}

void GravaE17(const std::string& crz) {
  CopiaParaE("Select * From TotalizadorNaoFiscal", "Select * From E17", "Sigla", "ValorAcumulado", "TotalizadorNF",
             crz);
}

void GravaE18(const std::string& crz) {
  CopiaParaE("Select * From FormasPagamento", "Select * From E18", "Descricao", "Valor_Acumulado", "FormPag", crz);
}

}  // namespace MBancoMFD
