// Subtotal discount and surcharge apportioning.
#include "engine/database/rateio.h"

#include <array>
#include <optional>
#include <vector>

#include "engine/database/decimal.h"
#include "engine/database/documento_coo.h"
#include "engine/database/money_texts.h"
#include "engine/database/rate_totals.h"
#include "engine/database/row_access.h"
#include "engine/database/totais_dia.h"
#include "engine/database/totals_snapshots.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

constexpr int kPosicoesAliquota = 16;    // rate rows 0 to 15 take part
constexpr int kPosicoesTotalizador = 13; // totalizer rows 0 to 12 take part
// Index of the first totalizer entry in Rateia's share array, right after the 16 rate entries.
constexpr int kPrimeiraEntradaTotalizador = 16;
constexpr int kCasasDivisao = 20;        // working precision of a percentage

enum class Ajuste { Acrescimo, Desconto };

Decimal Num(const std::string& texto) { return Decimal::Le(texto); }
// Multiplying by this turns a percentage into a fraction: 5 times 0,01 is 0,05.
Decimal Centesimo() { return Decimal::Le("0,01"); }
// The printer spreads a subtotal discount over ICMS and ISSQN sales alike.
bool DescontoEmTudo() { return Estado().FlagsECF[1] == "1"; }

// A snapshot-1 value of a row position; zero for a row the save did not reach.
template <size_t N>
Decimal Salvo(const std::vector<std::array<std::string, N>>& lista, size_t posicao, size_t coluna) {
  // A row missing from the saved list, or saved empty, counts as 0, so its whole current value
  // counts as growth.
  if (posicao >= lista.size() || lista[posicao][coluna].empty()) return Decimal();
  return Num(lista[posicao][coluna]);
}

// The TotalizadoresFiscais columns that a row's share moves: `Mesmo` in the direction of the
// row's own value, `Oposto` the other way (a discount lowers the base and raises the discount).
struct ColunasFiscais {
  std::vector<const char*> Mesmo, Oposto;
};

// Tipo T moves the ICMS base and tax totals, S moves the ISSQN ones, and any other type moves no
// fiscal column. A surcharge also raises the Acrescimo column, while a discount raises the
// Desconto column as the base falls.
ColunasFiscais ColunasDaAliquota(const std::string& tipo, Ajuste a) {
  const bool acrescimo = a == Ajuste::Acrescimo;
  if (tipo == "T")
    return acrescimo ? ColunasFiscais{{"TotalBaseCalculoICMS", "TotalICMS", "AcrescimoICMS"}, {}}
                     : ColunasFiscais{{"TotalBaseCalculoICMS", "TotalICMS"}, {"DescontoIcms"}};
  if (tipo == "S")
    return acrescimo ? ColunasFiscais{{"TotalBaseCalculoISSQN", "TotalISSQN", "AcrescimoISS"}, {}}
                     : ColunasFiscais{{"TotalBaseCalculoISSQN", "TotalISSQN"}, {"DescontoISSQN"}};
  return {};
}

// Unlike a rate row, a totalizer moves only its group's tax total and adjustment column, never a
// base total. A code outside both groups moves only its own row.
ColunasFiscais ColunasDoTotalizador(const std::string& codigo, Ajuste a) {
  const bool acrescimo = a == Ajuste::Acrescimo;
  switch (GrupoDoTotalizador(codigo)) {
    case GrupoTotalizador::ICMS:
      return acrescimo ? ColunasFiscais{{"AcrescimoICMS", "TotalICMS"}, {}}
                       : ColunasFiscais{{"TotalICMS"}, {"DescontoIcms"}};
    case GrupoTotalizador::ISSQN:
      return acrescimo ? ColunasFiscais{{"AcrescimoISS", "TotalISSQN"}, {}}
                       : ColunasFiscais{{"TotalISSQN"}, {"DescontoISSQN"}};
    default:
      return {};
  }
}

// Raises (or lowers) the row's value and its fiscal columns by quantia.
void MoveLinha(ValorDia& valor, const ColunasFiscais& colunas, const std::string& quantia, bool sobe) {
  if (sobe) valor.Soma(quantia);
  else valor.Subtrai(quantia);
  for (const char* c : colunas.Mesmo) {
    if (sobe) SomaCampo("TotalizadoresFiscais", c, quantia);
    else SubtraiCampo("TotalizadoresFiscais", c, quantia);
  }
  for (const char* c : colunas.Oposto) {
    if (sobe) SubtraiCampo("TotalizadoresFiscais", c, quantia);
    else SomaCampo("TotalizadoresFiscais", c, quantia);
  }
}

// The remainder of the rounding on the row at `posicao` (0 to 15 a rate row, 16 on a totalizer).
void AplicaResto(Ajuste a, int posicao, const std::string& resto, bool sobe) {
  // Entries below 16 index rate rows directly, and entries of 16 and above index totalizer rows
  // from 0. An entry past the table throws the no-current-record error.
  const bool aliquota = posicao < kPrimeiraEntradaTotalizador;
  auto& linhas = Totais().Linhas(aliquota ? TabelaDia::Aliquotas : TabelaDia::Totalizadores);
  const size_t passos = static_cast<size_t>(aliquota ? posicao : posicao - kPrimeiraEntradaTotalizador);
  if (passos >= linhas.size()) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
  LinhaDia& linha = linhas[passos];
  if (aliquota)
    MoveLinha(linha[ColunaDia::BaseCalculo], ColunasDaAliquota(linha[ColunaDia::Tipo].TextoOuVazio(), a), resto, sobe);
  else
    MoveLinha(linha[ColunaDia::ValorAcumulado], ColunasDoTotalizador(linha[ColunaDia::Totalizador].Texto(), a), resto,
              sobe);
}

// TotalICMS of the first TotalizadoresFiscais row; an empty table fails as reading its row.
const ValorDia& TotalICMSValor() {
  const auto& linhas = Totais().Linhas(TabelaDia::TotalizadoresFiscais);
  if (linhas.empty()) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
  // The column index is found once and kept for every later call.
  static const size_t coluna = static_cast<size_t>(TotaisDia::Coluna(TabelaDia::TotalizadoresFiscais, "TotalICMS"));
  return linhas.front()[coluna];
}
const std::string& TotalICMS() { return TotalICMSValor().Texto(); }

// Spreads a subtotal adjustment over the rows that grew since TotaisSalvos1. It finds the amount
// and a percentage, and gives each row pct × growth / 100 rounded to cents. The rounding remainder
// goes on the row that grew most.
void Rateia(Ajuste a, const std::string& subtotal, const std::string& tipo, const std::string& percentualDado,
            const std::string& total) {
  auto& estado = Estado();
  const bool acrescimo = a == Ajuste::Acrescimo;
  const Decimal sub = Num(subtotal);
  // A discount that leaves the total equal to the subtotal has nothing to spread.
  if (!acrescimo && sub == Num(total)) return;

  // The amount to spread and the percentage each row's growth takes of it.
  std::string quantia;
  Decimal percentual;
  if (acrescimo) {
    // Type 3 gives the amount and derives the percentage: subtotal 200,00 and total 210,00 give
    // 10,00, and 10,00 / 2,00 is 5. A zero subtotal leaves the percentage at 0.
    if (tipo == "3") {
      quantia = DiferencaValores(total, subtotal);
      if (!sub.Zero()) percentual = Decimal::Divide(Num(quantia), sub * Centesimo(), kCasasDivisao);
    } else {
      percentual = Num(percentualDado);
      // Here the percentage is given: 5 on a subtotal of 200,00 yields 10,00, kept to 15
      // significant digits.
      quantia = (sub * percentual * Centesimo()).Significativos(15).TextoSimples();
    }
  } else {
    quantia = DiferencaValores(total, subtotal);
    // Type 1 is measured against the subtotal. When only ICMS sales take discounts, it is measured
    // instead against the ICMS growth since TotaisSalvos1, if that growth is not zero: 5,00 on
    // 50,00 of growth is 10 percent.
    if (tipo == "1") {
      if (!sub.Zero()) {
        Decimal base = sub;
        if (!DescontoEmTudo()) {
          const std::string icms =
              FormataValor(Num(TotalICMS()) - Num(FiscalSalvo(estado.TotaisSalvos1, "TotalICMS")), "0.00");
          if (!Num(icms).Zero()) base = Num(icms);
        }
        percentual = Decimal::Divide(Num(quantia), base * Centesimo(), kCasasDivisao);
      }
    } else {
      percentual = Num(percentualDado);
    }
  }

  // Shares of every row that grew since the document began; entry p a rate row, 16 + t a
  // totalizer. Only ICMS rows take a discount unless the printer spreads it over all.
  std::array<std::string, 31> partes;
  // Rows left out keep 0,00, so the apply loops below move them by nothing.
  partes.fill("0,00");
  // soma adds up the rounded shares, maior holds the largest growth and posicao its entry. posicao
  // stays at the first row when none grew.
  std::string soma = "0,00", maior = "0,00";
  int posicao = 0;
  const auto& salvo = estado.TotaisSalvos1;
  const bool todos = acrescimo || DescontoEmTudo();
  auto considera = [&](int entrada, const std::string& crescimento, const Decimal& pct) {
    // The strict comparison keeps the first of several rows with equal growth.
    if (Num(maior) < Num(crescimento)) {
      maior = crescimento;
      posicao = entrada;
    }
    // For example, pct 5 on a growth of 30,00 gives 1,50.
    partes[static_cast<size_t>(entrada)] = FormataValor(pct * Num(crescimento) * Centesimo(), "0.00");
    soma = FormataValor(Num(partes[static_cast<size_t>(entrada)]) + Num(soma), "0.00");
  };
  {
    const auto& linhas = Totais().Linhas(TabelaDia::Aliquotas);
    for (size_t p = 0; p < kPosicoesAliquota && p < linhas.size(); ++p) {
      const LinhaDia& linha = linhas[p];
      if (todos || linha[ColunaDia::Tipo].TextoOuVazio() == "T") {
        const Decimal diferenca = linha[ColunaDia::BaseCalculo].Numero() - Salvo(salvo.Aliquotas, p, 1);
        // A surcharge rounds the growth with FormataValor and the percentage to 9 places. A
        // discount rounds both with ArredondaPar, the percentage to 6 places.
        const std::string crescimento =
            acrescimo ? FormataValor(diferenca, "0.00") : diferenca.ArredondaPar(2).Texto(1, 2);
        considera(static_cast<int>(p), crescimento, percentual.ArredondaPar(acrescimo ? 9 : 6));
      }
    }
  }
  {
    const auto& linhas = Totais().Linhas(TabelaDia::Totalizadores);
    for (size_t t = 0; t < kPosicoesTotalizador && t < linhas.size(); ++t) {
      const LinhaDia& linha = linhas[t];
      if (todos || GrupoDoTotalizador(linha[ColunaDia::Totalizador].Texto()) == GrupoTotalizador::ICMS) {
        const Decimal diferenca = linha[ColunaDia::ValorAcumulado].Numero() - Salvo(salvo.Totalizadores, t, 0);
        considera(kPrimeiraEntradaTotalizador + static_cast<int>(t), diferenca.ArredondaPar(2).Texto(1, 2),
                  percentual.ArredondaPar(6));
      }
    }
  }
  // Only a surcharge records its largest entry, as the entry's number in text.
  if (acrescimo) estado.IndiceMaiorRateio = std::to_string(posicao);

  // The gap between the rounded shares and the amount: shares of 3,33, 3,33 and 3,33 against 10,00
  // leave 0,01.
  const std::string resto = (Num(soma) - Num(quantia)).ArredondaPar(5).Abs().TextoSimples();
  const int comparacao = Num(quantia).Compara(Num(soma));
  // A surcharge short of its amount raises the row; a discount short of it lowers it.
  const bool restoSobe = (comparacao > 0) == acrescimo;
  // A discount's remainder goes on before the shares and a surcharge's after them. Neither moves
  // anything when the shares already add up to the amount.
  if (!acrescimo && comparacao != 0) AplicaResto(a, posicao, resto, restoSobe);

  {
    // Every rate and totalizer entry takes its share, including the zero ones.
    auto& linhas = Totais().Linhas(TabelaDia::Aliquotas);
    for (size_t p = 0; p < kPosicoesAliquota && p < linhas.size(); ++p) {
      LinhaDia& linha = linhas[p];
      MoveLinha(linha[ColunaDia::BaseCalculo], ColunasDaAliquota(linha[ColunaDia::Tipo].TextoOuVazio(), a), partes[p],
                acrescimo);
    }
  }
  {
    auto& linhas = Totais().Linhas(TabelaDia::Totalizadores);
    for (size_t t = 0; t < kPosicoesTotalizador && t < linhas.size(); ++t) {
      LinhaDia& linha = linhas[t];
      MoveLinha(linha[ColunaDia::ValorAcumulado], ColunasDoTotalizador(linha[ColunaDia::Totalizador].Texto(), a),
                partes[kPrimeiraEntradaTotalizador + t], acrescimo);
    }
  }
  if (acrescimo && comparacao != 0) AplicaResto(a, posicao, resto, restoSobe);
}

// The adjustment's columns of a coupon or voucher row, added to `colunas`; `linha` holds the
// columns the adjustment reads and takes what it writes.
void GravaAjuste(LinhaCupomEmMaos& linha, const std::string& tipo, const std::string& valor,
                 const std::string& montante, std::vector<ColunaValor>& colunas) {
  Decimal lido;
  // Positive only when the value reads as a number still above zero at two places, so '0,004' does
  // not count.
  const bool positivo = Decimal::TentaLer(valor, lido) && Decimal() < lido.ArredondaPar(2);
  // OrdemDA is written only while it holds a single blank, so the letter of the first positive
  // adjustment on the row stays.
  const bool semOrdem = linha.OrdemDA && *linha.OrdemDA == " ";
  auto muda = [&](const char* coluna, std::optional<std::string>& guardado, std::string novo) {
    colunas.emplace_back(coluna, dao::Value(novo));
    guardado = std::move(novo);
  };
  auto acumulado = [&](const std::optional<std::string>& atual) {
    // A missing or empty running total starts from 0 before montante is added.
    return SomaValores(!atual || atual->empty() ? std::string("0") : *atual, montante);
  };
  // Types 0 and 1 write the discount columns, and 2 and 3 the surcharge ones. Types 0 and 2 also
  // store the value itself in DescontoPC or AcrescimoPC.
  if (tipo == "1" || tipo == "0") {
    if (tipo == "0") colunas.emplace_back("DescontoPC", dao::Value(valor));
    if (positivo && semOrdem) muda("OrdemDA", linha.OrdemDA, "D");
    colunas.emplace_back("TipoDesconto", dao::Value(tipo));
    muda("DescontoST", linha.DescontoST, acumulado(linha.DescontoST));
  }
  if (tipo == "3" || tipo == "2") {
    if (tipo == "2") colunas.emplace_back("AcrescimoPC", dao::Value(valor));
    if (positivo && semOrdem) muda("OrdemDA", linha.OrdemDA, "A");
    colunas.emplace_back("TipoAcrescimo", dao::Value(tipo));
    muda("AcrescimoST", linha.AcrescimoST, acumulado(linha.AcrescimoST));
  }
}

std::optional<std::string> Coluna(const dao::Recordset& linha, const char* nome) {
  const dao::Value v = linha.Get(nome);
  // A null column reads as nullopt, which GravaAjuste treats like an empty text for the running
  // totals.
  if (v.IsNull()) return std::nullopt;
  return v.AsText();
}

// The latest row of the COO in the table, read back, takes the columns; none: nothing.
void GravaNaLinhaLida(const char* tabela, const std::string& coo, const std::string& tipo, const std::string& valor,
                      const std::string& montante, std::vector<ColunaValor> colunas) {
  auto linha = AbreDocumento(tabela, coo);
  // With no row for the COO, nothing is written.
  if (linha.Eof()) return;
  LinhaCupomEmMaos lida;
  lida.OrdemDA = Coluna(linha, "OrdemDA");
  lida.DescontoST = Coluna(linha, "DescontoST");
  lida.AcrescimoST = Coluna(linha, "AcrescimoST");
  GravaAjuste(lida, tipo, valor, montante, colunas);
  // The row enters edit only after GravaAjuste has added its columns, and all columns are written
  // in one Update.
  linha.Edit();
  for (const auto& [coluna, v] : colunas) linha.Set(coluna, v);
  linha.Update();
}

}  // namespace

std::string LePrimeiroTotalICMS() {
  // An empty fiscal table reads as 0,00 here instead of throwing as TotalICMS would.
  if (Totais().Linhas(TabelaDia::TotalizadoresFiscais).empty()) return "0,00";
  return TotalICMS();
}

// The value kept here is the starting point from which CalculaPercentual measures ICMS growth.
void GuardaTotalICMS() { Estado().TotalICMSInicial = LePrimeiroTotalICMS(); }

// Returns the adjustment as a percentage to 9 places. When discounts cover all sales it is
// |subtotal − total| × 100 / subtotal, so 200,00 and 190,00 give 5. Otherwise a total above the
// subtotal returns valor unchanged, and a discount is taken on the ICMS growth: 10,00 on 50,00
// gives 20. A zero divisor gives 0.
std::string CalculaPercentual(const std::string& subtotal, const std::string&, const std::string& valor,
                              const std::string& total) {
  const std::string& inicial = Estado().TotalICMSInicial;
  // DiferencaValores(LePrimeiroTotalICMS(), inicial) as a number, the day's value read once.
  const auto& fiscais = Totais().Linhas(TabelaDia::TotalizadoresFiscais);
  const Decimal icms = fiscais.empty() ? Num("0,00") : TotalICMSValor().Numero();
  // An empty starting value counts as 0.
  const Decimal crescimento = ValorDuasCasas((icms - Num(inicial.empty() ? "0" : inicial)).Abs().Significativos(15));
  const Decimal sub = Num(subtotal), tot = Num(total);
  Decimal percentual;
  if (DescontoEmTudo()) {
    if (!sub.Zero()) percentual = Decimal::Divide((sub - tot).Abs() * Decimal::DeInteiro(100), sub, kCasasDivisao);
  } else {
    if (sub < tot) return valor;
    if (!crescimento.Zero())
      percentual = Decimal::Divide((sub - tot) * Decimal::DeInteiro(100), crescimento, kCasasDivisao);
  }
  return percentual.ArredondaPar(9).Texto(1, 9);
}

void RateiaAcrescimo(const std::string& subtotal, const std::string& tipo, const std::string& percentual,
                     const std::string& total) {
  Rateia(Ajuste::Acrescimo, subtotal, tipo, percentual, total);
}

void RateiaDesconto(const std::string& subtotal, const std::string& tipo, const std::string& percentual,
                    const std::string& total) {
  Rateia(Ajuste::Desconto, subtotal, tipo, percentual, total);
}

void GravaDescontoAcrescimoCupom(const std::string& coo, const std::string& tipo, const std::string& subtotal,
                                 std::string& valor, const std::string& total, const std::string& montante,
                                 LinhaCupomEmMaos* emMaos) {
  std::vector<ColunaValor> colunas;
  colunas.reserve(8);  // the adjustment adds up to four
  colunas.emplace_back("TodoTrunc", dao::Value(Estado().TodoTruncCupom));
  colunas.emplace_back("SubTotal", dao::Value(subtotal));
  colunas.emplace_back("TotalLiquido", dao::Value(total));
  // A coupon row that the caller holds and keeps takes the columns directly through Define.
  // Otherwise the latest CupomFiscal row of the COO is read back and updated.
  if (emMaos != nullptr && emMaos->Mantida()) {
    GravaAjuste(*emMaos, tipo, valor, montante, colunas);
    emMaos->Define(std::move(colunas));
  } else {
    GravaNaLinhaLida("CupomFiscal", coo, tipo, valor, montante, std::move(colunas));
  }
  // An empty or zero adjustment is written to the row but not spread.
  if (valor.empty() || valor == "0,00") return;
  if (tipo == "1" || tipo == "0") {
    SalvaTotais3();
    // valor is replaced by the computed percentage, which the caller sees and Rateia receives as
    // the given percentage.
    valor = CalculaPercentual(subtotal, tipo, valor, total);
    RateiaDesconto(subtotal, tipo, valor, total);
  } else {
    SalvaTotais2();
    valor = CalculaPercentual(subtotal, tipo, valor, total);
    RateiaAcrescimo(subtotal, tipo, valor, total);
    // Only a surcharge adds its montante to the gross daily sales.
    SomaCampo("TotalizadoresFiscais", "VendaBrutaDiaria", montante);
  }
}

void EstornaAcrescimoSubtotal(const std::string& cancelado) {
  auto& estado = Estado();
  // RestauraTotais2 runs before the cancelled parts are booked.
  RestauraTotais2();
  std::string& icms = estado.AcrescimoICMSEstornado;
  std::string& iss = estado.AcrescimoISSEstornado;
  // When the stored ICMS and ISS parts do not add up to the cancelled amount, one part becomes the
  // amount less the other. With 10,00 cancelled and 6,00 and 3,00 stored, ICMS becomes 7,00 when
  // IndiceMaiorRateio is 'T'; otherwise ISS becomes 4,00. The new value stays in the state.
  if (!(Num(cancelado) - (Num(icms) + Num(iss))).Zero()) {
    if (estado.IndiceMaiorRateio == "T") icms = (Num(cancelado) - Num(iss)).Significativos(15).TextoSimples();
    else iss = (Num(cancelado) - Num(icms)).Significativos(15).TextoSimples();
  }
  SomaCampo("TotalizadoresFiscais", "CancelamentoIcms", icms);
  SomaCampo("TotalizadoresFiscais", "CancelamentoISSQN", iss);
}

void GravaDescontoAcrescimoComprovante(const std::string& coo, const std::string& tipo, const std::string&,
                                       const std::string& valor, const std::string& total,
                                       const std::string& montante) {
  // A voucher row gets its net total and the adjustment columns, and nothing is spread.
  GravaNaLinhaLida("ComprovanteNaoFiscal", coo, tipo, valor, montante, {{"TotalLiquido", dao::Value(total)}});
}

}  // namespace MBancoMFD
