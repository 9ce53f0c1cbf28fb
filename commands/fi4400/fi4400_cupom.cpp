// FI4400 coupon: opening, the sale in its short and long forms, item and coupon
// cancellation, item discount, the three closing steps, the one-call closing, the reversal
// between payment forms and the consumer.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "commands/fi/fi_comum.h"
#include "commands/fi/fi_exports.h"
#include "commands/fi4400/fi4400_exports.h"
#include "commands/fi4400/fi4400_quadro.h"
#include "commands/pagamentos.h"
#include "link/config.h"
#include "link/formatters.h"
#include "link/register_caches.h"

using namespace kestro;
using namespace kestro::fi4400;

#include "commands/fi4400/fi4400_define.h"
#include "commands/fi4400/fi4400_cupom.inc"
#include "commands/fi4400/fi4400_fim.h"

namespace {

// This is the cap on every item description, whether given with the sale or pending from
// AumentaDescricaoItem.
constexpr size_t kDescricaoLonga = 200;

// Bit 0x02 of the cached ST1 is cleared after the coupon steps that call this.
void LimpaBitCupom() { Status().ST1 &= static_cast<uint8_t>(~0x02); }

// One broken argument rule: logged, and counted unless marked otherwise.
struct Regra {
  bool quebrada;
  const char* linha;
  bool conta = true;
};

// Every broken rule is logged, but only those with conta set are counted. A non-zero count makes
// the caller return -2.
int Conta(std::initializer_list<Regra> regras) {
  int invalidos = 0;
  for (const Regra& r : regras) {
    if (!r.quebrada) continue;
    LogTexto(r.linha);
    if (r.conta) ++invalidos;
  }
  return invalidos;
}

}  // namespace

KESTRO_EXPORT int Kestro_FI4400_AbreCupom(const char* cCPF) {
  const LinhaExport& l = kKestro_FI4400_AbreCupom;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada4400<&Kestro_FI4400_AbreCupom>(l, cCPF)) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  // When Kestro_Comunic_AbreDiaFiscal returns true, the export ends with the last command's result
  // and ESC 0xC8 is not sent. Otherwise the port is prepared again before the opening.
  if (Kestro_Comunic_AbreDiaFiscal()) return ResultadoUltimoComando();
  if (auto r = q.PreparaPorta()) return *r;
  // The CPF is printed at the end of the closing, not sent with the opening.
  const int r = Imprime(Esc(0xC8), false);
  // The COO is the six characters at offset 6 of the 0xC8 answer. It is registered with the CPF
  // text, which TerminaFechamentoCupom later reads as the CPF state.
  if (const auto coo = Campo(0xC8, 6, 6)) RegistraCupomAberto(*coo, Texto(cCPF));
  return Saida(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_VendeItem(const char* Codigo, const char* Descricao,
                                          const char* Aliquota, const char* TpQtd,
                                          const char* Quantidade, int CasaDec,
                                          const char* Unitario, const char* TipoDesconto,
                                          const char* Desconto) {
  const LinhaExport& l = kKestro_FI4400_VendeItem;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada4400<&Kestro_FI4400_VendeItem>(l, Codigo, Descricao, Aliquota, TpQtd,
                                                 Quantidade, CasaDec, Unitario, TipoDesconto,
                                                 Desconto))
    return *r;
  const std::string codigo = Texto(Codigo),
                    tipoQtd = Texto(TpQtd), tipoDesconto = Texto(TipoDesconto);
  const int16_t casas = static_cast<int16_t>(CasaDec);
  // The code is free text: its length is the one rule the table of arguments has no row for.
  if (VendaAutomaticaLigada() && Conta({{codigo.size() > 18, "Codigo Maior que 18"}}) > 0) {
    LogTexto("Saida da funcao Kestro_FI_VendeItem com 1 parametros invalidos RETORNO = "
             "RET_PARAMETRO_INVALIDO");
    return -2;
  }
  // The quantity by its type, the price by its decimals, the discount by its type, each
  // whole: anything else would sell another quantity at another price.
  if (auto r = ConfereArgumentos(l.nome, Codigo, Descricao, Aliquota, TpQtd, Quantidade, CasaDec,
                                 Unitario, TipoDesconto, Desconto))
    return *r;
  // The fields are built from the values the table's readers took.
  const auto lido = [&](size_t i) {
    return Lido(l.nome, i, Codigo, Descricao, Aliquota, TpQtd, Quantidade, CasaDec, Unitario,
                TipoDesconto, Desconto).value_or("");
  };
  // Index 4 is the quantity and index 6 the unit price, as the table's readers left them. Index 8,
  // used below, is the discount.
  const std::string valorQuantidade = lido(4), valorUnitario = lido(6);
  // A type starting with 'F' or 'f' marks a fractional quantity. Any other type is whole.
  const bool fracionaria = std::toupper(tipoQtd[0]) == 'F';
  const std::string campoDesconto = CampoDesconto(lido(8), tipoDesconto);

  FlagsFI4400& flags = Flags();
  // If no document is open, a coupon is opened once with an empty CPF. The flag keeps later sales
  // from opening again until CancelaCupom or TerminaFechamentoCupom clears it.
  if (!flags.abertoAutomatico) {
    if (!Kestro_Comunic_VerificaEstadoDocumento(1)) Kestro_FI_AbreCupom("");
    flags.abertoAutomatico = true;
    if (auto r = q.PreparaPorta()) return *r;
  }

  std::string descricao;
  // A pending description from AumentaDescricaoItem replaces the one given here. It is used once
  // and its state is cleared at the same time.
  if (flags.descricaoPendente) {
    flags.descricaoPendente = false;
    descricao = LeEstado("Descricao");
    GravaEstado("Descricao", "");
  }
  if (descricao.empty()) descricao = Texto(Descricao).substr(0, kDescricaoLonga);

  // The short form: whole units (as the row read the quantity, of either type) at a price of
  // two decimals, whose nine digits the table's row bounds.
  const auto unidades = fi::UnidadesInteiras(valorQuantidade, fracionaria);
  // The short form needs a code of up to 6 characters, a description of up to 13, at most 5 whole
  // units, Vende1Linha on and two decimals. For example, code "123", "ARROZ" and 2 units go as ESC
  // 0xC9, but a 7-character code forces ESC 0xCA.
  const bool curta = codigo.size() <= 6 && descricao.size() <= 13 && unidades &&
                     unidades->size() <= 5 && Ligado(Config().Vende1Linha) && casas == 2;
  std::string campoAliquota;
  // A rate the field builder rejects ends the export with its value, before anything is sent.
  if (auto r = fi::CampoAliquota(Aliquota, campoAliquota)) return *r;
  const std::string codigo6 = Esquerda(codigo, 6, '0');
  const uint8_t byte = curta ? 0xC9 : 0xCA;
  std::string cmd = Esc(byte) + campoAliquota;
  if (curta) {
    // The short layout is: rate, code in 6, discount, price in 9, units in 5, description in 13.
    cmd += codigo6 + campoDesconto + NoCampo(valorUnitario, 9) + NoCampo(*unidades, 5) +
           Direita(descricao, 13);
  } else {
    // In the long form the price field carries three decimals, so a two-decimal price gets a '0'
    // appended. For example, "1234" becomes "12340" in 10 digits. A whole quantity takes 5 digits
    // plus "000"; a fractional one takes 8.
    cmd += Direita(codigo6, 18) + campoDesconto +
           NoCampo(casas == 2 ? valorUnitario + "0" : valorUnitario, 10) +
           (fracionaria ? NoCampo(valorQuantidade, 8) : NoCampo(valorQuantidade, 5) + "000") +
           Direita(LeEstado("UnidadeMedida"), 2) + ParaImpressora(descricao);
  }
  cmd += '\xFF';

  if (auto r = q.PreparaPorta()) return *r;
  const int r = Imprime(cmd, false);
  // A rate the printer does not know: -3 at once, without the exit.
  if (Respondeu(byte, "18")) return -3;
  LimpaBitCupom();
  // The item number, three characters at offset 6 of an ESC 0xC9 answer, becomes UltimoItem.
  if (const auto item = Campo(0xC9, 6, 3)) GravaEstado("UltimoItem", *item);
  // A unit or description given for one sale is for that sale only, whichever its form.
  if (Respondeu(byte)) {
    GravaEstado("UnidadeMedida", "un");
    GravaEstado("Descricao", "");
  }
  // The pending mark is cleared whether or not the printer took the sale.
  flags.descricaoPendente = false;
  return Saida(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_VendeItemDepartamento(const char* Codigo, const char* Descricao,
                                                      const char* Aliquota,
                                                      const char* ValorUnitario,
                                                      const char* Quantidade,
                                                      const char* ValorAcrescimo,
                                                      const char* ValorDesconto, int Indice,
                                                      const char* UnidadeMedida) {
  const LinhaExport& l = kKestro_FI4400_VendeItemDepartamento;
  if (auto r = Entrada4400<&Kestro_FI4400_VendeItemDepartamento>(
          l, Codigo, Descricao, Aliquota, ValorUnitario, Quantidade, ValorAcrescimo,
          ValorDesconto, Indice, UnidadeMedida))
    return *r;
  // The discount less the surcharge, in cents: a larger surcharge gives a text with '-'.
  const auto lido = [&](size_t i) {
    return Lido(l.nome, i, Codigo, Descricao, Aliquota, ValorUnitario, Quantidade, ValorAcrescimo,
                ValorDesconto, Indice, UnidadeMedida).value_or("");
  };
  // Index 5 is the surcharge and index 6 the discount, as read by the table.
  const std::string desconto = fi::DescontoDepartamento(lido(5), lido(6));
  std::string codigo = Texto(Codigo), descricao = Texto(Descricao);
  if (VendaAutomaticaLigada()) {
    // With automatic sale on, the code and description are cut to 18 and 200 characters. This
    // means VendeItem's code-length rule cannot reject a sale made through this path.
    codigo = codigo.substr(0, 18);
    descricao = descricao.substr(0, kDescricaoLonga);
  }
  // The description becomes the pending one, so VendeItem uses it in place of its own argument.
  Kestro_FI4400_AumentaDescricaoItem(descricao.c_str());
  const std::string unidade = Texto(UnidadeMedida).substr(0, 2);
  if (!unidade.empty()) Kestro_FI_UsaUnidadeMedida(unidade.c_str());
  // Department sales always go as a fractional quantity with three decimals and an amount-type
  // discount ("$").
  return Kestro_FI4400_VendeItem(codigo.c_str(), descricao.c_str(), Aliquota, "F", Quantidade, 3,
                                 ValorUnitario, "$", desconto.c_str());
}

KESTRO_EXPORT int Kestro_FI4400_AumentaDescricaoItem(const char* Descricao) {
  const LinhaExport& l = kKestro_FI4400_AumentaDescricaoItem;
  if (auto r = Entrada4400<&Kestro_FI4400_AumentaDescricaoItem>(l, Descricao)) return *r;
  // The text is kept in the Descricao state, cut to 200 characters, for the next VendeItem to use.
  GravaEstado("Descricao", Texto(Descricao).substr(0, kDescricaoLonga));
  Flags().descricaoPendente = true;
  return Saida(l, 1);
}

namespace {

// ESC 0xCC and the item (three digits; "000" the previous one).
int CancelaItem(const LinhaExport& l, const char* item) {
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  // The item is padded to three digits, so "7" is sent as "007".
  const int r = Imprime(Esc(0xCC, Zeros(item, 3)), true);
  LimpaBitCupom();
  // An answer of "15" sets bit 0x04 of the cached ST2.
  if (Respondeu(0xCC, "15")) Status().ST2 |= 0x04;
  return Saida(l, r);
}

}  // namespace

KESTRO_EXPORT int Kestro_FI4400_CancelaItemGenerico(const char* NumeroItem) {
  const LinhaExport& l = kKestro_FI4400_CancelaItemGenerico;
  if (auto r = Entrada4400<&Kestro_FI4400_CancelaItemGenerico>(l, NumeroItem)) return *r;
  return CancelaItem(l, NumeroItem);
}

KESTRO_EXPORT int Kestro_FI4400_CancelaItemAnterior() {
  if (auto r = Entrada4400<&Kestro_FI4400_CancelaItemAnterior>(kKestro_FI4400_CancelaItemAnterior))
    return *r;
  return CancelaItem(kKestro_FI4400_CancelaItemAnterior, "000");
}

KESTRO_EXPORT int Kestro_FI4400_CancelaCupom() {
  const LinhaExport& l = kKestro_FI4400_CancelaCupom;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada4400<&Kestro_FI4400_CancelaCupom>(l)) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  const int r = Imprime(Esc(0xD3), true);
  LimpaBitCupom();
  if (Respondeu(0xD3)) {
    // Once the printer accepts the cancellation, PodeCancelar goes to "0", which FlagsFiscais
    // reads for its 32.
    GravaEstado("PodeCancelar", "0");
  } else {
    Status().ST2 = static_cast<uint8_t>(Status().ST2 + 4);
  }
  const int saida = Saida(l, r);
  // The flag is cleared after the exit, so the next sale opens a new coupon automatically.
  Flags().abertoAutomatico = false;
  return saida;
}

KESTRO_EXPORT int Kestro_FI4400_DescontoSobreItemVendido(const char* Item,
                                                         const char* TipoDesconto,
                                                         const char* Desconto) {
  const LinhaExport& l = kKestro_FI4400_DescontoSobreItemVendido;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada4400<&Kestro_FI4400_DescontoSobreItemVendido>(l, Item, TipoDesconto, Desconto))
    return *r;
  // The item and the discount by its type, each whole; the fields from the values read.
  if (auto r = ConfereArgumentos(l.nome, Item, TipoDesconto, Desconto)) return *r;
  const auto lido = [&](size_t i) {
    return Lido(l.nome, i, Item, TipoDesconto, Desconto).value_or("");
  };
  const std::string cmd =
      Esc(0xCB, NoCampo(lido(0), 3)) + CampoDesconto(lido(2), Texto(TipoDesconto));
  if (auto r = q.PreparaPorta()) return *r;
  const int r = Imprime(cmd, false);
  LimpaBitCupom();
  return Saida(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_IniciaFechamentoCupom(const char* AcrescimoDesconto,
                                                      const char* TipoAcrescimoDesconto,
                                                      const char* ValorAcrescimoDesconto) {
  const LinhaExport& l = kKestro_FI4400_IniciaFechamentoCupom;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada4400<&Kestro_FI4400_IniciaFechamentoCupom>(l, AcrescimoDesconto,
                                                             TipoAcrescimoDesconto,
                                                             ValorAcrescimoDesconto))
    return *r;
  const std::string campo = fi::AcrescimoDesconto(
      AcrescimoDesconto, TipoAcrescimoDesconto,
      Lido(l.nome, 2, AcrescimoDesconto, TipoAcrescimoDesconto, ValorAcrescimoDesconto)
          .value_or(""),
      true);
  if (auto r = q.PreparaPorta()) return *r;
  const int r = Imprime(Esc(0xCE) + campo, false);
  // ST1's coupon bit is cleared only on an answer of "11".
  if (Respondeu(0xCE, "11")) LimpaBitCupom();
  // EmFechamento is set whatever the answer. FlagsFiscais reports it as 2 until
  // TerminaFechamentoCupom reads a total.
  GravaEstado("EmFechamento", "1");
  return Saida(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_EfetuaFormaPagamentoDescricaoForma(
    const char* FormaPagamento, const char* ValorFormaPagamento, const char* DescricaoForma) {
  const LinhaExport& l = kKestro_FI4400_EfetuaFormaPagamentoDescricaoForma;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada4400<&Kestro_FI4400_EfetuaFormaPagamentoDescricaoForma>(
          l, FormaPagamento, ValorFormaPagamento, DescricaoForma))
    return *r;
  // The amount is the table's reading put into 12 digits. It is both sent and, unless zero,
  // counted.
  const std::string valor = NoCampo(
      Lido(l.nome, 1, FormaPagamento, ValorFormaPagamento, DescricaoForma).value_or(""), 12);
  if (auto r = q.PreparaPorta()) return *r;
  const int indice = IndiceForma(FormaPagamento);
  const std::string cmd = Esc(0xCF) + CodigoForma(indice) + valor + Texto(DescricaoForma) + "\xFF";
  // A zero amount pays what is still owed: that amount is the one the driver counts.
  std::string pago = valor;
  // For a zero amount, ESC 0xC6 "00A0" is read as 263 bytes. The 14 characters at offset 165, with
  // NULs turned to '0', are taken as 12 integer and 2 decimal digits for the amount counted.
  if (Centavos(valor) == 0 && Consulta(Esc(0xC6, "00A0"), 263, 0xC6) == 1) {
    if (auto restante = Campo(0xC6, 165, 14, 263)) {
      std::replace(restante->begin(), restante->end(), '\0', '0');
      pago = Valor(*restante, 12, 2);
    }
  }
  if (Consulta(Esc(0xEB), 59, 0xEB) == 1) {
    // The COO is the six characters at offset 7 of the 0xEB answer. It is stored for
    // EstornoFormasPagamento, along with the amount for linked documents when the form allows one.
    if (const auto coo = Campo(0xEB, 7, 6, 59)) {
      LogTexto("Salvando COO do documento atual");
      GravaEstado("COO", *coo);
      if (fi::FormaPermiteVinculado(indice)) GravaEstado("ValorPagamentoVinculado", pago);
    }
  }
  const int r = Imprime(cmd, true);
  // Only a payment the printer took is counted.
  if (Respondeu(0xCF)) {
    LimpaBitCupom();
    LogTexto("Acumulando pagamento");
    // The cents are added to the form's accumulated payment, which the payment-form report reads.
    SomaPagamento(indice, Centavos(pago));
  }
  return Saida(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_EfetuaFormaPagamento(const char* cFormaPagamento,
                                                     const char* cValorFormaPagamento) {
  if (auto r = Entrada4400<&Kestro_FI4400_EfetuaFormaPagamento>(
          kKestro_FI4400_EfetuaFormaPagamento, cFormaPagamento, cValorFormaPagamento))
    return *r;
  // The payment without a description goes the same way, with an empty description.
  return Kestro_FI4400_EfetuaFormaPagamentoDescricaoForma(cFormaPagamento, cValorFormaPagamento,
                                                          "");
}

KESTRO_EXPORT int Kestro_FI4400_EstornoFormasPagamento(const char* FormaOrigem,
                                                       const char* FormaDestino,
                                                       const char* Valor) {
  const LinhaExport& l = kKestro_FI4400_EstornoFormasPagamento;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada4400<&Kestro_FI4400_EstornoFormasPagamento>(l, FormaOrigem, FormaDestino, Valor))
    return *r;
  const std::string valor =
      NoCampo(Lido(l.nome, 2, FormaOrigem, FormaDestino, Valor).value_or(""), 12);
  if (auto r = q.PreparaPorta()) return *r;
  const int origem = IndiceForma(FormaOrigem);
  const int destino = IndiceForma(FormaDestino);
  // A reversal to the same form is refused with -1, and nothing is sent.
  if (origem == destino) return Saida(l, -1);
  // The COO stored by the last payment is used, padded to six digits. For example, "4711" becomes
  // "004711".
  const std::string cmd = Esc(0xDB) + CodigoForma(origem) + CodigoForma(destino) +
                          Zeros(LeEstado("COO"), 6) + valor;
  return Saida(l, Imprime(cmd, true));
}

KESTRO_EXPORT int Kestro_FI4400_IdentificaConsumidor(const char* Nome, const char* Endereco,
                                                     const char* Doc) {
  const LinhaExport& l = kKestro_FI4400_IdentificaConsumidor;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada4400<&Kestro_FI4400_IdentificaConsumidor>(l, Nome, Endereco, Doc)) return *r;
  const std::string doc = Texto(Doc);
  // A document shorter than two characters is printed as 27 underscores. The fields are placed in
  // 27, 42 and 84 characters.
  const std::string campoDoc = doc.size() < 2 ? std::string(27, '_') : Direita(doc, 27);
  const std::string texto =
      ParaImpressora(campoDoc + Direita(Texto(Nome), 42) + Direita(Texto(Endereco), 84));
  if (auto r = q.PreparaPorta()) return *r;
  const int r = Imprime(Esc(0xD0) + texto, true);
  // The flag keeps TerminaFechamentoCupom from printing the consumer a second time.
  if (r == 1) Flags().consumidorIdentificado = true;
  return Saida(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_TerminaFechamentoCupom(const char* Mensagem) {
  const LinhaExport& l = kKestro_FI4400_TerminaFechamentoCupom;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada4400<&Kestro_FI4400_TerminaFechamentoCupom>(l, Mensagem)) return *r;
  std::string cmd = Esc(0xD1);
  if (Ligado(Config().CupomAdicional)) cmd += 'A';
  const std::string cpf = LeEstado("CPF");
  // The CPF given at the opening is printed here, in the closing, unless the consumer was already
  // identified.
  if (!cpf.empty() && !Flags().consumidorIdentificado)
    Kestro_FI4400_IdentificaConsumidor(" ", " ", cpf.c_str());
  // The flag is reset for the next coupon whether or not the identification succeeded.
  Flags().consumidorIdentificado = false;
  const std::string mensagem =
      (Ligado(Config().SeparaMsgPromo) ? std::string(48, '-') : std::string()) + Texto(Mensagem);
  char linhas[kTamanhoQuebraLinhas];
  Kestro_Util_QuebraLinhas(mensagem.c_str(), linhas);
  std::string texto = linhas;
  // The terminator takes the place of the last line's LF.
  if (!texto.empty() && texto.back() == '\n') texto.pop_back();
  cmd += texto + "\xFF";
  if (auto r = q.PreparaPorta()) return *r;
  const int r = Imprime(cmd, true);
  LimpaBitCupom();
  // A total, twelve characters at offset 6 of the 0xD1 answer, ends the closing state. It is kept
  // as ValorUltimoCupom, which the change in the payment-form report is taken from.
  if (const auto total = Campo(0xD1, 6, 12)) {
    GravaEstado("EmFechamento", "0");
    GravaEstado("ValorUltimoCupom", *total);
  }
  // Bit 0x10 of the cached ST1 is cleared whether or not the closing was accepted.
  Status().ST1 &= static_cast<uint8_t>(~0x10);
  const int saida = Saida(l, r);
  Flags().abertoAutomatico = false;
  return saida;
}

KESTRO_EXPORT int Kestro_FI4400_FechaCupomResumido(const char* FormaPagamento,
                                                   const char* Mensagem) {
  const LinhaExport& l = kKestro_FI4400_FechaCupomResumido;
  if (auto r = Entrada4400<&Kestro_FI4400_FechaCupomResumido>(l, FormaPagamento, Mensagem)) return *r;
  // A step the printer did not take ends the closing with its result and its status.
  int r = Kestro_FI4400_IniciaFechamentoCupom("D", "$", "0");
  if (!fi::Aceito(r)) return Saida(l, r);
  // The amount due is the twelve characters at offset 6 of the 0xCE answer. Without it, "0" is
  // paid, which pays what is still owed.
  const std::string devido = Campo(0xCE, 6, 12).value_or("0");
  r = Kestro_FI4400_EfetuaFormaPagamentoDescricaoForma(FormaPagamento, devido.c_str(), "");
  // The message closes the coupon only after the payment has been accepted.
  if (fi::Aceito(r)) r = Kestro_FI4400_TerminaFechamentoCupom(Mensagem);
  return Saida(l, r);
}
