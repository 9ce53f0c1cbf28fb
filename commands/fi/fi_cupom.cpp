// FI coupon opening, item sale in its four forms and item cancellation.
#include <cctype>
#include <cstring>

#include "commands/campos.h"
#include "commands/fi/fi_comum.h"
#include "commands/fi/fi_exports.h"
#include "commands/pagamentos.h"
#include "link/config.h"
#include "link/formatters.h"

using namespace kestro;
using namespace kestro::fi;

#include "commands/linhas_define.h"
#include "commands/fi/fi_cupom.inc"
#include "commands/linhas_fim.h"

namespace {

// A long description and a unit are kept for the next item only.
constexpr size_t kDescricaoLonga = 174;

// An answer of an item: ":E18" ends the call with -3 at once; ":+" registers the item.
std::optional<int> RespostaItem(int resultado) {
  // Only an accepted send is examined; any other result goes on to the caller's exit unchanged.
  if (resultado != 1) return std::nullopt;
  if (RespostaContem(":E18")) return -3;
  // An accepted item leaves ST1 without bit 0x02, as an item cancellation does.
  Status().ST1 &= static_cast<uint8_t>(~0x02);
  RegistraItem();
  return std::nullopt;
}

// True when any byte is below 0x20 (tab, newline); nullptr counts as empty and gives false.
bool TemControle(const char* texto) {
  for (const char* p = texto != nullptr ? texto : ""; *p != '\0'; ++p)
    if (static_cast<unsigned char>(*p) < 0x20) return true;
  return false;
}

// The one-line item forms: N code digits, a description of 7 or 14 characters, 46 bytes.
// A field that is not what it holds sends nothing, not even the coupon's opening, and leaves
// with 0 through the exit.
template <auto F>
int VendeUmaLinha(const LinhaExport& l, size_t digitosCodigo, uint8_t comando,
                  const char* cCodigo, const char* cDescricao, const char* cAliquota,
                  const char* cQuantidade, const char* cValorUnitario, const char* cAcrescimo,
                  const char* cPercentual) {
  if (auto r = Entrada<F>(l, cCodigo, cDescricao, cAliquota, cQuantidade, cValorUnitario,
                          cAcrescimo, cPercentual))
    return *r;
  const QuadroExport q = Quadro(l);
  // A 0 from the argument check still goes through the exit; other results, such as -2, return as
  // they are.
  if (auto r = ConfereArgumentos(l.nome, cCodigo, cDescricao, cAliquota, cQuantidade,
                                 cValorUnitario, cAcrescimo, cPercentual))
    return *r == 0 ? q.Saida(0) : *r;
  // Both forms spend the same room: a 13-digit code leaves 7 description characters, and a 6-digit
  // one leaves 14.
  const size_t larguraDescricao = digitosCodigo == 13 ? 7 : 14;
  std::string codigo(digitosCodigo, ' '), descricao(larguraDescricao, ' ');
  // Kestro_Util_CampoTexto lays code and description into their fixed widths and refuses control
  // characters and empty texts.
  if (!Kestro_Util_CampoTexto(codigo.data(), cCodigo, digitosCodigo) ||
      !Kestro_Util_CampoTexto(descricao.data(), cDescricao, larguraDescricao))
    return q.Saida(0);
  // The numbers as the table's readers took them: the price in cents ("1,5" is 1,50, never
  // 0,15), whole units ("000002" is 2), the percentage in hundredths ("7" is 7 %).
  const auto lido = [&](size_t i, size_t largura) {
    return NoCampo(Lido(l.nome, i, cCodigo, cDescricao, cAliquota, cQuantidade, cValorUnitario,
                        cAcrescimo, cPercentual).value_or(""),
                   largura);
  };
  // The field widths are 9 digits for the price, 5 for the quantity and 4 for the percentage.
  const std::string unitario = lido(4, 9), quantidade = lido(3, 5), percentual = lido(6, 4);
  if (auto r = q.PreparaPorta()) return *r;
  if (auto r = AberturaAutomatica(q)) return *r;
  std::string aliquota;
  if (auto r = CampoAliquota(cAliquota, aliquota)) return *r;

  // After the command come the tax rate (2), the code (13 or 6), "000", the surcharge flag, the
  // percentage (4), the price (9), the quantity (5) and the description (7 or 14), so
  // 2+13+3+1+4+9+5+7 and 2+6+3+1+4+9+5+14 both make 44. Only "A" marks a surcharge; anything else,
  // 'a' included, is a discount.
  const std::string cmd = Esc(comando) + aliquota + codigo + "000" +
                          (Texto(cAcrescimo) == "A" ? "1" : "0") + percentual + unitario +
                          quantidade + descricao;
  const int r = EnviaImpressao(cmd, false);
  if (auto fim = RespostaItem(r)) return *fim;
  return q.Saida(r);
}

}  // namespace

KESTRO_EXPORT int Kestro_FI_AbreCupom(const char* cCPF) {
  const LinhaExport& l = kKestro_FI_AbreCupom;
  QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_AbreCupom>(l, cCPF)) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  // A nonzero answer from the fiscal-day step ends the call with 0, without going through the
  // exit.
  if (Kestro_Comunic_AbreDiaFiscal()) return 0;
  // The port steps run again after the fiscal-day step and before the opening command.
  if (auto r = q.PreparaPorta()) return *r;
  const int r = EnviaImpressao(Esc(0xC8), false);
  if (r == 1) {
    // On success the six digits after ":A" are the new coupon's COO, which is kept with at most 84
    // characters of the CPF (nullptr gives an empty one).
    if (const auto coo = DigitosApos(":A", 6)) RegistraCupomAberto(*coo, Texto(cCPF).substr(0, 84));
  }
  return q.Saida(r);
}

KESTRO_EXPORT int Kestro_FI_VendeItem(const char* cCodigo, const char* cDescricao,
                                      const char* cAliquota, const char* CTpQtd,
                                      const char* CQuantidade, int iCasaDec,
                                      const char* cUnitario, const char* cTipoDesconto,
                                      const char* cDesconto) {
  const LinhaExport& l = kKestro_FI_VendeItem;
  QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_VendeItem>(l, cCodigo, cDescricao, cAliquota, CTpQtd,
                                             CQuantidade, iCasaDec, cUnitario, cTipoDesconto,
                                             cDesconto))
    return *r;
  if (auto r = q.PreparaPorta()) return *r;
  LogTexto("Verificando Tamanho dos Parametros se sao Validos");
  // The code is free text: its length is the one rule the table of arguments has no row for.
  if (VendaAutomaticaLigada() && Texto(cCodigo).size() > 13) {
    LogTexto("Codigo Maior que 13");
    LogTexto("Saida da funcao Kestro_FI_VendeItem com 1 parametros invalidos  RETORNO = "
             "RET_PARAMETRO_INVALIDO");
    return -2;
  }
  // The quantity by its type, the price by its decimals, the discount by its type, each
  // whole: anything else would sell another quantity at another price.
  if (auto r = ConfereArgumentos(l.nome, cCodigo, cDescricao, cAliquota, CTpQtd, CQuantidade,
                                 iCasaDec, cUnitario, cTipoDesconto, cDesconto))
    return *r;
  // The fields are built from the values the table's readers took.
  const auto lido = [&](size_t i) {
    return Lido(l.nome, i, cCodigo, cDescricao, cAliquota, CTpQtd, CQuantidade, iCasaDec,
                cUnitario, cTipoDesconto, cDesconto).value_or("");
  };
  const std::string valorQuantidade = lido(4),
                    valorUnitario = lido(6), tipoDesconto = Texto(cTipoDesconto);
  std::string valorDesconto = lido(8);
  const int16_t casas = static_cast<int16_t>(iCasaDec);
  // 'F' or 'f' marks a fractional quantity; an empty type reads the terminating '\0' and counts as
  // whole.
  const bool fracionaria = std::toupper(Texto(CTpQtd)[0]) == 'F';
  const bool percentual = tipoDesconto == "%";
  // A leading '-' marks a surcharge, as DescontoDepartamento writes one; the sign is dropped from
  // the digits.
  const bool menos = valorDesconto.starts_with('-');
  if (menos) valorDesconto.erase(0, 1);
  const bool semDesconto = valorDesconto.empty() || valorDesconto == "0";

  // The short forms print the item on one line: whole units at a price of two decimals,
  // without a surcharge, which their fields cannot carry.
  const size_t lDescricao = Texto(cDescricao).size(), lCodigo = Texto(cCodigo).size();
  const auto unidades = UnidadesInteiras(valorQuantidade, fracionaria);
  // A stored long description or unit, a department sale, six or more whole-unit digits, a price
  // without exactly two decimals, a surcharge or a nonzero amount discount each keep the sale on
  // the long form.
  if (Ligado(Config().Vende1Linha) && !Cupom().descricaoAlterada && !Cupom().departamento &&
      unidades && unidades->size() < 6 && casas == 2 && !menos &&
      (lDescricao < 8 || (lDescricao < 15 && lCodigo < 7)) && (semDesconto || percentual)) {
    // The percentage as the long form reads it ("10" is 0,10 %), two digits on each side.
    const std::string campo = NoCampo(percentual ? valorDesconto : "0", 4);
    const std::string pct = campo.substr(0, 2) + "," + campo.substr(2);
    // The 13-digit form is tried first; a description of 8 to 14 characters needs a code under 7
    // for the 6-digit form. Both get "D" and the quantity as whole units, and both pass through
    // their own entry and exit.
    if (lDescricao < 8 && lCodigo < 14)
      return Kestro_FI_VendeItem1Lin13Dig(cCodigo, cDescricao, cAliquota, unidades->c_str(),
                                          cUnitario, "D", pct.c_str());
    if (lDescricao < 15 && lCodigo < 7)
      return Kestro_FI_VendeItem1Lin6Dig(cCodigo, cDescricao, cAliquota, unidades->c_str(),
                                         cUnitario, "D", pct.c_str());
  }
  // The department mark lasts for this one call.
  Cupom().departamento = false;

  std::string aliquota;
  if (auto r = CampoAliquota(cAliquota, aliquota)) return *r;
  const std::string longa = LeEstado("Descricao");
  // A long description kept by Kestro_FI_AumentaDescricaoItem or by the department sale replaces
  // the one given.
  const std::string descricao = !longa.empty() ? longa : Texto(cDescricao);
  // The stored unit, cut or padded with spaces to two characters.
  const std::string unidade = Largura(LeEstado("UnidadeMedida"), 2);
  // Here the tax-rate field is checked before the coupon opens.
  if (auto r = AberturaAutomatica(q)) return *r;

  // Both layouts are 10 characters: '0' for a discount or '1' for a surcharge with a 4-digit
  // percentage and five zeros, or '2' for a discount or '3' for a surcharge with a 9-digit amount
  // in cents.
  const std::string campoDesconto =
      percentual ? std::string(menos ? "1" : "0") + NoCampo(valorDesconto, 4) + "00000"
                 : std::string(menos ? "3" : "2") + NoCampo(valorDesconto, 9);
  // Both are 8 digits with three decimals: whole units get "000" appended, so 2 becomes
  // "00002000", and a fractional quantity already reads in thousandths.
  const std::string campoQuantidade =
      fracionaria ? NoCampo(valorQuantidade, 8) : NoCampo(valorQuantidade, 5) + "000";
  const std::string cmd = Esc(0xF7) + aliquota + Largura(Texto(cCodigo), 13) + campoDesconto +
                          NoCampo(casas == 2 ? valorUnitario + "0" : valorUnitario, 10) +
                          campoQuantidade + "3" + unidade + descricao + "\xFF";
  // A long description can make the command exceed the shared buffer; the call then returns -2 and
  // nothing is sent.
  if (!CabeNoBuffer(cmd)) return -2;
  const int r = EnviaImpressao(cmd, false);
  // The stored-text mark clears after any send, accepted or not.
  Cupom().descricaoAlterada = false;
  if (auto fim = RespostaItem(r)) return *fim;
  return q.Saida(r);
}

KESTRO_EXPORT int Kestro_FI_VendeItem1Lin13Dig(const char* cCodigo, const char* cDescricao,
                                               const char* cAliquota, const char* cQuantidade,
                                               const char* cValorUnitario, const char* cAcrescimo,
                                               const char* cPercentual) {
  return VendeUmaLinha<&Kestro_FI_VendeItem1Lin13Dig>(
      kKestro_FI_VendeItem1Lin13Dig, 13, 0xD6, cCodigo, cDescricao, cAliquota, cQuantidade,
      cValorUnitario, cAcrescimo, cPercentual);
}

KESTRO_EXPORT int Kestro_FI_VendeItem1Lin6Dig(const char* cCodigo, const char* cDescricao,
                                              const char* cAliquota, const char* cQuantidade,
                                              const char* cValorUnitario, const char* cAcrescimo,
                                              const char* cPercentual) {
  return VendeUmaLinha<&Kestro_FI_VendeItem1Lin6Dig>(
      kKestro_FI_VendeItem1Lin6Dig, 6, 0xCA, cCodigo, cDescricao, cAliquota, cQuantidade,
      cValorUnitario, cAcrescimo, cPercentual);
}

KESTRO_EXPORT int Kestro_FI_VendeItemDepartamento(const char* cCodigo, const char* cDescricao,
                                                  const char* cAliquota,
                                                  const char* cValorUnitario,
                                                  const char* cQuantidade, const char* cAcrescimo,
                                                  const char* cDesconto, int iIndiceDepartamento,
                                                  const char* cUnidadeMedida) {
  const LinhaExport& l = kKestro_FI_VendeItemDepartamento;
  if (auto r = Entrada<&Kestro_FI_VendeItemDepartamento>(l, cCodigo, cDescricao, cAliquota,
                                                         cValorUnitario, cQuantidade, cAcrescimo,
                                                         cDesconto, iIndiceDepartamento,
                                                         cUnidadeMedida))
    return *r;
  LogTexto("Convertendo para o padrao da Funcao Kestro_FI_VendeItem");
  // The discount less the surcharge, in cents: a larger surcharge gives a value beginning
  // with '-'.
  const auto lido = [&](size_t i) {
    return Lido(l.nome, i, cCodigo, cDescricao, cAliquota, cValorUnitario, cQuantidade, cAcrescimo,
                cDesconto, iIndiceDepartamento, cUnidadeMedida).value_or("");
  };
  // Argument 5 is the surcharge and argument 6 the discount, as the table's reader took them.
  const std::string valor = DescontoDepartamento(lido(5), lido(6));
  std::string codigo = Texto(cCodigo), descricao = Texto(cDescricao);
  // With automatic sale the code is cut to 13, so VendeItem's length check cannot refuse it, and
  // the description is kept as the long description for the sale.
  if (VendaAutomaticaLigada()) {
    codigo = codigo.substr(0, 13);
    descricao = descricao.substr(0, kDescricaoLonga);
    GravaEstado("Descricao", descricao);
  }
  const std::string unidade = Texto(cUnidadeMedida).substr(0, 2);
  // An empty unit leaves the stored one as it was.
  if (!unidade.empty()) GravaEstado("UnidadeMedida", unidade);
  // The mark keeps VendeItem off the one-line forms.
  Cupom().departamento = true;
  // The call always passes a fractional quantity, three price decimals and an amount discount, so
  // the one-line forms never apply.
  return Kestro_FI_VendeItem(codigo.c_str(), descricao.c_str(), cAliquota, "F", cQuantidade, 3,
                             cValorUnitario, "$", valor.c_str());
}

KESTRO_EXPORT int Kestro_FI_VendeItemTresDecimais(const char* cCodigo, const char* cDescricao,
                                                  const char* cAliquota, const char* cQuantidade,
                                                  const char* cValorUnitario,
                                                  const char* cAcrescimo,
                                                  const char* cPercentual) {
  const LinhaExport& l = kKestro_FI_VendeItemTresDecimais;
  QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_VendeItemTresDecimais>(l, cCodigo, cDescricao, cAliquota,
                                                         cQuantidade, cValorUnitario, cAcrescimo,
                                                         cPercentual))
    return *r;
  // The fields from the values the table's readers took: the price's digits alone are cents
  // and the quantity's whole units, both with three decimals.
  const auto lido = [&](size_t i, size_t largura) {
    return NoCampo(Lido(l.nome, i, cCodigo, cDescricao, cAliquota, cQuantidade, cValorUnitario,
                        cAcrescimo, cPercentual).value_or(""),
                   largura);
  };
  // The field widths are 8 for the quantity, 10 for the price and 4 for the percentage.
  const std::string quantidade = lido(3, 8), unitario = lido(4, 10), percentual = lido(6, 4);
  if (auto r = q.PreparaPorta()) return *r;
  if (auto r = AberturaAutomatica(q)) return *r;
  std::string aliquota;
  if (auto r = CampoAliquota(cAliquota, aliquota)) return *r;
  std::string codigo(13, ' ');
  // An invalid code returns -2 straight away, not through the exit, after the automatic opening
  // has already run.
  if (!Kestro_Util_CampoTexto(codigo.data(), cCodigo, 13)) {
    LogTexto("Código do Produto inválido");
    return -2;
  }
  // Control characters in the description are only logged; the description still goes out.
  if (TemControle(cDescricao)) LogTexto("Descricao Inválida");
  // The description goes out whole, not cut to a width, and 0xFF ends the command.
  const std::string cmd = Esc(0xDF) + aliquota + codigo + (Texto(cAcrescimo) == "A" ? "1" : "0") +
                          percentual + unitario + quantidade +
                          Largura(LeEstado("UnidadeMedida"), 2) + Texto(cDescricao) + "\xFF";
  if (!CabeNoBuffer(cmd)) return -2;
  const int r = EnviaImpressao(cmd, false);
  if (auto fim = RespostaItem(r)) return *fim;
  return q.Saida(r);
}

KESTRO_EXPORT int Kestro_FI_CancelaItemGenerico(const char* NumeroItem) {
  const LinhaExport& l = kKestro_FI_CancelaItemGenerico;
  QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_CancelaItemGenerico>(l, NumeroItem)) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  // The item number goes out as three digits, so "7" becomes "007".
  const std::string item = NoCampo(Lido(l.nome, 0, NumeroItem).value_or(""), 3);
  const int r = EnviaImpressao(Esc(0xCD) + item, false);
  // ST1's bit 0x02 is cleared whatever the printer answered.
  Status().ST1 &= static_cast<uint8_t>(~0x02);
  return q.Saida(r);
}

namespace {

// The description or unit of the next item; no printer contact.
int GuardaParaProximoItem(const LinhaExport& l, const char* estado, std::string valor) {
  GravaEstado(estado, valor);
  // The mark keeps the next Kestro_FI_VendeItem on its long form; it clears once that item is
  // sent.
  Cupom().descricaoAlterada = true;
  // Returns 1 through an exit without status, since no printer was contacted.
  return QuadroExport(l.NomeSaida(), QuadroExport::SemEntrada{}).SaidaSemStatus(1);
}

}  // namespace

KESTRO_EXPORT int Kestro_FI_AumentaDescricaoItem(const char* Descricao) {
  if (auto r = Entrada<&Kestro_FI_AumentaDescricaoItem>(kKestro_FI_AumentaDescricaoItem, Descricao))
    return *r;
  return GuardaParaProximoItem(kKestro_FI_AumentaDescricaoItem, "Descricao",
                               Texto(Descricao).substr(0, kDescricaoLonga));
}

KESTRO_EXPORT int Kestro_FI_UsaUnidadeMedida(const char* UnidadeMedida) {
  if (auto r = Entrada<&Kestro_FI_UsaUnidadeMedida>(kKestro_FI_UsaUnidadeMedida, UnidadeMedida))
    return *r;
  // The unit is kept whole here; the long sale form cuts or pads it to two characters.
  return GuardaParaProximoItem(kKestro_FI_UsaUnidadeMedida, "UnidadeMedida", Texto(UnidadeMedida));
}
