// Totals snapshots: copies of the day's totals held in memory. The lists grow with the
// tables, so a table of any length is saved and restored whole; rows a table gained after
// the save are left as they are. A table unchanged since the snapshot's last save is not
// copied again.
#include "engine/database/totals_snapshots.h"

#include <array>
#include <span>
#include <string>

#include "engine/database/money_texts.h"
#include "engine/database/row_access.h"
#include "engine/database/totais_dia.h"
#include "engine/erro.h"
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

// The columns of a table a snapshot keeps, in the order of its lists.
template <size_t N>
struct ColunasSalvas {
  TabelaDia Tabela;
  std::array<size_t, N> Colunas;
};
using namespace ColunaDia;
constexpr ColunasSalvas<3> kAliquotas{TabelaDia::Aliquotas, {Aliquota, BaseCalculo, Imposto}};
constexpr ColunasSalvas<2> kTotalizadores{TabelaDia::Totalizadores, {ValorAcumulado, Totalizador}};
constexpr ColunasSalvas<3> kNaoFiscais{TabelaDia::TotalizadorNaoFiscal, {Con, Sigla, ValorNaoFiscal}};
constexpr ColunasSalvas<2> kFormasPagamento{TabelaDia::FormasPagamento, {Descricao, ValorAcumuladoPagamento}};

size_t Coluna(TabelaDia tabela, const char* nome) { return static_cast<size_t>(TotaisDia::Coluna(tabela, nome)); }

// The places of a list of columns in their table, found once.
template <size_t N>
std::array<size_t, N> Colunas(TabelaDia tabela, const std::array<const char*, N>& nomes) {
  std::array<size_t, N> r{};
  for (size_t c = 0; c < N; ++c) r[c] = Coluna(tabela, nomes[c]);
  return r;
}
const std::array<size_t, 13>& ColunasFiscais() {
  static const auto c = Colunas(TabelaDia::TotalizadoresFiscais, kColunasFiscaisSalvas);
  return c;
}
const std::array<size_t, 3>& ColunasAcumuladores() {
  static const auto c = Colunas(TabelaDia::AcumuladoresNaoFiscal, kColunasAcumuladores);
  return c;
}

// The single row of a one-row table; an empty table fails as a read of its row would.
LinhaDia& PrimeiraLinha(TabelaDia tabela) {
  auto& linhas = Totais().Linhas(tabela);
  if (linhas.empty()) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
  return linhas.front();
}

uint64_t& VersaoSalva(TotaisSalvos& s, TabelaDia tabela) { return s.Versoes[static_cast<size_t>(tabela)]; }

template <size_t N>
void SalvaLinhas(TotaisSalvos& s, const ColunasSalvas<N>& c, std::vector<std::array<std::string, N>>& destino,
                 size_t& quantas) {
  const auto& linhas = Totais().Linhas(c.Tabela);
  // Only the values set since the last whole save are copied (all of them after a failed
  // save, a reread table or rows beyond those saved).
  const uint64_t salva = VersaoSalva(s, c.Tabela);
  if (salva == Totais().Versao(c.Tabela)) return;
  VersaoSalva(s, c.Tabela) = 0;
  const size_t salvas = salva == 0 ? 0 : quantas;
  size_t posicao = 0;
  for (; posicao < linhas.size(); ++posicao) {
    if (destino.size() <= posicao) destino.emplace_back();
    const LinhaDia& linha = linhas[posicao];
    for (size_t k = 0; k < N; ++k) {
      const ValorDia& v = linha[c.Colunas[k]];
      if (posicao >= salvas || v.Versao() > salva) destino[posicao][k] = v.Texto();
    }
  }
  quantas = posicao;
  VersaoSalva(s, c.Tabela) = Totais().Versao(c.Tabela);
}

// The first row's columns of a one-row table, copied as SalvaLinhas copies.
template <size_t N>
void SalvaPrimeira(TotaisSalvos& s, TabelaDia tabela, const std::array<size_t, N>& colunas,
                   std::array<std::string, N>& destino) {
  const LinhaDia& linha = PrimeiraLinha(tabela);
  const uint64_t salva = VersaoSalva(s, tabela);
  VersaoSalva(s, tabela) = 0;
  for (size_t c = 0; c < N; ++c) {
    const ValorDia& v = linha[colunas[c]];
    if (salva == 0 || v.Versao() > salva) destino[c] = v.Texto();
  }
  VersaoSalva(s, tabela) = Totais().Versao(tabela);
}

// Writes back the columns marked in `restaura`; `antes` sees each row before it is written.
template <size_t N, typename Antes>
void RestauraLinhas(const ColunasSalvas<N>& c, const std::array<bool, N>& restaura,
                    const std::vector<std::array<std::string, N>>& origem, size_t linhasSalvas, Antes&& antes) {
  auto& linhas = Totais().Linhas(c.Tabela);
  for (size_t posicao = 0; posicao < linhas.size() && posicao < linhasSalvas; ++posicao) {
    antes(posicao, linhas[posicao]);
    for (size_t k = 0; k < N; ++k)
      if (restaura[k]) linhas[posicao][c.Colunas[k]].Define(origem[posicao][k]);
  }
}

template <size_t N>
void RestauraLinhas(const ColunasSalvas<N>& c, const std::array<bool, N>& restaura,
                    const std::vector<std::array<std::string, N>>& origem, size_t linhasSalvas) {
  RestauraLinhas(c, restaura, origem, linhasSalvas, [](size_t, const LinhaDia&) {});
}

void Salva(TotaisSalvos& s) {
  SalvaLinhas(s, kAliquotas, s.Aliquotas, s.LinhasAliquotas);
  SalvaLinhas(s, kTotalizadores, s.Totalizadores, s.LinhasTotalizadores);
  SalvaLinhas(s, kNaoFiscais, s.NaoFiscais, s.LinhasNaoFiscais);
  SalvaPrimeira(s, TabelaDia::AcumuladoresNaoFiscal, ColunasAcumuladores(), s.Acumuladores);
  SalvaPrimeira(s, TabelaDia::TotalizadoresFiscais, ColunasFiscais(), s.Fiscais);
  SalvaLinhas(s, kFormasPagamento, s.FormasPagamento, s.LinhasFormasPagamento);
}

bool EGrupo(const std::string& indice) { return indice == "S" || indice == "T"; }

// restauraSegundo: the surcharge's snapshot also finds the tax group of the largest share
// and what the restore took back from the surcharges.
void Restaura(const TotaisSalvos& s, bool restauraSegundo) {
  auto& estado = Estado();
  auto& indice = estado.IndiceMaiorRateio;
  RestauraLinhas(kAliquotas, {true, true, true}, s.Aliquotas, s.LinhasAliquotas,
                 [&](size_t posicao, const LinhaDia& linha) {
                   if (!restauraSegundo || EGrupo(indice)) return;
                   if (static_cast<int32_t>(posicao) == LeInteiro16(indice)) indice = linha[Tipo].TextoOuVazio();
                 });
  if (restauraSegundo && !EGrupo(indice)) {
    const int16_t n = LeInteiro16(indice);
    if (n >= 16 && n <= 21) indice = "T";
    else if (n > 21) indice = "S";
  }
  RestauraLinhas(kTotalizadores, {true, true}, s.Totalizadores, s.LinhasTotalizadores);
  RestauraLinhas(kNaoFiscais, {false, true, true}, s.NaoFiscais, s.LinhasNaoFiscais);
  {
    LinhaDia& acumuladores = PrimeiraLinha(TabelaDia::AcumuladoresNaoFiscal);
    for (size_t c = 0; c < kColunasAcumuladores.size(); ++c)
      acumuladores[ColunasAcumuladores()[c]].Define(s.Acumuladores[c]);
  }
  {
    LinhaDia& fiscais = PrimeiraLinha(TabelaDia::TotalizadoresFiscais);
    auto valor = [&](size_t c) -> ValorDia& { return fiscais[ColunasFiscais()[c]]; };
    if (restauraSegundo) {
      estado.AcrescimoICMSEstornado = SubtraiValores(valor(kAcrescimoICMS).Texto(), s.Fiscais[kAcrescimoICMS]);
      estado.AcrescimoISSEstornado = SubtraiValores(valor(kAcrescimoISS).Texto(), s.Fiscais[kAcrescimoISS]);
    }
    for (size_t c = kPrimeiraFiscalRestaurada; c < kColunasFiscaisSalvas.size(); ++c) valor(c).Define(s.Fiscais[c]);
  }
  RestauraLinhas(kFormasPagamento, {true, true}, s.FormasPagamento, s.LinhasFormasPagamento);
}

}  // namespace

void SalvaTotais1() { Salva(Estado().TotaisSalvos1); }
void SalvaTotais2() { Salva(Estado().TotaisSalvos2); }
void SalvaTotais3() { Salva(Estado().TotaisSalvos3); }
void RestauraTotais1() { Restaura(Estado().TotaisSalvos1, false); }
void RestauraTotais2() { Restaura(Estado().TotaisSalvos2, true); }
void RestauraTotais3() { Restaura(Estado().TotaisSalvos3, false); }


std::string FiscalSalvo(const ::TotaisSalvos& s, const std::string& coluna) {
  for (size_t c = 0; c < kColunasFiscaisSalvas.size(); ++c)
    if (coluna == kColunasFiscaisSalvas[c]) return s.Fiscais[c].empty() ? std::string("0") : s.Fiscais[c];
  FalhaArgumentoInvalido();
}

std::string MovimentoDesdeAbertura(std::span<const char* const> colunas) {
  const LinhaDia& fiscais = PrimeiraLinha(TabelaDia::TotalizadoresFiscais);
  Decimal soma;
  for (const char* coluna : colunas) {
    const Decimal& atual = fiscais[Coluna(TabelaDia::TotalizadoresFiscais, coluna)].Numero();
    soma = soma + (atual - Decimal::Le(FiscalSalvo(Estado().TotaisSalvos1, coluna))).Significativos(15);
  }
  return soma.Significativos(15).TextoSimples();
}

}  // namespace MBancoMFD
