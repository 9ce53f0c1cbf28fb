// Z-report and X-reading bodies: the same steps for both, with the Z and X differences in
// labels, layouts and list endings; the pair counts come from the shared section table.
#include "mfd/relatorio_totais.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "mfd/estado_decodificador.h"
#include "mfd/linhas_listagem.h"
#include "mfd/saida_decodificador.h"
#include "mfd/totalizadores_relatorio.h"
#include "mfd/valores_texto.h"

namespace kestro {

namespace {

// Writes the shared body of the Z report and the X reading into the listing at pasta. It starts
// with the decoder's own counters and grand total, then runs thirteen sections of totals. Each
// section is taken pair by pair through TomaSecao, with a callback that turns one pair into
// listing lines. Every pair passes through the toma lambda, which reads it from the current output
// and cuts its label and value to 48 characters. Z and X differ only in a few headings, line
// writers and separators, and Z also clears three counters once they are listed. The first section
// whose take fails ends the body with 0, and reaching the end returns 1.
constexpr auto kContadores = Linha48("------------------ CONTADORES ------------------");
constexpr auto kFiscais = Linha48("------------ TOTALIZADORES FISCAIS -------------");
constexpr auto kICMS = Linha48("--------------------- ICMS ---------------------");
constexpr auto kBaseImposto = Linha48("Totalizador Base Cálculo( R$)       Imposto( R$)");
constexpr auto kTraco35 = Linha48("             -----------------------------------");
constexpr auto kNaoTributados = Linha48("---------------- Não Tributados ----------------");
constexpr auto kValorAcumulado = Linha48("Totalizador                  Valor Acumulado(R$)");
constexpr auto kISSQN = Linha48("-------------------- ISSQN ---------------------");
constexpr auto kTituloNaoFiscais = Linha48("---------- TOTALIZADORES NÃO FISCAIS -----------");
constexpr auto kOperacaoCON = Linha48("No Operação        CON      Valor Acumulado( R$)");
constexpr auto kTraco15X = Linha48("                                 ---------------");
constexpr auto kGerencial = Linha48("------------- RELATÓRIO GERENCIAL --------------");
constexpr auto kRelatorioCER = Linha48("No Relatório                                 CER");
constexpr auto kMeiosZ = Linha48("--------------- MEIOS DE PAGAMENTO -------------");
constexpr auto kMeiosX = Linha48("-------------- MEIOS DE PAGAMENTO --------------");
constexpr auto kMeioValor = Linha48("No. Meio Pagamento          Valor Acumulado( R$)");

// Each label table is indexed by the 1-based position of a pair in its section, so a section
// printed through one must not pass a position above the table's size.
constexpr std::array<std::string_view, 6> kRotulosFiscais = {
    "VENDA BRUTA DIÁRIA:", "CANCELAMENTO ICMS:", "DESCONTO ICMS:",
    "Total de ISSQN:", "CANCELAMENTO ISSQN:", "DESCONTO ISSQN:"};
constexpr std::array<std::string_view, 3> kRotulosLiquida = {"VENDA LÍQUIDA:", "ACRÉSCIMO ICMS:",
                                                            "ACRÉSCIMO ISSQN:"};
constexpr std::array<std::string_view, 6> kRotulosICMS = {"F1 =", "F2 =", "I1 =",
                                                         "I2 =", "N1 =", "N2 ="};
constexpr std::array<std::string_view, 6> kRotulosISSQN = {"FS1 =", "FS2 =", "IS1 =",
                                                          "IS2 =", "NS1 =", "NS2 ="};

// One row of the counter block: the label, the counter it reads from ContadoresDocumento, the
// digit width passed to Kestro_MFD_LinhaNumero and the uncertainty mask. A mask of 0 never
// matches, so those counters are hidden only when negative.
struct Contador {
  std::string_view rotulo;
  int32_t ContadoresDocumento::*campo;
  int largura;
  uint8_t incerto;  // its bit in EstadoDecodificador::ContadoresIncertos
};
// Rows print in this order; only GNF, CCF, GRG and CDC carry a nonzero mask and can be hidden as
// uncertain.
constexpr std::array<Contador, 9> kLinhasContadores = {{
    {"Geral de Operação Não-Fiscal:", &ContadoresDocumento::GNF, 6, 2},
    {"Contador de Reinício de Operação:", &ContadoresDocumento::CRO, 3, 0},
    {"Contador de Reduções Z:", &ContadoresDocumento::CRZ, 4, 0},
    {"Contador de Cupom Fiscal:", &ContadoresDocumento::CCF, 6, 1},
    {"Contador de Fita-Detalhe:", &ContadoresDocumento::CFD, 6, 0},
    {"Comprovante de Crédito ou Débito:", &ContadoresDocumento::CDC, 4, 8},
    {"Geral de Relatório Gerencial:", &ContadoresDocumento::GRG, 6, 4},
    {"Geral Oper. Não-Fiscal Canc.:", &ContadoresDocumento::CanceladosNaoFiscais, 4, 0},
    {"Cupom Fiscal Cancelado:", &ContadoresDocumento::CFC, 4, 0},
}};

// Base or count before the byte 0xFF, amount after it; without the byte the whole value is
// the first part and the second is empty.
struct DuasPartes {
  std::string primeira, segunda;
};
// Splits at the first 0xFF only: "1000,00\xFF180,00" gives "1000,00" and "180,00", and any later
// 0xFF bytes stay in the second part.
DuasPartes Divide(const std::string& valor) {
  const size_t sep = valor.find('\xFF');
  if (sep == std::string::npos) return {valor, {}};
  return {valor.substr(0, sep), valor.substr(sep + 1)};
}

// Two-digit position with a leading zero, as 3 gives "03"; numbers of three or more digits print
// in full.
std::string Posicao(int pos) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", pos);
  return buf;
}

// The grand total with its comma and the leading zeros blanked (the blanks stay part of it).
std::string GrandeTotalExibido(const std::string& gt) {
  // Only the first 48 characters are kept before the comma goes in.
  std::string exibe = gt.substr(0, 48);
  Kestro_MFD_InsereVirgula(2, exibe);
  Kestro_MFD_BrancoZerosEsquerda(exibe, " ");
  return exibe;
}

int CorpoRelatorio(TipoRelatorio tipo, const std::string& pasta) {
  auto& e = EstadoMFD();
  const bool z = tipo == TipoRelatorio::Z;
  // Takes one pair for TomaSecao. The pair is reset first, so anything TomaTotalizador does not
  // set is empty, and label and value are then cut to 48 characters. False means the wait for a
  // pair was released.
  auto toma = [](ParTotalizador& par) {
    par = {};
    if (!SaidaAtual().TomaTotalizador(par)) return false;
    if (par.Rotulo.size() > 48) par.Rotulo.resize(48);
    if (par.Valor.size() > 48) par.Valor.resize(48);
    return true;
  };
  // Runs one section: its entry in kSecoesRelatorio and the report type decide how many pairs
  // TomaSecao takes, and linha gets each pair with its 1-based position.
  auto secao = [&](SecaoRelatorio s, auto&& linha) {
    return TomaSecao(kSecoesRelatorio[s], tipo, toma, linha);
  };
  // Builds a callback for sections with fixed labels. The pair's own label is ignored, and the
  // entry at pos - 1 of rotulos is printed with the value. asteriscos picks the asterisk-line
  // writer, which Z uses for its first two sections.
  auto valorFixo = [&](std::span<const std::string_view> rotulos, bool asteriscos) {
    return [&pasta, rotulos, asteriscos](int pos, const ParTotalizador& p) {
      const std::string_view rotulo = rotulos[static_cast<size_t>(pos - 1)];
      if (asteriscos)
        Kestro_MFD_LinhaValorAsteriscos(pasta, rotulo, p.Valor);
      else
        Kestro_MFD_LinhaValor(pasta, rotulo, p.Valor);
    };
  };

  EscreveLinha(pasta, kContadores);
  for (const auto& c : kLinhasContadores) {
    // A day counter a lost reduction left unknown (below zero), or one a lost record left
    // unknown, is not listed as a number.
    if (e.Contadores.*c.campo < 0 || (e.ContadoresIncertos & c.incerto) != 0)
      EscreveLinha(pasta, c.rotulo);
    else
      Kestro_MFD_LinhaNumero(pasta, c.rotulo, e.Contadores.*c.campo, c.largura);
  }
  // Z clears these three only after the counter block, so the report still shows their day values,
  // and X leaves them as they are. Nothing here checks whether recording is on.
  if (z) e.Contadores.CDC = e.Contadores.CFC = e.Contadores.CanceladosNaoFiscais = 0;

  EscreveLinha(pasta, kFiscais);
  // An unknown grand total prints the label alone, as the uncertain counters do.
  if (e.GTIncerto)
    EscreveLinha(pasta, "TOTALIZADOR GERAL:");
  else
    Kestro_MFD_LinhaValor(pasta, "TOTALIZADOR GERAL:", GrandeTotalExibido(e.Dados.GTInicioDia));
  if (!secao(kValoresFiscais, valorFixo(kRotulosFiscais, z))) return 0;
  EscreveLinhaEmBranco(pasta);
  if (!secao(kVendaLiquida, valorFixo(kRotulosLiquida, z))) return 0;

  EscreveLinha(pasta, kICMS);
  EscreveLinha(pasta, kBaseImposto);
  // Rate lines: the label is the rate, and the value holds base and tax split at 0xFF. Pairs with
  // empty labels print nothing. ICMS uses the column writer, ISSQN the plain one.
  auto aliquota = [&](bool colunas) {
    return [&pasta, colunas](int, const ParTotalizador& p) {
      if (p.Rotulo.empty()) return;
      const DuasPartes v = Divide(p.Valor);
      if (colunas)
        Kestro_MFD_LinhaDoisValoresColunas(pasta, p.Rotulo, v.primeira, v.segunda);
      else
        Kestro_MFD_LinhaDoisValores(pasta, p.Rotulo, v.primeira, v.segunda);
    };
  };
  if (!secao(kAliquotasICMS, aliquota(true))) return 0;
  EscreveLinha(pasta, kTraco35);
  // Here the label carries the total base and the value the total tax; only Z uses the plain
  // two-value writer.
  if (!secao(kTotalICMS, [&](int, const ParTotalizador& p) {
        if (z)
          Kestro_MFD_LinhaDoisValores(pasta, "Total ICMS:", p.Rotulo, p.Valor);
        else
          Kestro_MFD_LinhaDoisValoresColunas(pasta, "Total ICMS:", p.Rotulo, p.Valor);
      }))
    return 0;
  EscreveLinha(pasta, kNaoTributados);
  EscreveLinha(pasta, kValorAcumulado);
  if (!secao(kNaoTributadosICMS, valorFixo(kRotulosICMS, false))) return 0;

  EscreveLinha(pasta, kISSQN);
  EscreveLinha(pasta, kBaseImposto);
  if (!secao(kAliquotasISSQN, aliquota(false))) return 0;
  EscreveLinha(pasta, kTraco35);
  if (!secao(kTotalISSQN, [&](int, const ParTotalizador& p) {
        Kestro_MFD_LinhaDoisValoresColunas(pasta, "Total ISSQN:", p.Rotulo, p.Valor);
      }))
    return 0;
  EscreveLinha(pasta, kNaoTributados);
  EscreveLinha(pasta, kValorAcumulado);
  if (!secao(kNaoTributadosISSQN, valorFixo(kRotulosISSQN, false))) return 0;

  EscreveLinha(pasta, kTituloNaoFiscais);
  EscreveLinha(pasta, kOperacaoCON);
  // A label that is empty or a single blank prints nothing, but the position still counts. In the
  // test day SANGRIA prints as "01 SANGRIA", the blank second slot is skipped and SUPRIMENTO
  // becomes "03 SUPRIMENTO". The value splits into count and amount.
  if (!secao(kNaoFiscais, [&](int pos, const ParTotalizador& p) {
        if (p.Rotulo.empty() || p.Rotulo == " ") return;
        DuasPartes v = Divide(p.Valor);
        std::string nome = Posicao(pos) + " " + p.Rotulo;
        Kestro_MFD_LinhaAliquota(pasta, nome, v.primeira, v.segunda);
      }))
    return 0;
  // Z separates the list from its total with a blank line, X with a short dash line.
  if (z)
    EscreveLinhaEmBranco(pasta);
  else
    EscreveLinha(pasta, kTraco15X);
  if (!secao(kTotalNaoFiscais, [&](int, const ParTotalizador& p) {
        Kestro_MFD_LinhaValor(pasta, z ? "Total Oper Não-Fiscais:        R$ "
                                       : "Total Oper Não-Fiscais        R$ ",
                              p.Valor);
      }))
    return 0;
  EscreveLinhaEmBranco(pasta);
  // Z's cancel label is one blank shorter than X's; all three go through valorFixo like the other
  // fixed lists.
  const std::array<std::string_view, 3> ajustes = {"ACRE NÃO-FISC  ", "DESC NÃO-FISC  ",
                                                  z ? "CANC NÃO-FISC " : "CANC NÃO-FISC  "};
  if (!secao(kAjustesNaoFiscais, valorFixo(ajustes, false))) return 0;

  EscreveLinha(pasta, kGerencial);
  EscreveLinha(pasta, kRelatorioCER);
  if (!secao(kRelatoriosGerenciais, [&](int pos, const ParTotalizador& p) {
        if (p.Rotulo.empty()) return;
        // The value is a count read with strtol, so "12" gives 12 and text without leading digits
        // gives 0.
        const int contagem = static_cast<int>(std::strtol(p.Valor.c_str(), nullptr, 10));
        Kestro_MFD_LinhaNumero(pasta, Posicao(pos) + " " + p.Rotulo, contagem, 4);
      }))
    return 0;

  EscreveLinha(pasta, z ? kMeiosZ : kMeiosX);
  EscreveLinha(pasta, kMeioValor);
  // Positions above this limit get a "v" mark. With "02", the day's Cheque at position 3 prints as
  // "03v Cheque" and Dinheiro as "01  Dinheiro".
  const long limite = std::strtol(e.Dados.LimiteFormasPagamento.c_str(), nullptr, 10);
  if (!secao(kMeiosPagamento, [&](int pos, const ParTotalizador& p) {
        if (p.Rotulo.empty()) return;
        // Positions past 20 print the label alone, as the day's TROCO at position 21 does.
        const std::string nome =
            pos <= 20 ? Posicao(pos) + (pos > limite ? "v " : "  ") + p.Rotulo : p.Rotulo;
        Kestro_MFD_LinhaValor(pasta, nome, p.Valor);
      }))
    return 0;
  // Every section was taken in full.
  return 1;
}

}  // namespace

// TipoRelatorio::Z switches on the Z layouts and the counter clearing in CorpoRelatorio.
int Kestro_MFD_RelatorioZ(const std::string& pasta) { return CorpoRelatorio(TipoRelatorio::Z, pasta); }

int Kestro_MFD_RelatorioX(const std::string& pasta) { return CorpoRelatorio(TipoRelatorio::X, pasta); }

}  // namespace kestro
