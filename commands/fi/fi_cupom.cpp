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
  if (resultado != 1) return std::nullopt;
  if (RespostaContem(":E18")) return -3;
  Status().ST1 &= static_cast<uint8_t>(~0x02);
  RegistraItem();
  return std::nullopt;
}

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
  if (auto r = ConfereArgumentos(l.nome, cCodigo, cDescricao, cAliquota, cQuantidade,
                                 cValorUnitario, cAcrescimo, cPercentual))
    return *r == 0 ? q.Saida(0) : *r;
  const size_t larguraDescricao = digitosCodigo == 13 ? 7 : 14;
  std::string codigo(digitosCodigo, ' '), percentual(4, '0'), descricao(larguraDescricao, ' ');
  if (!Kestro_Util_CampoTexto(codigo.data(), cCodigo, digitosCodigo) ||
      !Kestro_Util_CampoPercentual(percentual.data(), cPercentual) ||
      !Kestro_Util_CampoTexto(descricao.data(), cDescricao, larguraDescricao))
    return q.Saida(0);
  // The price in cents: "1,5" is 1,50, never 0,15.
  const std::optional<std::string> unitario = ValorEstrito(cValorUnitario, 9, 2);
  // Whole units in five digits: "000002" is 2, as the table read it.
  const std::optional<std::string> quantidade = ValorEstrito(cQuantidade, 5, 0);
  if (!unitario || !quantidade) return q.Saida(0);
  if (auto r = q.PreparaPorta()) return *r;
  if (auto r = AberturaAutomatica(q)) return *r;
  std::string aliquota;
  if (auto r = CampoAliquota(cAliquota, false, aliquota)) return *r;

  const std::string cmd = Esc(comando) + aliquota + codigo + "000" +
                          (Texto(cAcrescimo) == "A" ? "1" : "0") + percentual + *unitario +
                          *quantidade + descricao;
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
  if (Kestro_Comunic_AbreDiaFiscal()) return 0;
  if (auto r = q.PreparaPorta()) return *r;
  const int r = EnviaImpressao(Esc(0xC8), false);
  if (r == 1) {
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
  // The command takes the texts as given; the tests below look at their digits.
  const std::string quantidade = Texto(CQuantidade), desconto = Texto(cDesconto),
                    unitario = Texto(cUnitario), tipoQtd = Texto(CTpQtd),
                    tipoDesconto = Texto(cTipoDesconto);
  const int16_t casas = static_cast<int16_t>(iCasaDec);
  const bool automatica = VendaAutomaticaLigada();
  int invalidos = 0;
  std::string descontoVisto = desconto;
  if (automatica) {
    const std::string dq = SoDigitos(CQuantidade), dd = SoDigitos(cDesconto),
                      du = SoDigitos(cUnitario);
    descontoVisto = dd;
    const char tq = tipoQtd.empty() ? '\0' : static_cast<char>(std::toupper(tipoQtd[0]));
    struct Teste {
      bool falha;
      const char* linha;
      bool conta;
    };
    const Teste testes[] = {
        {Texto(cCodigo).size() > 13, "Codigo Maior que 13", true},
        {Texto(cAliquota).size() > 5, "Aliquota Invalida", true},
        {tipoQtd.size() > 1, "Tipo de Quantidade Invalida", true},
        {tq != 'I' && tq != 'F', "Tipo de Quantidade Diferente de i ou f", false},
        {tq == 'I' && dq.size() > 4, "Tipo de quantidade eh I porem a Quantidade eh maior que 4",
         true},
        {tq == 'F' && dq.size() > 7, "Tipo de quantidade eh F porem a Quantidade eh maior que 7",
         false},
        {casas != 2 && casas != 3, "cCasas Decimais Invalida", true},
        {du.size() > 8, "Valor Unitario > 8", true},
        {tipoDesconto.empty() || (tipoDesconto[0] != '$' && tipoDesconto[0] != '%'),
         "Tipo Desconto Invalido", true},
        {!tipoDesconto.empty() && tipoDesconto[0] == '$' && dd.size() > 8,
         "Tipo de desconto eh $ porem do desconto eh maior que 8", true},
        {!tipoDesconto.empty() && tipoDesconto[0] == '%' && dd.size() > 4,
         "Tipo de desconto eh % porem do desconto eh maior que 4", true},
    };
    for (const Teste& t : testes) {
      if (!t.falha) continue;
      LogTexto(t.linha);
      if (t.conta) ++invalidos;
    }
  }

  // Invalid parameters end the call before any form of the sale is chosen.
  if (invalidos > 0) {
    LogFormato("Saida da funcao Kestro_FI_VendeItem com %d parametros invalidos  RETORNO = "
               "RET_PARAMETRO_INVALIDO",
               invalidos);
    return -2;
  }
  // The quantity by its type, the price by its decimals, the discount by its type, each
  // whole: anything else would sell another quantity at another price.
  if (auto r = ConfereArgumentos(l.nome, cCodigo, cDescricao, cAliquota, CTpQtd, CQuantidade,
                                 iCasaDec, cUnitario, cTipoDesconto, cDesconto))
    return *r;
  const bool fracionaria = !tipoQtd.empty() && std::toupper(tipoQtd[0]) == 'F';
  const bool percentual = !tipoDesconto.empty() && tipoDesconto[0] == '%';
  const std::optional<std::string> valorDesconto =
      DescontoEstrito(cDesconto, percentual ? 4 : 9, 2);
  if (!valorDesconto) return -2;
  const bool menos = !desconto.empty() && desconto[0] == '-';

  // The short forms print the item on one line: whole units at a price of two decimals,
  // without a surcharge, which their fields cannot carry.
  const size_t lDescricao = Texto(cDescricao).size(), lCodigo = Texto(cCodigo).size();
  if (Ligado(Config().Vende1Linha) && !Cupom().descricaoAlterada && !Cupom().departamento &&
      quantidade.size() < 6 && QuantidadeInteira(CQuantidade) && casas == 2 && !menos &&
      (lDescricao < 8 || (lDescricao < 15 && lCodigo < 7))) {
    const bool semDesconto =
        Kestro_Util_CampoParaInteiro(descontoVisto.c_str(), 15) == 0 || tipoDesconto == "%";
    // The percentage as the long form reads it ("10" is 0,10 %), two digits on each side.
    const std::string pct =
        percentual ? valorDesconto->substr(0, 2) + "," + valorDesconto->substr(2) : "00,00";
    if (lDescricao < 8 && lCodigo < 14 && semDesconto)
      return Kestro_FI_VendeItem1Lin13Dig(cCodigo, cDescricao, cAliquota, quantidade.c_str(),
                                          cUnitario, "D", pct.c_str());
    if (lDescricao < 15 && lCodigo < 7 && semDesconto)
      return Kestro_FI_VendeItem1Lin6Dig(cCodigo, cDescricao, cAliquota, quantidade.c_str(),
                                         cUnitario, "D", pct.c_str());
  }
  Cupom().departamento = false;

  std::string aliquota;
  if (auto r = CampoAliquota(cAliquota, true, aliquota)) return *r;
  const std::string longa = LeEstado("Descricao");
  const std::string descricao = !longa.empty() ? longa : Texto(cDescricao);
  const std::string unidade = Largura(LeEstado("UnidadeMedida"), 2);
  if (auto r = AberturaAutomatica(q)) return *r;

  const std::string campoDesconto =
      percentual ? std::string(menos ? "1" : "0") + *valorDesconto + "00000"
                 : std::string(menos ? "3" : "2") + *valorDesconto;
  const std::string campoQuantidade =
      fracionaria ? Valor(quantidade, 8, 3) : Valor(SoDigitos(CQuantidade), 5, 0) + "000";
  const std::string cmd = Esc(0xF7) + aliquota + Largura(Texto(cCodigo), 13) + campoDesconto +
                          Valor(casas == 2 ? unitario + "0" : unitario, 10, 3) +
                          campoQuantidade + "3" + unidade + descricao + "\xFF";
  if (!CabeNoBuffer(cmd)) return -2;
  const int r = EnviaImpressao(cmd, false);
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
  const std::optional<std::string> valor = DescontoDepartamento(cAcrescimo, cDesconto);
  if (!valor) return -2;
  std::string codigo = Texto(cCodigo), descricao = Texto(cDescricao);
  if (VendaAutomaticaLigada()) {
    codigo = codigo.substr(0, 13);
    descricao = descricao.substr(0, kDescricaoLonga);
    GravaEstado("Descricao", descricao);
  }
  const std::string unidade = Texto(cUnidadeMedida).substr(0, 2);
  if (!unidade.empty()) GravaEstado("UnidadeMedida", unidade);
  Cupom().departamento = true;
  return Kestro_FI_VendeItem(codigo.c_str(), descricao.c_str(), cAliquota, "F", cQuantidade, 3,
                             cValorUnitario, "$", valor->c_str());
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
  std::string unitario = Texto(cValorUnitario), quantidade = Texto(cQuantidade);
  if (unitario.find(',') == std::string::npos && unitario.size() < 10) unitario += "0";
  if (quantidade.find(',') == std::string::npos) quantidade += "000";
  // A price or percentage with a sign or stray characters, or wider than its field, would
  // sell at another price.
  const std::optional<std::string> percentual = ValorEstrito(cPercentual, 4, 2);
  const std::optional<std::string> campoUnitario = ValorEstrito(unitario.c_str(), 10, 3);
  if (!percentual || !campoUnitario) return -2;
  if (auto r = q.PreparaPorta()) return *r;
  if (auto r = AberturaAutomatica(q)) return *r;
  std::string aliquota;
  if (auto r = CampoAliquota(cAliquota, false, aliquota)) return *r;
  std::string codigo(13, ' ');
  if (!Kestro_Util_CampoTexto(codigo.data(), cCodigo, 13)) {
    LogTexto("Código do Produto inválido");
    return -2;
  }
  char conferido[4];
  if (!Kestro_Util_CampoPercentual(conferido, cPercentual))
    LogTexto("Porcentagem de Acrescimo ou Desconto Inválido");
  if (TemControle(cDescricao)) LogTexto("Descricao Inválida");
  const std::string cmd = Esc(0xDF) + aliquota + codigo + (Texto(cAcrescimo) == "A" ? "1" : "0") +
                          *percentual + *campoUnitario + Valor(quantidade, 8, 3) +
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
  std::string item = NumeroItem;
  const int r = EnviaImpressao(Esc(0xCD) + Kestro_Util_ZerosEsquerda(item.data(), 3), false);
  Status().ST1 &= static_cast<uint8_t>(~0x02);
  return q.Saida(r);
}

namespace {

// The description or unit of the next item; no printer contact.
int GuardaParaProximoItem(const LinhaExport& l, const char* estado, std::string valor) {
  GravaEstado(estado, valor);
  Cupom().descricaoAlterada = true;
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
  return GuardaParaProximoItem(kKestro_FI_UsaUnidadeMedida, "UnidadeMedida", Texto(UnidadeMedida));
}
