// The lines of a non-fiscal voucher (type 38) about the voucher as a whole: the subtotal
// adjustment spread over the item lines with its residue, its cancellation, payments, the
// exchange of payment means, the two closings, and the cancelled voucher's undo items.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "mfd/cabecalhos_documento.h"
#include "mfd/controles_texto.h"
#include "mfd/cupom_fiscal.h"
#include "mfd/documentos_mfd.h"
#include "mfd/estado_decodificador.h"
#include "mfd/guarda_textos.h"
#include "mfd/linhas_listagem.h"
#include "mfd/formatadores_mfd.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {
namespace {

// Every function here works on the single voucher kept in DocumentosMFD. Abertura resets it, and
// its state carries from one sub-code line to the next until FechamentoCNF sets fim.
ComprovanteNaoFiscal& CNF() { return DocumentosMFD().cnf; }

// The totalizer name with its trailing blanks cut, as the undo and apportionment items hand it.
std::string NomeSemBrancos(std::string_view indice) {
  std::string nome = NomeTotalizador(indice);
  fmt::RetiraEspacosDireita(nome);
  return nome;
}

// Item lines that share an adjustment: amount not cancelled to "0,00", within the table.
bool ItemRateado(const LinhaCNF& l) { return l.subcodigo == "02" && l.valorItem != "0,00"; }

// The last table index a scan may read. It is capped at kLinhas - 1, so loops over linhas stay
// inside the table even after indiceLinha has run past its end.
int UltimaLinha() {
  const int i = CNF().indiceLinha;
  return i < ComprovanteNaoFiscal::kLinhas - 1 ? i : ComprovanteNaoFiscal::kLinhas - 1;
}

// One undo or apportionment group: the amount with the count, one share per item line, and
// the residue on the largest item's totalizer after the `quantidade`-th share (after the
// last share when the table holds fewer; -1: after the last).
void ItensRateio(Decodificador& d, int32_t codigo, const std::string& letra, const std::string& valor,
                 int contagem, int quantidade, int64_t ajuste,
                 const std::function<std::string&(LinhaCNF&)>& parte, bool zera) {
  auto& v = CNF();
  d.Item(codigo, {valor, std::to_string(contagem), letra});
  // The first pass sums the shares the item lines already hold, so the residue is the adjustment
  // minus that sum. For example, 100 cents over three shares of 33 leaves 1. The residue goes
  // negative when the shares pass the adjustment.
  int64_t soma = 0;
  for (int i = 1; i <= UltimaLinha(); ++i) {
    LinhaCNF& l = v.linhas[static_cast<size_t>(i)];
    if (ItemRateado(l)) soma += Centavos(parte(l));
  }
  const std::string residuo = TextoCentavos(ajuste - soma);
  // The residue is handed under the totalizer of the largest item, which Item keeps in
  // indiceMaior.
  const std::string maior = NomeSemBrancos(v.indiceMaior);
  int n = 0;
  bool residuoDado = false;
  for (int i = 1; i <= UltimaLinha(); ++i) {
    LinhaCNF& l = v.linhas[static_cast<size_t>(i)];
    if (!ItemRateado(l)) continue;
    d.Item(codigo, {NomeSemBrancos(l.indice), parte(l), letra});
    // With zera, a share is cleared only after it has been handed. Its numeric copy is zeroed as
    // well, so a later subtotal line's base no longer counts the undone adjustment.
    if (zera) {
      parte(l) = "0,00";
      (letra == "A" ? l.numAcrescimo : l.numDesconto) = 0;
    }
    // n starts at 1 after the first share, so a quantidade of -1 or 0 never matches here and the
    // residue comes from the check after the loop.
    if (++n == quantidade && !residuoDado) {
      d.Item(codigo, {maior, residuo, letra});
      residuoDado = true;
    }
  }
  // Item lines beyond the table have no share: the residue takes theirs, so it is always given.
  if (!residuoDado) d.Item(codigo, {maior, residuo, letra});
}

// Any letter other than 'A' selects the discount share.
std::string& ParteDe(LinhaCNF& l, char letra) { return letra == 'A' ? l.parteAcrescimo : l.parteDesconto; }

// Trims the blanks and drops one leading sign, so " -1,50" becomes "1,50".
std::string SemSinal(std::string valor) {
  valor = SemBrancos(valor);
  if (!valor.empty() && (valor[0] == '-' || valor[0] == '+')) valor.erase(0, 1);
  return valor;
}

// Setting linhaTotalEscrita keeps PagamentoCNF from writing the subtotal and total lines a second
// time.
void EscreveTotal(const Decodificador& d) {
  auto& v = CNF();
  EscreveLinha(d.pasta, LinhaTotal(TextoCentavos(v.Total())));
  v.linhaTotalEscrita = true;
}

// Each exchange line is cleared after it is written, so a later call does not write its content
// again.
void LinhasTroca(const Decodificador& d) {
  auto& v = CNF();
  for (std::string& l : v.linhasTroca) {
    EscreveLinha(d.pasta, l);
    l.clear();
  }
}

// The SOMA line appears only when there are at least two payments.
void LinhaSoma(const Decodificador& d) {
  const auto& v = CNF();
  if (v.quantidadePagamentos >= 2) EscreveLinha(d.pasta, LinhaAlinhada("SOMA  R$", TextoCentavos(v.somaPagamentos)));
}

// The change line and item 13; a cancelled voucher hands `cancelado` instead.
void Troco(Decodificador& d, std::string_view cancelado) {
  // The change is the payments minus the total; for example, 5000 cents paid on a total of 4350
  // gives 650. A zero change writes no line, but item 13 is still handed. When the voucher is
  // cancelled, troco is cleared, which removes item 130 from a later ItensCancelamentoCNF.
  auto& v = CNF();
  const int64_t troco = v.somaPagamentos - v.Total();
  v.troco = TextoCentavos(troco);
  if (troco != 0) EscreveLinha(d.pasta, LinhaAlinhada("TROCO  R$", v.troco));
  if (v.cancelado) {
    v.troco.clear();
    d.Item(13, {cancelado});
  } else {
    d.Item(13, {v.troco});
  }
}

}  // namespace

// Fields in stream order: a 12-digit subtotal, one type digit, a 12-digit adjustment field and a
// 12-digit total. Type digits 0 and 2 are percentages, 2 and up are increases ('A') and the rest
// are discounts ('D'). A missing digit counts as 0.
void SubtotalCNF(Decodificador& d) {
  auto& e = kestro::EstadoMFD();
  auto& v = CNF();
  EscreveLinha(d.pasta, e.LinhaSubtotal);
  LinhaCNF& linha = v.Atual();
  const uint64_t inicio = PosicaoFluxo(1);
  v.subtotalDigitos = d.Digitos(12);
  const std::string subtotalBrancos = ValorBrancos(v.subtotalDigitos);
  linha.subtotal = SemBrancos(subtotalBrancos);
  linha.subcodigo = "08";
  const std::string tipoTexto = d.Digitos(1);
  v.tipoAjuste = tipoTexto.empty() ? 0 : tipoTexto[0] - '0';
  const char letra = v.tipoAjuste >= 2 ? 'A' : 'D';
  linha.tipoAjuste = letra;
  const std::string campo = d.Digitos(12);
  v.textoAjuste = ValorNumerico(campo);
  const std::string totalDigitos = d.Digitos(12);
  linha.total = SemBrancos(ValorBrancos(totalDigitos));
  // The check gets the running sum of the items and, only once an earlier line has set one, the
  // voucher's total.
  ConfereSubtotal(d, v.somaItens, v.totalDefinido ? &v.total : nullptr, v.subtotalDigitos, v.tipoAjuste,
                  tipoTexto.size() == 1, campo, totalDigitos, inicio);
  d.Item(8, {linha.subtotal, tipoTexto, v.textoAjuste, linha.total});
  d.Item(8, {linha.subtotal, linha.total});

  const int64_t subtotal = Centavos(linha.subtotal);
  const int64_t total = Centavos(linha.total);
  v.total = total;
  v.totalDefinido = true;
  // The adjustment is taken as total minus subtotal, so it is negative for a discount. It is
  // stored as the increase or the discount according to the letter.
  const std::string ajuste = TextoCentavos(total - subtotal);
  (letra == 'A' ? v.valorAcrescimo : v.valorDesconto) = ajuste;
  const bool percentual = v.tipoAjuste == 0 || v.tipoAjuste == 2;

  // A nonzero adjustment field writes the SubTotal line and the adjustment line, with the
  // adjustment right-aligned in 14 characters. A percentage also gets its rate at column 14. A
  // zero field writes the total line at once.
  if (std::strtoll(campo.c_str(), nullptr, 10) != 0) {
    EscreveLinha(d.pasta, LinhaAlinhada("SubTotal  R$", subtotalBrancos));
    char direita[32];
    std::snprintf(direita, sizeof direita, "%14s", ajuste.c_str());
    std::string l = LinhaAlinhada(letra == 'A' ? "ACRESCIMO" : "DESCONTO", direita);
    if (percentual) Poe(l, 14, v.textoAjuste + "%");
    EscreveLinha(d.pasta, l);
  } else {
    EscreveTotal(d);
  }

  // The rate is in percent. A percentage uses |total - subtotal| / subtotal; an amount uses the
  // field's cents over the subtotal. For example, 20000 to 18000 gives 10. A zero subtotal leaves
  // the rate at 0, which avoids dividing by zero.
  v.taxaRateio = 0;
  if (subtotal != 0) {
    v.taxaRateio = percentual ? std::fabs(static_cast<double>(total - subtotal) / static_cast<double>(subtotal)) * 100.0
                              : static_cast<double>(Centavos(v.textoAjuste)) / static_cast<double>(subtotal) * 100.0;
  }
  // Each standing item's base is its amount, plus an earlier increase share under a discount (or
  // minus an earlier discount share under an increase), plus its own adjustment if that still
  // stands. The share is base times rate / 100, cut to two decimals; a base of 33,33 at 10 % gives
  // 3,33.
  const double taxa = Kestro_MFD_CortaDecimais(v.taxaRateio, 6);
  for (int i = 1; i <= UltimaLinha(); ++i) {
    LinhaCNF& l = v.linhas[static_cast<size_t>(i)];
    if (!ItemRateado(l)) continue;
    double base = static_cast<double>(Centavos(l.valorItem)) / 100.0;
    base += letra == 'D' ? l.numAcrescimo : -l.numDesconto;
    // An adjustment text shorter than three characters, such as the empty one of an item with no
    // adjustment, adds nothing.
    if (l.valorAjuste.size() >= 3 && !l.ajusteCancelado) {
      const double proprio = static_cast<double>(std::llabs(Centavos(l.valorAjuste))) / 100.0;
      base += l.tipoAjuste == 'A' ? proprio : -proprio;
    }
    const double parte = Kestro_MFD_CortaDecimais(base * 0.01 * taxa, 2);
    ParteDe(l, letra) = DuasCasas(parte);
    (letra == 'A' ? l.numAcrescimo : l.numDesconto) = static_cast<float>(parte);
  }

  // Only this line's adjustment is handed: an earlier one of the voucher was handed by its line.
  const int64_t residual = letra == 'D' ? subtotal - total : total - subtotal;
  // The count is the shares plus the residue. Cancelled items are dropped from both
  // quantidadeItens and ItemRateado, so the residue falls right after the last standing item's
  // share.
  ItensRateio(d, 8, std::string(1, letra), SemSinal(ajuste), v.quantidadeItens + 1, v.quantidadeItens, residual,
              [letra](LinhaCNF& l) -> std::string& { return ParteDe(l, letra); }, false);
}

void CancelaAjusteCNF(Decodificador& d) {
  auto& v = CNF();
  LinhaCNF& linha = v.Atual();
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string digito = d.Digitos(1);
  // A digit of 0 is a discount. Any other digit, or a missing one, is an increase.
  const char letra = digito == "0" ? 'D' : 'A';
  linha.subcodigo = "09";
  linha.tipoAjuste = letra;
  const std::string cancelado = d.Digitos(12);
  linha.valor = SemBrancos(ValorBrancos(cancelado));
  EscreveLinha(d.pasta, letra == 'A' ? LinhaAlinhada("ACRESCIMO CANCELADO      ", "-" + linha.valor)
                                     : LinhaAlinhada("DESCONTO CANCELADO      ", "+" + linha.valor));
  // The second field is the new total. It is also kept in subtotalDigitos, which a closing with a
  // stored message puts in its footer.
  v.subtotalDigitos = d.Digitos(12);
  linha.total = SemBrancos(ValorBrancos(v.subtotalDigitos));
  // The total goes back by the adjustment cancelled (one a subtotal line gave).
  if (const int64_t a = CentavosLidos(cancelado, 12), n = CentavosLidos(v.subtotalDigitos, 12);
      a >= 0 && n >= 0 && digito.size() == 1 && !d.RegistroRetirado() &&
      (!v.totalDefinido || n != v.total + (letra == 'D' ? a : -a)))
    Discordam(d, inicio, "cancelamento de ajuste nao confere com o total");
  v.total = Centavos(linha.total);
  v.totalDefinido = true;
  d.Item(9, {letra == 'A' ? "1" : "0", linha.valor, linha.total});

  // For an increase, the amount undone is the one the subtotal line stored, without its sign. With
  // zera set, each share is cleared once handed, and the residue is the cancelled amount minus the
  // shares.
  const std::string desfeito = letra == 'A' ? SemSinal(v.valorAcrescimo) : linha.valor;
  ItensRateio(d, 9, std::string(1, letra), desfeito, v.quantidadeItens + 1, v.quantidadeItens,
              Centavos(linha.valor), [letra](LinhaCNF& l) -> std::string& { return ParteDe(l, letra); }, true);
}

// Within a run of payment lines, only the first writes the subtotal rule and the total, and only
// if no total line has been written yet.
void PagamentoCNF(Decodificador& d) {
  auto& e = kestro::EstadoMFD();
  auto& v = CNF();
  const LinhaCNF* anterior = v.Anterior();
  if ((anterior == nullptr || anterior->subcodigo != "10") && !v.linhaTotalEscrita) {
    EscreveLinha(d.pasta, e.LinhaSubtotal);
    EscreveTotal(d);
  }
  LinhaCNF& linha = v.Atual();
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string indice = d.Digitos(2);
  linha.subcodigo = "10";
  linha.indice = indice;
  d.Item(10, {indice});
  v.nomePagamento = NomeFormaPagamento(indice);
  ConfereIndiceCNF(d, "meio de pagamento", indice, inicio, e.Dados.NomesFormasPagamento, v.nomePagamento);
  if (d.Marcado()) ConfereMeioNaoTroco(d, indice, inicio);
  const std::string digitos = d.Digitos(12);
  // Payments stop once they reach the total a subtotal line gave (the change is their excess).
  if (v.quantidadePagamentos > 0 && v.totalDefinido && !v.cancelado && !d.RegistroRetirado() && v.total > 0 &&
      v.somaPagamentos >= v.total)
    Discordam(d, inicio, "pagamento depois de pago o total");
  // The 12 digits are added as cents. An empty read adds 0.
  v.somaPagamentos += std::strtoll(digitos.c_str(), nullptr, 10);
  const std::string valor = ValorBrancos(digitos);
  linha.valor = SemBrancos(valor);
  d.Item(10, {valor});
  EscreveLinha(d.pasta, LinhaAlinhada(v.nomePagamento, linha.valor));
  const std::string complemento = d.Texto();
  d.ConfereTextoImprimivel(complemento, "texto do pagamento", true);
  d.Item(10, {complemento});
  // A complement under 49 characters is written as one line, but only when it has at least two
  // characters. A longer one writes its first 48 characters, then passes the rest to
  // GravaTextoOitoLinhas. Item 10 always carries the whole text.
  if (complemento.size() < 49) {
    if (complemento.size() >= 2) EscreveLinha(d.pasta, complemento);
  } else {
    EscreveLinha(d.pasta, complemento.substr(0, 48));
    Kestro_MFD_GravaTextoOitoLinhas(d.pasta, std::string_view(complemento).substr(48));
  }
  // The count is raised last, so the check above counts only the earlier payments.
  ++v.quantidadePagamentos;
}

void TrocaFormaCNF(Decodificador& d) {
  auto& v = CNF();
  // Only the latest exchange's lines are kept for the closing to write.
  for (std::string& l : v.linhasTroca) l.clear();
  v.nomePagamento.clear();
  LinhaCNF& linha = v.Atual();
  linha.subcodigo = "14";
  const std::string valor = ValorBrancos(d.Digitos(12));
  linha.valor = SemBrancos(valor);
  d.Item(14, {valor});
  // Each means the exchange names, as a payment's.
  const auto meio = [&d](std::string& indice) {
    indice = d.Digitos(2);
    const std::string nome = NomeFormaPagamento(indice);
    // Two is subtracted so the offset points back to the two digits just read.
    ConfereIndiceCNF(d, "meio de pagamento", indice, PosicaoFluxo(1) - 2, kestro::EstadoMFD().Dados.NomesFormasPagamento,
                     nome);
    if (d.Marcado()) ConfereMeioNaoTroco(d, indice, PosicaoFluxo(1) - 2);
    return nome;
  };
  const std::string estornado = meio(linha.indice);
  d.Item(14, {linha.indice});
  std::string l1 = LinhaAlinhada(estornado, linha.valor);
  Poe(l1, 16, "estornado");
  const std::string efetivado = meio(linha.indiceNovo);
  d.Item(14, {linha.indiceNovo});
  std::string l2 = LinhaAlinhada(efetivado, linha.valor);
  Poe(l2, 16, "efetivado");
  v.linhasTroca = {l1, l2};
  // The payment given back: the replay of a cancellation leaves it out.
  const int64_t centavos = Centavos(linha.valor);
  // Every earlier payment with the old means and exactly the exchanged amount is marked, not only
  // the first one. ItensCancelamentoCNF then leaves these payments out, and the exchange line
  // supplies their new means.
  for (int i = 1; i < v.indiceLinha && i < ComprovanteNaoFiscal::kLinhas; ++i) {
    LinhaCNF& p = v.linhas[static_cast<size_t>(i)];
    if (p.subcodigo == "10" && p.indice == linha.indice && Centavos(p.valor) == centavos) p.valorTrocado = linha.valor;
  }
}

// Sub-code 13 comes with mensagemGuardada false: the change comes before SOMA, and the message is
// read, written and stored. Sub-code 15 comes with it true: SOMA comes before the change, and six
// digits go into TrabalhoGuarda64K, from which the stored text is recovered and its first 620
// characters used.
void FechamentoCNF(Decodificador& d, bool mensagemGuardada) {
  auto& e = kestro::EstadoMFD();
  auto& v = CNF();
  // Paid at least in full: the change is what the payments pass the total by.
  if (!v.cancelado && !d.RegistroRetirado() && v.somaPagamentos < v.Total())
    Discordam(d, PosicaoFluxo(1), "pagamentos abaixo do total");
  std::string mensagem;
  std::string fechamento;
  if (!mensagemGuardada) {
    Troco(d, "0");
    fechamento = FechamentoTexto(v.carimbo, d.Duracao(v.carimbo));
    mensagem = d.TextoSemNulos();
    LinhasTroca(d);
    if (mensagem.size() >= 2) {
      EscreveLinha(d.pasta, e.LinhaSeparadora);
      Kestro_MFD_GravaTextoOitoLinhas(d.pasta, mensagem);
      v.mensagemGuardada = true;
      Kestro_MFD_GuardaTexto64K(mensagem.data(), static_cast<uint16_t>(mensagem.size()));
    }
    LinhaSoma(d);
    EscreveLinha(d.pasta, e.LinhaSeparadora);
  } else {
    LinhaSoma(d);
    Troco(d, "");
    fechamento = FechamentoTexto(v.carimbo, d.Duracao(v.carimbo));
    e.TrabalhoGuarda64K = d.Digitos(6);
    Kestro_MFD_RecuperaTexto64K();
    mensagem = e.TrabalhoGuarda64K.substr(0, 620);
    LinhasTroca(d);
    EscreveLinha(d.pasta, e.LinhaSeparadora);
    Kestro_MFD_GravaTextoOitoLinhas(d.pasta, mensagem);
    EscreveLinha(d.pasta, e.LinhaSeparadora);
  }
  MensagemPromocional(d.pasta, false, true);
  // The voucher's COO, GNF and total are kept after it ends, so they outlive the reset of the next
  // opening.
  DocumentosMFD().ultimoNaoFiscal = {e.Contadores.COO, e.Contadores.GNF, v.Total()};
  // The footer gets the subtotal digits of the last subtotal or adjustment-cancel line when the
  // message was stored, and the day's GT otherwise.
  std::string valor = mensagemGuardada ? v.subtotalDigitos : GTDia();
  Kestro_MFD_RodapeDocumento(d.pasta, valor, fechamento);
  // After this, Registro38 advances the line index and returns.
  v.fim = true;
}

void CancelamentoCNF(Decodificador& d) {
  auto& e = kestro::EstadoMFD();
  EscreveLinha(d.pasta, e.LinhaSeparadora);
  EscreveLinha(d.pasta, Linha48(" C_O_M_P_R_O_V_A_N_T_E_  _N_A_O_  _F_I_S_C_A_L_ "));
  EscreveLinha(d.pasta, Linha48("               C_A_N_C_E_L_A_D_O                "));
  // Marking the voucher cancelled skips the payment and closing checks and makes Troco clear the
  // change. The undo items then follow, with origin "11".
  Kestro_MFD_IncrementaContador(7);
  CNF().cancelado = true;
  Kestro_MFD_ItensCancelamentoCNF(d, "11");
}

void Kestro_MFD_ItensCancelamentoCNF(Decodificador& d, std::string_view origem) {
  auto& v = CNF();
  constexpr int kFim = ComprovanteNaoFiscal::kLinhas;
  auto linha = [&v](int i) -> LinhaCNF& { return v.linhas[static_cast<size_t>(i)]; };
  // Item 308, which has no fields, opens the undo group.
  d.Item(308, {});

  // The item lines up to the first line about the voucher as a whole.
  int i = 1;
  int posicao = 0;
  int pares = 0;
  // The loop stops at the first line numbered 8 or above, at an empty line or at the table's end,
  // and i keeps that index. posicao counts every item line, cancelled ones too, so the numbers
  // match the printed items. Only items still standing give a pair of items 600.
  for (; i < kFim && !linha(i).subcodigo.empty() && std::atoi(linha(i).subcodigo.c_str()) < 8; ++i) {
    const LinhaCNF& l = linha(i);
    if (l.subcodigo != "02") continue;
    ++posicao;
    if (l.valorItem.empty() || l.valorItem == "0,00") continue;
    char texto[16];
    std::snprintf(texto, sizeof texto, "%03d", posicao % 1000);
    d.Item(600, {texto});
    d.Item(600, {l.valorItem});
    ++pares;
  }

  // Subtotal adjustments still standing (not cancelled by the line right after them).
  for (int k = i; k < kFim && !linha(k).subcodigo.empty(); ++k) {
    const LinhaCNF& l = linha(k);
    if (l.subcodigo != "08" || l.subtotal == l.total) continue;
    if (k + 1 < kFim && linha(k + 1).subcodigo == "09") continue;
    const char letra = l.tipoAjuste == 'A' ? 'A' : 'D';
    const int64_t ajuste = letra == 'A' ? Centavos(l.total) - Centavos(l.subtotal)
                                        : Centavos(l.subtotal) - Centavos(l.total);
    ItensRateio(d, 900, std::string(1, letra), TextoCentavos(ajuste), pares + 1, -1, ajuste,
                [letra](LinhaCNF& x) -> std::string& { return ParteDe(x, letra); }, false);
  }

  // Payments not exchanged, then the means the exchanges moved them to.
  int k = i;
  // The search for payments stops at the first exchange. Payments with no exchanged amount give
  // item 100 with their value and means.
  for (; k < kFim; ++k) {
    const LinhaCNF& l = linha(k);
    if (l.subcodigo.empty() || l.subcodigo == "14") break;
    if (l.subcodigo == "10" && (l.valorTrocado.empty() || Centavos(l.valorTrocado) == 0))
      d.Item(100, {l.valor, l.indice});
  }
  // From the first exchange on, only exchange lines give items, each with its amount and the means
  // it moved to.
  for (; k < kFim && !linha(k).subcodigo.empty(); ++k) {
    const LinhaCNF& l = linha(k);
    if (l.subcodigo == "14") d.Item(100, {l.valor, l.indiceNovo});
  }
  // troco is non-empty only when Troco has run for a voucher that was not cancelled.
  if (!v.troco.empty()) d.Item(130, {v.troco});
  // Origin "39" ends the group with an item 15 holding an empty field. CancelamentoCNF passes
  // "11".
  if (origem == "39") d.Item(15, {""});
}

}  // namespace kestro::mfd
