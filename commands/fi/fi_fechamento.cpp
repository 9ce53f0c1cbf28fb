// FI coupon closing: discount or surcharge on the total, payments, the closing message,
// the consumer, cancellation and the transfer between payment forms.
#include <cstring>

#include "commands/fi/fi_comum.h"
#include "commands/fi/fi_exports.h"
#include "commands/pagamentos.h"
#include "link/config.h"
#include "link/formatters.h"

using namespace kestro;
using namespace kestro::fi;

#include "commands/linhas_define.h"
#include "commands/fi/fi_fechamento.inc"
#include "commands/linhas_fim.h"

KESTRO_EXPORT int Kestro_FI_IniciaFechamentoCupom(const char* cAcrescimoDesconto,
                                                  const char* cTipoAcrescimoDesconto,
                                                  const char* cValorAcrescimoDesconto) {
  // Entrada runs first; when it returns a value, the export ends with it before any field is built
  // or the port is touched.
  const LinhaExport& l = kKestro_FI_IniciaFechamentoCupom;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_IniciaFechamentoCupom>(l, cAcrescimoDesconto,
                                                         cTipoAcrescimoDesconto,
                                                         cValorAcrescimoDesconto))
    return *r;
  // Lido gives argument 2, the amount, or nothing, which becomes an empty text. The tests expect
  // "A","%","5,00" to give "20500" plus eight zeros, and "D","$","1.234,56" to give
  // "1000000123456".
  const std::string campo = AcrescimoDesconto(
      cAcrescimoDesconto, cTipoAcrescimoDesconto,
      Lido(l.nome, 2, cAcrescimoDesconto, cTipoAcrescimoDesconto, cValorAcrescimoDesconto)
          .value_or(""));
  // The port is prepared only after the field is built, so an argument the entry refused never
  // reaches the port.
  if (auto r = q.PreparaPorta()) return *r;
  const int r = EnviaImpressao(Esc(0xF1) + campo, false);
  // Bit 0x02 of ST1 is cleared after the send, whatever the result.
  Status().ST1 &= static_cast<uint8_t>(~0x02);
  // A refused command does not start the closing.
  if (r == 1) GravaEstado("EmFechamento", "1");
  return q.Saida(r);
}

// This export only forwards with an empty description, so the entry checks run once here and again
// in the forwarded export.
KESTRO_EXPORT int Kestro_FI_EfetuaFormaPagamento(const char* cFormaPagamento,
                                                 const char* cValorFormaPagamento) {
  const LinhaExport& l = kKestro_FI_EfetuaFormaPagamento;
  if (auto r = Entrada<&Kestro_FI_EfetuaFormaPagamento>(l, cFormaPagamento, cValorFormaPagamento))
    return *r;
  LogTexto("Transferindo o controle para Kestro_FI_EfetuaFormaPagamentoDescricaoForma");
  return Kestro_FI_EfetuaFormaPagamentoDescricaoForma(cFormaPagamento, cValorFormaPagamento, "");
}

KESTRO_EXPORT int Kestro_FI_EfetuaFormaPagamentoDescricaoForma(const char* cFormaPagamento,
                                                               const char* cValorFormaPagamento,
                                                               const char* cDescricaoForma) {
  const LinhaExport& l = kKestro_FI_EfetuaFormaPagamentoDescricaoForma;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_EfetuaFormaPagamentoDescricaoForma>(
          l, cFormaPagamento, cValorFormaPagamento, cDescricaoForma))
    return *r;
  // Argument 1 becomes a 12-character field, so "10,00" is sent as "000000001000".
  const std::string valor = NoCampo(
      Lido(l.nome, 1, cFormaPagamento, cValorFormaPagamento, cDescricaoForma).value_or(""), 12);
  if (auto r = q.PreparaPorta()) return *r;
  const int indice = IndiceForma(cFormaPagamento);
  // The form goes as one character, '@' plus its index: index 1 is 'A', 2 is 'B', and 0 is '@'.
  // The description follows, and 0xFF ends the command.
  const std::string cmd = Esc(0xF2) + static_cast<char>('@' + indice) + valor +
                          Texto(cDescricaoForma) + "\xFF";
  // An oversized command returns -2 before anything is sent, including the remaining-amount query.
  if (!CabeNoBuffer(cmd)) return -2;
  // A zero amount pays what remains: the printer's remaining amount is what counts.
  std::string pago = valor;
  // The query's answer is used only when it holds at least 179 characters (offsets 165 to 178).
  // Otherwise the payment counts the zero field.
  if (Centavos(valor) == 0 && EnviaConsulta(Esc(0xC6) + "00A0", 263) == 1) {
    const std::string_view a = RespostaAtual();
    if (a.size() >= 179) {
      std::string restante(a.substr(165, 14));
      // OR-ing with 0x30 turns bytes 0x00 to 0x09 into '0' to '9' (0x05 | 0x30 is '5') and leaves
      // digit characters as they are.
      for (char& c : restante) c = static_cast<char>(c | 0x30);
      pago = Valor(restante, 12, 2);
    }
  }
  const int r = EnviaImpressao(cmd, false);
  Status().ST1 &= static_cast<uint8_t>(~0x02);
  // Only a payment the printer took counts.
  if (Aceito(r)) {
    if (FormaPermiteVinculado(indice)) GravaEstado("ValorPagamentoVinculado", pago);
    LogTexto("Acumulando pagamento");
    // The tests show this adding the cents both to the form's own total and to ValorRecebido.
    SomaPagamento(indice, Centavos(pago));
  }
  return q.Saida(r);
}

KESTRO_EXPORT int Kestro_FI_TerminaFechamentoCupom(const char* cMensagem) {
  const LinhaExport& l = kKestro_FI_TerminaFechamentoCupom;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_TerminaFechamentoCupom>(l, cMensagem)) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  const std::string cpf = LeEstado("CPF");
  if (!cpf.empty()) {
    LogTexto("Identificando consumidor");
    // The 168 spaces fill the name and address fields, each 84 wide as in IdentificaConsumidor, so
    // the CPF lands in the document field. This send's result is not checked.
    EnviaImpressao(Esc(0xC9) + std::string(168, ' ') + Largura(cpf, 84), false);
  }
  LogTexto("Formatando mensagem promocional");
  // With SeparaMsgPromo on, a line of 48 dashes goes before the message. The tests expect that
  // line, a newline, "VOLTE SEMPRE" and a newline.
  std::string mensagem = Ligado(Config().SeparaMsgPromo) ? std::string(48, '-') : "";
  mensagem += Texto(cMensagem);
  char linhas[kTamanhoQuebraLinhas];
  Kestro_Util_QuebraLinhas(mensagem.c_str(), linhas);
  // The closing message is longer than the shared buffer: it has a command of its own.
  const int r = EnviaImpressao(Esc(0xF3) + linhas + "\xFF", true);
  Status().ST1 &= static_cast<uint8_t>(~0x02);
  if (r == 1) {
    // The coupon counts as closed only when the answer has 12 digits after ":F". Those digits
    // become ValorUltimoCupom, for example "000000001550".
    if (const auto total = DigitosApos(":F", 12)) {
      GravaEstado("EmFechamento", "0");
      GravaEstado("ValorUltimoCupom", *total);
    }
  }
  // When ST1 is above 15, that is when any bit from 0x10 up is set, bit 0x10 is cleared.
  if (Status().ST1 > 15) Status().ST1 &= static_cast<uint8_t>(~0x10);
  // The automatic-open flag is reset whatever the printer answered.
  Cupom().abertoAutomatico = false;
  return q.Saida(r);
}

KESTRO_EXPORT int Kestro_FI_FechaCupom(const char* FormaPagamento, const char* AcrescimoDesconto,
                                       const char* TipoAcrescimoDesconto,
                                       const char* ValorAcrescimoDesconto, const char* ValorPago,
                                       const char* Mensagem) {
  const LinhaExport& l = kKestro_FI_FechaCupom;
  if (auto r = Entrada<&Kestro_FI_FechaCupom>(l, FormaPagamento, AcrescimoDesconto,
                                              TipoAcrescimoDesconto, ValorAcrescimoDesconto,
                                              ValorPago, Mensagem))
    return *r;
  // (The amounts a step would refuse were refused at the entry, before the closing starts.)
  // A step the printer did not take ends the closing with its result and its status: the
  // closing message after it would clear them and report the coupon as closed.
  int r = Kestro_FI_IniciaFechamentoCupom(AcrescimoDesconto, TipoAcrescimoDesconto,
                                          ValorAcrescimoDesconto);
  if (Aceito(r)) r = Kestro_FI_EfetuaFormaPagamentoDescricaoForma(FormaPagamento, ValorPago, "");
  if (Aceito(r)) r = Kestro_FI_TerminaFechamentoCupom(Mensagem);
  return Quadro(l).Saida(r);
}

KESTRO_EXPORT int Kestro_FI_FechaCupomResumido(const char* FormaPagamento, const char* Mensagem) {
  const LinhaExport& l = kKestro_FI_FechaCupomResumido;
  if (auto r = Entrada<&Kestro_FI_FechaCupomResumido>(l, FormaPagamento, Mensagem)) return *r;
  // The closing starts with a zero money discount, which the tests expect as the field
  // "1000000000000".
  int r = Kestro_FI_IniciaFechamentoCupom("D", "$", "0");
  if (!Aceito(r)) return Quadro(l).Saida(r);
  // The amount due follows the answer's first character.
  std::string devido = "0";
  const std::string_view a = RespostaAtual();
  // The amount due is taken only when all 12 characters after the first are digits. Otherwise "0"
  // makes the payment query the remaining amount itself.
  if (a.size() >= 13 && SoDigitos(std::string(a.substr(1, 12)).c_str()).size() == 12)
    devido = a.substr(1, 12);
  r = Kestro_FI_EfetuaFormaPagamentoDescricaoForma(FormaPagamento, devido.c_str(), "");
  if (Aceito(r)) r = Kestro_FI_TerminaFechamentoCupom(Mensagem);
  return Quadro(l).Saida(r);
}

KESTRO_EXPORT int Kestro_FI_IdentificaConsumidor(const char* Nome, const char* Endereco,
                                                 const char* Doc) {
  const LinhaExport& l = kKestro_FI_IdentificaConsumidor;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_IdentificaConsumidor>(l, Nome, Endereco, Doc)) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  // Three fields of 84 characters: longer than the shared buffer, a command of its own.
  return q.Saida(EnviaImpressao(
      Esc(0xC9) + Largura(Texto(Nome), 84) + Largura(Texto(Endereco), 84) + Largura(Texto(Doc), 84),
      true));
}

KESTRO_EXPORT int Kestro_FI_EstornoFormasPagamento(const char* FormaOrigem,
                                                   const char* FormaDestino, const char* Valor) {
  const LinhaExport& l = kKestro_FI_EstornoFormasPagamento;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_EstornoFormasPagamento>(l, FormaOrigem, FormaDestino, Valor))
    return *r;
  const std::string valor =
      NoCampo(Lido(l.nome, 2, FormaOrigem, FormaDestino, Valor).value_or(""), 12);
  if (auto r = q.PreparaPorta()) return *r;
  const int origem = IndiceForma(FormaOrigem);
  const int destino = IndiceForma(FormaDestino);
  // The check compares indices, not names, so "Cartao" and "CARTAO" give -1 with nothing sent.
  if (origem == destino) return q.Saida(-1);
  // The command holds the origin and destination characters, the COO as 6 digits and the
  // 12-character amount. COO 321 and "3,00" from Dinheiro to Cartao give "AB000321000000000300".
  const std::string cmd = Esc(0xF8) + static_cast<char>('@' + origem) +
                          static_cast<char>('@' + destino) + fi::Valor(LeEstado("COO"), 6, 0) +
                          valor;
  return q.Saida(EnviaImpressao(cmd, true));
}
