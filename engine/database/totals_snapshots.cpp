// Totals snapshots. The lists grow with the tables, so a table of any length is saved and
// restored whole; rows a table gained after the save are left as they are.
#include "engine/database/totals_snapshots.h"

#include <array>
#include <string>

#include "engine/database/money_texts.h"
#include "engine/database/row_access.h"
#include "engine/erro.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

constexpr std::array<const char*, 13> kColunasFiscaisSalvas{
    "TotalizadorGeral", "VendaBrutaDiaria", "CancelamentoIcms", "DescontoIcms", "TotalBaseCalculoISSQN",
    "TotalISSQN",       "TotalBaseCalculoICMS", "TotalICMS",     "CancelamentoISSQN", "DescontoISSQN",
    "VendaLiquida",     "AcrescimoICMS",    "AcrescimoISS"};
// The grand total and the gross sales keep counting a cancelled document.
constexpr size_t kPrimeiraFiscalRestaurada = 2;
constexpr size_t kAcrescimoICMS = 11;
constexpr size_t kAcrescimoISS = 12;
constexpr std::array<const char*, 3> kColunasAcumuladores{"AcreNaoFiscal", "CancNaoFiscal", "DescNaoFiscal"};

template <size_t N>
size_t SalvaLinhas(const char* consulta, const std::array<const char*, N>& colunas,
                   std::vector<std::array<std::string, N>>& destino) {
  auto& tabela = Estado().Tabela;
  tabela = Estado().BancoDados.OpenRecordset(consulta);
  size_t posicao = 0;
  for (; !tabela.Eof(); ++posicao) {
    if (destino.size() <= posicao) destino.emplace_back();
    for (size_t c = 0; c < N; ++c) destino[posicao][c] = tabela.Text(colunas[c]);
    tabela.MoveNext();
    ProcessaMensagens();
  }
  tabela.Close();
  return posicao;
}

// Writes back the columns marked in `restaura`; `antes` sees each row before it is written.
template <size_t N, typename Antes>
void RestauraLinhas(const char* consulta, const std::array<const char*, N>& colunas,
                    const std::array<bool, N>& restaura, const std::vector<std::array<std::string, N>>& origem,
                    size_t linhasSalvas, Antes&& antes) {
  auto& tabela = Estado().Tabela;
  tabela = Estado().BancoDados.OpenRecordset(consulta);
  for (size_t posicao = 0; !tabela.Eof() && posicao < linhasSalvas; ++posicao) {
    antes(posicao, tabela);
    tabela.Edit();
    for (size_t c = 0; c < N; ++c)
      if (restaura[c]) tabela.Set(colunas[c], origem[posicao][c]);
    tabela.Update();
    tabela.MoveNext();
    ProcessaMensagens();
  }
  tabela.Close();
}

template <size_t N>
void RestauraLinhas(const char* consulta, const std::array<const char*, N>& colunas,
                    const std::array<bool, N>& restaura, const std::vector<std::array<std::string, N>>& origem,
                    size_t linhasSalvas) {
  RestauraLinhas(consulta, colunas, restaura, origem, linhasSalvas, [](size_t, dao::Recordset&) {});
}

constexpr std::array<const char*, 3> kColunasAliquotas{"Aliquota", "BaseCalculo", "Imposto"};
constexpr std::array<const char*, 2> kColunasTotalizadores{"ValorAcumulado", "Totalizador"};
constexpr std::array<const char*, 3> kColunasNaoFiscais{"Con", "Sigla", "ValorAcumulado"};
constexpr std::array<const char*, 2> kColunasFormasPagamento{"Descricao", "Valor_Acumulado"};

void Salva(TotaisSalvos& s) {
  auto& estado = Estado();
  s.LinhasAliquotas = SalvaLinhas("Select * From Aliquotas", kColunasAliquotas, s.Aliquotas);
  s.LinhasTotalizadores = SalvaLinhas("Select * From Totalizadores", kColunasTotalizadores, s.Totalizadores);
  s.LinhasNaoFiscais = SalvaLinhas("Select * From TotalizadorNaoFiscal", kColunasNaoFiscais, s.NaoFiscais);
  auto& tabela = estado.Tabela;
  tabela = estado.BancoDados.OpenRecordset("Select * From AcumuladoresNaoFiscal");
  for (size_t c = 0; c < kColunasAcumuladores.size(); ++c) s.Acumuladores[c] = tabela.Text(kColunasAcumuladores[c]);
  tabela.Close();
  tabela = estado.BancoDados.OpenRecordset("Select * From TotalizadoresFiscais");
  for (size_t c = 0; c < kColunasFiscaisSalvas.size(); ++c) s.Fiscais[c] = tabela.Text(kColunasFiscaisSalvas[c]);
  tabela.Close();
  s.LinhasFormasPagamento =
      SalvaLinhas("Select * From FormasPagamento", kColunasFormasPagamento, s.FormasPagamento);
}

bool EGrupo(const std::string& indice) { return indice == "S" || indice == "T"; }

// restauraSegundo: the surcharge's snapshot also finds the tax group of the largest share
// and what the restore took back from the surcharges.
void Restaura(const TotaisSalvos& s, bool restauraSegundo) {
  auto& estado = Estado();
  auto& indice = estado.IndiceMaiorRateio;
  RestauraLinhas("Select * From Aliquotas", kColunasAliquotas, {true, true, true}, s.Aliquotas, s.LinhasAliquotas,
                 [&](size_t posicao, dao::Recordset& linha) {
                   if (!restauraSegundo || EGrupo(indice)) return;
                   if (static_cast<int32_t>(posicao) == LeInteiro16(indice)) {
                     const dao::Value tipo = linha.Get("Tipo");
                     indice = tipo.IsNull() ? std::string() : tipo.AsText();
                   }
                 });
  if (restauraSegundo && !EGrupo(indice)) {
    const int16_t n = LeInteiro16(indice);
    if (n >= 16 && n <= 21) indice = "T";
    else if (n > 21) indice = "S";
  }
  RestauraLinhas("Select * From Totalizadores", kColunasTotalizadores, {true, true}, s.Totalizadores,
                 s.LinhasTotalizadores);
  RestauraLinhas("Select * From TotalizadorNaoFiscal", kColunasNaoFiscais, {false, true, true}, s.NaoFiscais,
                 s.LinhasNaoFiscais);
  auto& tabela = estado.Tabela;
  tabela = estado.BancoDados.OpenRecordset("Select * From AcumuladoresNaoFiscal");
  tabela.Edit();
  for (size_t c = 0; c < kColunasAcumuladores.size(); ++c) tabela.Set(kColunasAcumuladores[c], s.Acumuladores[c]);
  tabela.Update();
  tabela.Close();
  tabela = estado.BancoDados.OpenRecordset("Select * From TotalizadoresFiscais");
  if (restauraSegundo) {
    estado.AcrescimoICMSEstornado = SubtraiValores(tabela.Text("AcrescimoICMS"), s.Fiscais[kAcrescimoICMS]);
    estado.AcrescimoISSEstornado = SubtraiValores(tabela.Text("AcrescimoISS"), s.Fiscais[kAcrescimoISS]);
  }
  tabela.Edit();
  for (size_t c = kPrimeiraFiscalRestaurada; c < kColunasFiscaisSalvas.size(); ++c)
    tabela.Set(kColunasFiscaisSalvas[c], s.Fiscais[c]);
  tabela.Update();
  tabela.Close();
  RestauraLinhas("Select * From FormasPagamento", kColunasFormasPagamento, {true, true}, s.FormasPagamento,
                 s.LinhasFormasPagamento);
}

}  // namespace

void SalvaTotais1() { Salva(Estado().TotaisSalvos1); }
void SalvaTotais2() { Salva(Estado().TotaisSalvos2); }
void SalvaTotais3() { Salva(Estado().TotaisSalvos3); }
void RestauraTotais1() { Restaura(Estado().TotaisSalvos1, false); }
void RestauraTotais2() { Restaura(Estado().TotaisSalvos2, true); }
void RestauraTotais3() { Restaura(Estado().TotaisSalvos3, false); }

std::string MovimentoDesdeAbertura(const dao::Recordset& fiscais, std::span<const char* const> colunas) {
  Decimal soma;
  for (const char* coluna : colunas)
    soma = soma + (Decimal::Le(fiscais.Text(coluna)) - Decimal::Le(FiscalSalvo(Estado().TotaisSalvos1, coluna)))
                      .Significativos(15);
  return soma.Significativos(15).TextoSimples();
}

std::string FiscalSalvo(const ::TotaisSalvos& s, const std::string& coluna) {
  for (size_t c = 0; c < kColunasFiscaisSalvas.size(); ++c)
    if (coluna == kColunasFiscaisSalvas[c]) return s.Fiscais[c].empty() ? std::string("0") : s.Fiscais[c];
  FalhaArgumentoInvalido();
}

}  // namespace MBancoMFD
