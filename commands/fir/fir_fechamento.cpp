// FIR coupon closing: the closing start with a service charge, payments and their
// bookkeeping, the consumer and the closing message, the one-call closings, cancellation,
// non-fiscal receipts, withdrawals and supplies.
#include <optional>
#include <string>

#include "commands/fi/fi_comum.h"
#include "commands/fir/fir_exports.h"
#include "commands/fir/fir_linhas.h"
#include "commands/pagamentos.h"
#include "link/config.h"
#include "link/formatters.h"
#include "link/register_caches.h"

using namespace kestro;
using namespace kestro::fi;
using C = kestro::fir::Campo;

#include "commands/linhas_define.h"
#include "commands/fir/fir_fechamento.inc"
#include "commands/linhas_fim.h"

namespace {

// The register of the current document: its COO, its state and, at the end, the amount
// that remains to be paid.
constexpr int kTamanhoRegistroDocumento = 45;

// The amount after ":E00" and two more characters in the closing start's answer.
std::optional<std::string> ValorDevido() {
  const std::string_view a = RespostaAtual();
  const size_t p = a.find(":E00");
  if (p == std::string_view::npos || p + 18 > a.size()) return std::nullopt;
  const std::string valor(a.substr(p + 6, 12));
  if (SoDigitos(valor.c_str()).size() != valor.size()) return std::nullopt;
  return valor;
}

}  // namespace

KESTRO_EXPORT int Kestro_FIR_IniciaFechamentoCupomComServico(const char* cAcrescimoDesconto,
                                                             const char* cTipoAcrescimoDesconto,
                                                             const char* cValorAcrescimoDesconto,
                                                             const char* cAliquotaServico,
                                                             const char* cValorServico) {
  const LinhaExport& l = kKestro_FIR_IniciaFechamentoCupomComServico;
  const QuadroExport q = Quadro(l);
  fir::ValorFechamento().reset();
  if (auto r = Entrada<&Kestro_FIR_IniciaFechamentoCupomComServico>(
          l, cAcrescimoDesconto, cTipoAcrescimoDesconto, cValorAcrescimoDesconto,
          cAliquotaServico, cValorServico))
    return *r;
  // The discount or surcharge field and the service value, from the values the table's
  // readers took.
  const auto lido = [&](size_t i) {
    return Lido(l.nome, i, cAcrescimoDesconto, cTipoAcrescimoDesconto, cValorAcrescimoDesconto,
                cAliquotaServico, cValorServico).value_or("");
  };
  const std::string campo = AcrescimoDesconto(cAcrescimoDesconto, cTipoAcrescimoDesconto, lido(2));
  const std::string valorServico = NoCampo(lido(4), 12);
  if (auto r = q.PreparaPorta()) return *r;
  std::string resto;
  const std::optional<int> indice = fir::IndiceAliquota(cAliquotaServico, resto);
  if (!indice) return 0;
  const char servico = *indice != 0 ? std::to_string(*indice)[0] : '0';
  const int r =
      EnviaImpressao(Esc(0xCC) + campo + servico + valorServico, false);
  Status().ST1 &= static_cast<uint8_t>(~0x02);
  // A refused command does not start the closing.
  if (r == 1) {
    GravaEstado("EmFechamento", "1");
    fir::ValorFechamento() = ValorDevido();
  }
  return q.Saida(r);
}

KESTRO_EXPORT int Kestro_FIR_IniciaFechamentoCupom(const char* cAcrescimoDesconto,
                                                   const char* cTipoAcrescimoDesconto,
                                                   const char* cValorAcrescimoDesconto) {
  if (auto r = Entrada<&Kestro_FIR_IniciaFechamentoCupom>(kKestro_FIR_IniciaFechamentoCupom,
                                                           cAcrescimoDesconto,
                                                           cTipoAcrescimoDesconto,
                                                           cValorAcrescimoDesconto))
    return *r;
  return Kestro_FIR_IniciaFechamentoCupomComServico(cAcrescimoDesconto, cTipoAcrescimoDesconto,
                                                    cValorAcrescimoDesconto, "0",
                                                    "000000000000");
}

KESTRO_EXPORT int Kestro_FIR_EfetuaFormaPagamentoDescricaoForma(const char* cFormaPagamento,
                                                                const char* cValorFormaPagamento,
                                                                const char* cDescricaoForma) {
  const LinhaExport& l = kKestro_FIR_EfetuaFormaPagamentoDescricaoForma;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FIR_EfetuaFormaPagamentoDescricaoForma>(
          l, cFormaPagamento, cValorFormaPagamento, cDescricaoForma))
    return *r;
  std::string valor = NoCampo(
      Lido(l.nome, 1, cFormaPagamento, cValorFormaPagamento, cDescricaoForma).value_or(""), 12);
  if (auto r = q.PreparaPorta()) return *r;
  const int indice = IndiceForma(cFormaPagamento);
  const std::string cmd = Esc(0xCD) + static_cast<char>('@' + indice) + valor +
                          Texto(cDescricaoForma) + "\xFF";
  if (!CabeNoBuffer(cmd)) return -2;
  // A zero amount pays what remains: the digits at the register's end.
  if (Centavos(valor) == 0 && EnviaConsulta(Esc(0xED), kTamanhoRegistroDocumento) == 1)
    valor = Valor(SoDigitos(std::string(fir::TrechoResposta(15)).c_str()), 12, 2);
  if (EnviaConsulta(Esc(0xED), kTamanhoRegistroDocumento) == 1 &&
      fir::TrechoResposta(6, 6).size() == 6) {
    LogTexto("Salvando COO do documento atual");
    GravaEstado("COO", fir::TrechoResposta(6, 6));
  }
  const int r = EnviaImpressao(cmd, true);
  Status().ST1 &= static_cast<uint8_t>(~0x02);
  // Only a payment the printer took counts.
  if (Aceito(r)) {
    if (FormaPermiteVinculado(indice)) GravaEstado("ValorPagamentoVinculado", valor);
    LogTexto("Acumulando pagamento");
    SomaPagamento(indice, Centavos(valor));
  }
  return q.Saida(r);
}

KESTRO_EXPORT int Kestro_FIR_EfetuaFormaPagamento(const char* cFormaPagamento,
                                                  const char* cValorFormaPagamento) {
  if (auto r = Entrada<&Kestro_FIR_EfetuaFormaPagamento>(kKestro_FIR_EfetuaFormaPagamento,
                                                          cFormaPagamento, cValorFormaPagamento))
    return *r;
  LogTexto("Transferindo o controle para Kestro_FIR_EfetuaFormaPagamentoDescricaoForma");
  return Kestro_FIR_EfetuaFormaPagamentoDescricaoForma(cFormaPagamento, cValorFormaPagamento, "");
}

KESTRO_EXPORT int Kestro_FIR_TerminaFechamentoCupomID(const char* cMensagem, const char* cNome,
                                                      const char* cEndereco,
                                                      const char* cDocumento) {
  const LinhaExport& l = kKestro_FIR_TerminaFechamentoCupomID;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FIR_TerminaFechamentoCupomID>(l, cMensagem, cNome, cEndereco,
                                                              cDocumento))
    return *r;
  if (Kestro_FIR_IdentificaConsumidor(cNome, cEndereco, cDocumento) == 0) return 0;
  LogTexto("Formatando mensagem promocional");
  std::string mensagem = Ligado(Config().SeparaMsgPromo) ? std::string(48, '-') : "";
  mensagem += Texto(cMensagem);
  char linhas[kTamanhoQuebraLinhas];
  Kestro_Util_QuebraLinhas(mensagem.c_str(), linhas);
  if (auto r = q.PreparaPorta()) return *r;
  // The closing message is longer than the shared buffer: it has a command of its own.
  const int r = EnviaImpressao(Esc(0xCE) + linhas + "\xFF", true);
  Status().ST1 &= static_cast<uint8_t>(~0x02);
  if (r == 1 && RespostaContem(":G00")) {
    GravaEstado("EmFechamento", "0");
    // The coupon's total is what its closing start was answered with.
    GravaEstado("ValorUltimoCupom", fir::ValorFechamento().value_or("0"));
    fir::ValorFechamento().reset();
  }
  return q.Saida(r);
}

KESTRO_EXPORT int Kestro_FIR_TerminaFechamentoCupom(const char* cMensagem) {
  if (auto r = Entrada<&Kestro_FIR_TerminaFechamentoCupom>(kKestro_FIR_TerminaFechamentoCupom,
                                                            cMensagem))
    return *r;
  // The consumer's document given at opening goes in the identification's third field.
  const std::string cpf = LeEstado("CPF").substr(0, 84);
  return Kestro_FIR_TerminaFechamentoCupomID(cMensagem, "", "", cpf.c_str());
}

KESTRO_EXPORT int Kestro_FIR_FechaCupomRestaurante(const char* FormaPagamento,
                                                   const char* AcrescimoDesconto,
                                                   const char* TipoAcrescimoDesconto,
                                                   const char* ValorAcrescimoDesconto,
                                                   const char* ValorPago,
                                                   const char* AliquotaServico,
                                                   const char* ValorServico,
                                                   const char* Mensagem) {
  const LinhaExport& l = kKestro_FIR_FechaCupomRestaurante;
  if (auto r = Entrada<&Kestro_FIR_FechaCupomRestaurante>(
          l, FormaPagamento, AcrescimoDesconto, TipoAcrescimoDesconto, ValorAcrescimoDesconto,
          ValorPago, AliquotaServico, ValorServico, Mensagem))
    return *r;
  // (The amounts a step would refuse were refused at the entry, before the closing starts.)
  // A step the printer did not take ends the closing with its result and its status.
  int r = Kestro_FIR_IniciaFechamentoCupomComServico(AcrescimoDesconto, TipoAcrescimoDesconto,
                                                     ValorAcrescimoDesconto, AliquotaServico,
                                                     ValorServico);
  if (Aceito(r)) r = Kestro_FIR_EfetuaFormaPagamentoDescricaoForma(FormaPagamento, ValorPago, "");
  if (Aceito(r)) r = Kestro_FIR_TerminaFechamentoCupom(Mensagem);
  return Quadro(l).Saida(r);
}

KESTRO_EXPORT int Kestro_FIR_FechaCupomRestauranteResumido(const char* FormaPagamento,
                                                           const char* Mensagem) {
  const LinhaExport& l = kKestro_FIR_FechaCupomRestauranteResumido;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FIR_FechaCupomRestauranteResumido>(l, FormaPagamento, Mensagem))
    return *r;
  const int inicio = Kestro_FIR_IniciaFechamentoCupom("D", "$", "0");
  // Without the amount due there is nothing to pay.
  const std::optional<std::string> devido = fir::ValorFechamento();
  if (!devido) return q.Saida(inicio);
  int r = Kestro_FIR_EfetuaFormaPagamentoDescricaoForma(FormaPagamento, devido->c_str(), "");
  if (Aceito(r)) r = Kestro_FIR_TerminaFechamentoCupom(Mensagem);
  return q.Saida(r);
}

KESTRO_EXPORT int Kestro_FIR_RecebimentoNaoFiscal(const char* IndiceTotalizador,
                                                  const char* ValorRecebimento,
                                                  const char* FormaPagamento) {
  const LinhaExport& l = kKestro_FIR_RecebimentoNaoFiscal;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FIR_RecebimentoNaoFiscal>(l, IndiceTotalizador, ValorRecebimento,
                                                          FormaPagamento))
    return *r;
  // The totaliser's letter follows 'A' (1 to 16); the amount is also the payment that
  // follows, whose row is the same.
  const auto lido = [&](size_t i) {
    return Lido(l.nome, i, IndiceTotalizador, ValorRecebimento, FormaPagamento).value_or("0");
  };
  const int indice = std::stoi(lido(0));
  const std::string valor = NoCampo(lido(1), 12);
  if (auto r = q.PreparaPorta()) return *r;
  if (Kestro_Comunic_AbreDiaFiscal()) return ResultadoUltimoComando();
  if (auto r = q.PreparaPorta()) return *r;
  int r = EnviaImpressao(Esc(0xD2) + static_cast<char>('@' + indice) + std::string(13, '0') +
                             valor + "\xFF",
                         true);
  std::optional<std::string> recebido;
  if (const std::string_view a = RespostaAtual(); r == 1 && a.size() > 30)
    recebido = std::string(a.substr(19, 12));
  const StatusECF& st = Status();
  if (r == 1 && !(st.ST1 & (0x80 | 0x20 | 0x10)) && st.ST2 == 0 && st.erro == 0 &&
      EnviaConsulta(Esc(0xED), kTamanhoRegistroDocumento) == 1) {
    if (recebido) GravaEstado("ValorUltimoCupom", *recebido);
    // A receipt still waiting for its payment.
    if (fir::TrechoResposta(12, 1) == "6") {
      ZeraFormasPagamento();
      r = Kestro_FIR_EfetuaFormaPagamento(FormaPagamento, ValorRecebimento);
    }
    ResultadoUltimoComando() = r;
  }
  return q.Saida(r);
}

namespace {

// A withdrawal or supply: a receipt on its totaliser, which must be programmed (-25).
int SangriaSuprimento(const LinhaExport& l, int TabelasProgramadasECF::*totalizador,
                      const char* valor, const char* forma) {
  const QuadroExport q = Quadro(l);
  if (auto r = q.PreparaPorta()) return *r;
  GaranteTabelas();
  const int indice = TabelasProgramadas().*totalizador;
  if (indice == 0) return -25;
  char texto[3] = {};
  Kestro_Util_InteiroParaCampo(indice, texto, 2);
  return q.Saida(Kestro_FIR_RecebimentoNaoFiscal(texto, valor, forma));
}

}  // namespace

// A withdrawal is taken from the cash: its receipt is paid with no form named, which is the
// "Dinheiro" form.
KESTRO_EXPORT int Kestro_FIR_Sangria(const char* Valor) {
  if (auto r = Entrada<&Kestro_FIR_Sangria>(kKestro_FIR_Sangria, Valor)) return *r;
  return SangriaSuprimento(kKestro_FIR_Sangria, &TabelasProgramadasECF::indiceSangria, Valor, "");
}

KESTRO_EXPORT int Kestro_FIR_Suprimento(const char* Valor, const char* FormaPagamento) {
  if (auto r = Entrada<&Kestro_FIR_Suprimento>(kKestro_FIR_Suprimento, Valor, FormaPagamento))
    return *r;
  return SangriaSuprimento(kKestro_FIR_Suprimento, &TabelasProgramadasECF::indiceSuprimento,
                           Valor, FormaPagamento);
}

namespace {

// An operation the restaurant printer does not have: -11, extended error "26".
template <auto F>
int SemOperacao(const LinhaExport& l) {
  if (auto r = Entrada<F>(l)) return *r;
  return Indisponivel();
}

}  // namespace

KESTRO_EXPORT int Kestro_FIR_EstornoFormasPagamento() {
  return SemOperacao<&Kestro_FIR_EstornoFormasPagamento>(kKestro_FIR_EstornoFormasPagamento);
}

KESTRO_EXPORT int Kestro_FIR_FechaCupomContaDividida() {
  return SemOperacao<&Kestro_FIR_FechaCupomContaDividida>(kKestro_FIR_FechaCupomContaDividida);
}
