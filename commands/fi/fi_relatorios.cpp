// FI readings, management reports, linked vouchers, authentication and non-fiscal receipts.
#include <cstdio>
#include <cstring>
#include <thread>

#include "commands/fi/fi_comum.h"
#include "commands/fi/fi_exports.h"
#include "commands/model_commands.h"
#include "commands/pagamentos.h"
#include "link/char_maps.h"
#include "link/config.h"
#include "link/driver_log.h"
#include "link/formatters.h"
#include "link/register_caches.h"
#include "link/serial_link.h"

using namespace kestro;
using namespace kestro::fi;

#include "commands/linhas_define.h"
#include "commands/fi/fi_relatorios.inc"
#include "commands/linhas_fim.h"

namespace {


// The longest text the authentication takes: ESC 'Y', the text and LF in 80 bytes.
constexpr size_t kTextoAutenticacao = 76;

}  // namespace

// Each Entrada or PreparaPorta that yields a value ends the call with it; the reading is sent only
// after both pass and the model has an X-reading byte.
KESTRO_EXPORT int Kestro_FI_LeituraX() {
  const LinhaExport& l = kKestro_FI_LeituraX;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_LeituraX>(l)) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  // A model without an X reading says so, rather than passing on an earlier command's result.
  const uint8_t comando = ComandosDoModelo().leituraX;
  // The unavailable result is stored as the last result and returned without q.Saida.
  if (comando == 0) return ResultadoUltimoComando() = Indisponivel();
  const StatusECF& st = Status();
  // Before the reading that opens the day, the day's first COO is kept.
  if (Kestro_Comunic_LerStatus() && (st.N[3] & 0x08) &&
      ((ModeloQM4400() && !(st.N[4] & 0x04)) || (ModeloQM190() && !(st.N[6] & 0x02)))) {
    char inicial[8] = {}, final[8] = {};
    // Only a successful COO query with a non-empty first value overwrites CooInicial.
    if (Kestro_FI_COO(inicial, final) == 1 && inicial[0] != '\0')
      GravaEstado("CooInicial", inicial);
  }
  // The port is checked again right before the reading is sent, after the status and COO traffic.
  if (auto r = q.PreparaPorta()) return *r;
  // The send's return value is not kept: the exit value is the stored last result, and
  // PodeCancelar is cleared in either case.
  EnviaImpressao(Esc(comando), true);
  GravaEstado("PodeCancelar", "0");
  return q.Saida(ResultadoUltimoComando());
}

namespace {

// Tells LeituraMemoriaFiscal whether its two arguments are dates or reduction counters.
enum class Intervalo { Data, Reducao };

// A fiscal-memory reading by dates (ddmmyy or ddmmyyyy) or by reduction counters, printed
// or streamed into RETORNO.TXT.
template <auto F>
int LeituraMemoriaFiscal(const LinhaExport& l, Intervalo tipo, bool serial, const char* inicio,
                         const char* fim) {
  // F is the export itself, so Entrada handles the call under that export.
  if (auto r = Entrada<F>(l, inicio, fim)) return *r;
  const QuadroExport q = Quadro(l);
  const bool porData = tipo == Intervalo::Data;
  // Both ends come back as six digits each, e.g. "01/02/2024" as "010224" and "12" as "000012"; an
  // impossible day, a start after the end or a malformed counter gives nothing.
  const auto intervalo =
      IntervaloLeitura(l.nome, porData, inicio, fim,
                       porData ? "Kestro_FI_LeituraMemoriaFiscalData"
                               : "Kestro_FI_LeituraMemoriaFiscalReducao");
  // An invalid range returns -2 before the port is touched, so nothing is sent and PodeCancelar
  // keeps its value.
  if (!intervalo) return -2;
  const std::string campos = intervalo->first + intervalo->second;
  if (auto r = q.PreparaPorta()) return *r;
  // ESC, the model's reading byte, 'S' for serial or 'X' for printed, then start and end: on
  // QM190, 01/02/2024 to 28/02/2024 gives ESC D1 "X010224280224".
  const std::string cmd = Esc(ComandosDoModelo().memoriaFiscal) + (serial ? "S" : "X") + campos;
  if (serial) {
    // The serial reading's result is both stored as the last result and returned; this path leaves
    // PodeCancelar unchanged.
    const int r = Kestro_Comunic_CapturaRespostaCmdECF(
        reinterpret_cast<const uint8_t*>(cmd.data()), cmd.size());
    ResultadoUltimoComando() = r;
    return q.Saida(r);
  }
  EnviaImpressao(cmd, true);
  GravaEstado("PodeCancelar", "0");
  return q.Saida(ResultadoUltimoComando());
}

}  // namespace

// The four exports differ only in range kind and destination; each passes itself as the template
// argument.
KESTRO_EXPORT int Kestro_FI_LeituraMemoriaFiscalData(const char* DataInicial,
                                                     const char* DataFinal) {
  return LeituraMemoriaFiscal<&Kestro_FI_LeituraMemoriaFiscalData>(
      kKestro_FI_LeituraMemoriaFiscalData, Intervalo::Data, false, DataInicial, DataFinal);
}

KESTRO_EXPORT int Kestro_FI_LeituraMemoriaFiscalReducao(const char* ReducaoInicial,
                                                        const char* ReducaoFinal) {
  return LeituraMemoriaFiscal<&Kestro_FI_LeituraMemoriaFiscalReducao>(
      kKestro_FI_LeituraMemoriaFiscalReducao, Intervalo::Reducao, false, ReducaoInicial,
      ReducaoFinal);
}

KESTRO_EXPORT int Kestro_FI_LeituraMemoriaFiscalSerialData(const char* DataInicial,
                                                           const char* DataFinal) {
  return LeituraMemoriaFiscal<&Kestro_FI_LeituraMemoriaFiscalSerialData>(
      kKestro_FI_LeituraMemoriaFiscalSerialData, Intervalo::Data, true, DataInicial, DataFinal);
}

KESTRO_EXPORT int Kestro_FI_LeituraMemoriaFiscalSerialReducao(const char* ReducaoInicial,
                                                              const char* ReducaoFinal) {
  return LeituraMemoriaFiscal<&Kestro_FI_LeituraMemoriaFiscalSerialReducao>(
      kKestro_FI_LeituraMemoriaFiscalSerialReducao, Intervalo::Reducao, true, ReducaoInicial,
      ReducaoFinal);
}

namespace {

// Opens the management report unless the printer shows one open; the last result.
int AbreRelatorio(const QuadroExport& q, uint8_t comando) {
  // The report-start flag is set before the port check, so it stays set even when the call ends
  // there.
  InicioRelatorio() = true;
  if (auto r = q.PreparaPorta()) return *r;
  // Preset to 1, so when the status already shows a report open nothing is sent and the call still
  // succeeds; a failed status read gives 0.
  ResultadoUltimoComando() = 1;
  if (!Kestro_Comunic_LerStatus()) {
    ResultadoUltimoComando() = 0;
  } else if (!(Status().N[4] & 0x08)) {
    EnviaImpressao(Esc(comando), true);
    // After the open command the call waits for the configured report pause before any text
    // follows.
    std::this_thread::sleep_for(Temporizacao().pausaRelatorio);
  }
  // PodeCancelar is cleared on every path past the port check, including a failed status read.
  GravaEstado("PodeCancelar", "0");
  return ResultadoUltimoComando();
}

}  // namespace

KESTRO_EXPORT int Kestro_FI_RelatorioGerencial(const char* Texto) {
  const LinhaExport& l = kKestro_FI_RelatorioGerencial;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_RelatorioGerencial>(l, Texto)) return *r;
  // This export opens with the model's byte; AbreRelatorioGerencial always uses 0xD3.
  const int r = AbreRelatorio(q, ComandosDoModelo().abreRelatorio);
  // A negative result from the port check is returned as is, without q.Saida.
  if (r < 0) return r;
  // Text is sent only when the open gave 1; EnviaTextoRelatorio's result then is the call's
  // result, under the export's exit name. A null or empty text ends with the open's result.
  if (r == 1 && Texto != nullptr && Texto[0] != '\0')
    return EnviaTextoRelatorio(Texto, l.NomeSaida());
  return q.Saida(r);
}

KESTRO_EXPORT int Kestro_FI_AbreRelatorioGerencial() {
  const LinhaExport& l = kKestro_FI_AbreRelatorioGerencial;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_AbreRelatorioGerencial>(l)) return *r;
  const int r = AbreRelatorio(q, 0xD3);
  return r < 0 ? r : q.Saida(r);
}

namespace {

// Shared by the two text exports, whose own Entrada runs first.
int TextoNaoFiscal(const LinhaExport& l, const char* texto) {
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  return EnviaTextoRelatorio(texto, l.NomeSaida());
}

}  // namespace

KESTRO_EXPORT int Kestro_FI_UsaComprovanteNaoFiscalVinculado(const char* Texto) {
  const LinhaExport& l = kKestro_FI_UsaComprovanteNaoFiscalVinculado;
  if (auto r = Entrada<&Kestro_FI_UsaComprovanteNaoFiscalVinculado>(l, Texto)) return *r;
  const int r = TextoNaoFiscal(l, Texto);
  // Only this export logs its exit itself when the log is on; EnviarTextoCNF returns without it.
  if (LogLigado())
    Kestro_Util_LogStatus((std::string("Saída da Funcao ") + l.NomeSaida()).c_str());
  return r;
}

KESTRO_EXPORT int Kestro_FI_EnviarTextoCNF(const char* Texto) {
  const LinhaExport& l = kKestro_FI_EnviarTextoCNF;
  if (auto r = Entrada<&Kestro_FI_EnviarTextoCNF>(l, Texto)) return *r;
  return TextoNaoFiscal(l, Texto);
}

KESTRO_EXPORT int Kestro_FI_AutenticacaoStr(const char* cTexto) {
  const LinhaExport& l = kKestro_FI_AutenticacaoStr;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_AutenticacaoStr>(l, cTexto)) return *r;
  // Length is checked before the port: 76 characters pass, 77 return -2 and nothing goes out.
  if (std::strlen(cTexto) > kTextoAutenticacao) {
    LogTexto("Texto de autenticacao maior que 76 caracteres");
    return -2;
  }
  if (auto r = q.PreparaPorta()) return *r;
  // The long-command state is 1 only while the authentication is being sent.
  EstadoComandoLongo() = 1;
  EnviaImpressao(Esc('Y') + cTexto + "\n", false);
  EstadoComandoLongo() = 0;
  return q.Saida(ResultadoUltimoComando());
}

KESTRO_EXPORT int Kestro_FI_RecebimentoNaoFiscal(const char* IndiceTotalizador,
                                                 const char* ValorRecebimento,
                                                 const char* FormaPagamento) {
  const LinhaExport& l = kKestro_FI_RecebimentoNaoFiscal;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_RecebimentoNaoFiscal>(l, IndiceTotalizador, ValorRecebimento,
                                                        FormaPagamento))
    return *r;
  // The totaliser's letter follows 'A' (1 to 16); the amount is also the payment that
  // follows, whose row is the same.
  const auto lido = [&](size_t i) {
    // Lido gives the argument at position i if present; a missing one reads as "0".
    return Lido(l.nome, i, IndiceTotalizador, ValorRecebimento, FormaPagamento).value_or("0");
  };
  // stoi reads the index text, so "01" and "1" both give 1.
  const int indice = std::stoi(lido(0));
  // The amount is padded into 12 digits: "50,00" becomes "000000005000".
  const std::string valor = NoCampo(lido(1), 12);
  if (auto r = q.PreparaPorta()) return *r;
  // A non-zero answer from opening the fiscal day ends the call with 0, nothing sent.
  if (Kestro_Comunic_AbreDiaFiscal()) return 0;
  if (auto r = q.PreparaPorta()) return *r;
  ResultadoUltimoComando() = 1;
  // Index 1 and 50,00 give ESC D9, 'A', '0', twelve zeros, "000000005000" and FF.
  const std::string cmd = Esc(0xD9) + static_cast<char>('@' + indice) + "0" +
                          std::string(12, '0') + valor + "\xFF";
  int r = EnviaImpressao(cmd, true);
  const StatusECF& st = Status();
  // The follow-up query runs only when the send returned 1 and the status shows none of ST1 bits
  // 0x80, 0x20, 0x10, no ST2 bits and no error; a reply of at least 21 characters gives the coupon
  // value at offsets 9 to 20.
  if (r == 1 && !(st.ST1 & (0x80 | 0x20 | 0x10)) && st.ST2 == 0 && st.erro == 0 &&
      EnviaConsulta(Esc(0xEF), 61) == 1) {
    const std::string_view a = RespostaAtual();
    if (a.size() >= 21) {
      GravaEstado("ValorUltimoCupom", a.substr(9, 12));
      // A receipt still waiting for its payment.
      if (a[7] == '5') {
        ZeraFormasPagamento();
        // The payment's result replaces r, so the export reports the payment as well as the
        // receipt.
        r = Kestro_FI_EfetuaFormaPagamento(FormaPagamento, ValorRecebimento);
      }
    }
    // The last result is overwritten only when the follow-up query ran.
    ResultadoUltimoComando() = r;
  }
  return q.Saida(r);
}

KESTRO_EXPORT int Kestro_FI_AberturaDoDia(const char* Valor, const char* FormaPagamento) {
  const LinhaExport& l = kKestro_FI_AberturaDoDia;
  if (auto r = Entrada<&Kestro_FI_AberturaDoDia>(l, Valor, FormaPagamento)) return *r;
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  // Suprimento runs its own Entrada and port check again.
  return Kestro_FI_Suprimento(Valor, FormaPagamento);
}

namespace {

}  // namespace

KESTRO_EXPORT int Kestro_FI_ReducaoZ2(const char* cData, const char* cHora) {
  const LinhaExport& l = kKestro_FI_ReducaoZ2;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_ReducaoZ2>(l, cData, cHora)) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  // cData and cHora reach only Entrada; the Z parameters are saved before the date read and the
  // reduction.
  Kestro_Comunic_SalvaParametrosZ();
  // The reduction carries the printer's own date and time.
  const auto dataHora = LeDataHora();
  if (auto r = q.PreparaPorta()) return *r;
  const uint8_t comando = ComandosDoModelo().reducaoZ;
  // A model without a reduction byte, or a failed date read, ends with the stored last result and
  // sends nothing.
  if (comando == 0) return q.Saida(ResultadoUltimoComando());
  if (!dataHora) return q.Saida(ResultadoUltimoComando());
  // The printer's date and time follow the command byte, e.g. "010224" and "103000".
  const int r = EnviaImpressao(Esc(comando) + dataHora->first + dataHora->second, true);
  // The reduction counts as done only when the send returns 1 and the reply holds one of three
  // markers; only then are the default totalisers recreated and PodeCancelar and ValorRecebido
  // cleared.
  if (r == 1 && (RespostaContem(":Z") || RespostaContem(":P00") || RespostaContem(":\xFC" "00"))) {
    // The status is saved before the totaliser setup and put back after it, so callers see the
    // status from before that setup.
    Kestro_Comunic_GuardaStatus();
    Kestro_Comunic_CriaTotalizadoresPadrao();
    Kestro_Comunic_RestauraStatus();
    GravaEstado("PodeCancelar", "0");
    GravaEstado("ValorRecebido", "0");
  }
  return q.Saida(r);
}

namespace {

// The index 1 to 16 of the linked-voucher totaliser named as the payment form, 0 when the
// form allows none or none is programmed.
int IndiceVinculado(int forma) {
  // The permission check comes first, so the names table is only indexed at forma − 1 for forms it
  // accepts.
  if (!FormaPermiteVinculado(forma)) return 0;
  const TabelasProgramadasECF& t = TabelasProgramadas();
  const char* nome = t.nomesFormasPagamento[forma - 1].data();
  for (int i = 0; i < kEntradasTabela; ++i) {
    // Each totaliser name takes 21 bytes and is converted like the form name before its first 17
    // bytes are compared; the first match wins, so Cartao finding totaliser 1 gives letter 'A'.
    std::string vinculado(t.vinculados[i].data(), 21);
    Kestro_Util_ConverteNome(vinculado.data(), vinculado.size(), 1);
    if (std::memcmp(vinculado.data(), nome, 17) == 0) return i + 1;
  }
  return 0;
}

}  // namespace

KESTRO_EXPORT int Kestro_FI_AbreComprovanteNaoFiscalVinculado(const char* FormaPagamento,
                                                              const char* Valor,
                                                              const char* NumeroCupom) {
  const LinhaExport& l = kKestro_FI_AbreComprovanteNaoFiscalVinculado;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_AbreComprovanteNaoFiscalVinculado>(l, FormaPagamento, Valor,
                                                                     NumeroCupom))
    return *r;
  // Empty or zero: the current coupon and the last payment's amount.
  const auto lido = [&](size_t i) {
    return Lido(l.nome, i, FormaPagamento, Valor, NumeroCupom).value_or("");
  };
  const std::string numero = lido(2);
  // An empty or "0" coupon takes the digits of the saved COO; a COO of 123 is sent as "000123".
  std::string coo = numero.empty() || numero == "0" ? SoDigitos(LeEstado("COO").c_str()) : numero;
  const std::string valor = ValorVinculado(lido(1));
  // Without the coupon or the amount there is nothing to link: a missing argument.
  if (coo.empty() || valor.empty()) {
    // The status is set to ST1 0 and ST2 1 so status queries report the missing argument; nothing
    // has been sent.
    Status().ST1 = 0;
    Status().ST2 = 1;
    return -2;
  }
  if (auto r = q.PreparaPorta()) return *r;
  const int indice = IndiceForma(FormaPagamento);
  std::string nome = Texto(FormaPagamento);
  // The name is converted before comparing with "SANGRIA", so "Sangria" also matches.
  Kestro_Util_ConverteNome(nome.data(), nome.size(), 1);
  const uint8_t abre = ModeloQM190() ? 0xDB : 0x83;
  std::string cmd = Esc(abre);
  if (nome == "SANGRIA") {
    // A withdrawal sends its totaliser letter and '0' in place of a form letter.
    cmd += static_cast<char>('@' + TabelasProgramadas().indiceSangria);
    cmd += '0';
  } else {
    // A form without a linked totaliser gives '@' as the first letter.
    cmd += static_cast<char>('@' + IndiceVinculado(indice));
    cmd += static_cast<char>('@' + indice);
  }
  // E.g. "AB000123000000000550": totaliser A, form B, COO 000123, 5,50 in 12 digits; "1.234,5" is
  // sent as 000000123450.
  cmd += Kestro_Util_ZerosEsquerda(coo.data(), 6) + fi::Valor(valor, 12, 2);
  const int r = EnviaImpressao(cmd, true);
  GravaEstado("PodeCancelar", "0");
  return q.Saida(r);
}

namespace {

// A withdrawal or supply: a non-fiscal receipt on its totaliser; -25 when the printer has
// none, nothing sent.
int SangriaSuprimento(int indice, const char* valor, const char* forma) {
  if (indice == 0) return -25;
  char texto[4];
  // Two digits: index 1 becomes "01", read back by stoi in the receipt export.
  std::snprintf(texto, sizeof texto, "%02d", indice);
  return Kestro_FI_RecebimentoNaoFiscal(texto, valor, forma);
}

}  // namespace

// A withdrawal is taken from the cash: its receipt is paid with no form named, which is the
// "Dinheiro" form.
KESTRO_EXPORT int Kestro_FI_Sangria(const char* Valor) {
  if (auto r = Entrada<&Kestro_FI_Sangria>(kKestro_FI_Sangria, Valor)) return *r;
  // GaranteTabelas runs before the programmed indices are read.
  GaranteTabelas();
  return SangriaSuprimento(TabelasProgramadas().indiceSangria, Valor, "");
}

KESTRO_EXPORT int Kestro_FI_Suprimento(const char* Valor, const char* FormaPagamento) {
  if (auto r = Entrada<&Kestro_FI_Suprimento>(kKestro_FI_Suprimento, Valor, FormaPagamento))
    return *r;
  GaranteTabelas();
  return SangriaSuprimento(TabelasProgramadas().indiceSuprimento, Valor, FormaPagamento);
}

namespace {

std::string SimNao(bool sim) { return sim ? "Sim" : "Não"; }

}  // namespace

KESTRO_EXPORT int Kestro_FI_ImprimeConfiguracoesImpressora() {
  const LinhaExport& l = kKestro_FI_ImprimeConfiguracoesImpressora;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_ImprimeConfiguracoesImpressora>(l)) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  // The date query needs at least 14 characters; when the send reported 1 but the reply is short,
  // the call returns 0 instead.
  if (EnviaConsulta(Esc(0xE6), 15) != 1 || RespostaAtual().size() < 14)
    return q.Saida(ResultadoUltimoComando() == 1 ? 0 : ResultadoUltimoComando());
  const std::string_view dh = RespostaAtual();
  // Two-digit pairs from offset 2: day, month, year, hour, minute, second; the year prints as "20"
  // plus its two digits.
  const std::string dia(dh.substr(2, 2)), mes(dh.substr(4, 2)), ano(dh.substr(6, 2)),
      hora(dh.substr(8, 2)), minuto(dh.substr(10, 2)), segundo(dh.substr(12, 2));
  // Fifteen spaces unless the serial query answers; then its 8 characters follow 7 spaces, e.g. "
  // 00012345".
  std::string serie(15, ' ');
  if (EnviaConsulta(Esc(0xEC), 25) == 1 && RespostaAtual().size() >= 10)
    serie = std::string(7, ' ') + std::string(RespostaAtual().substr(2, 8));
  // The configuration text is refreshed before positions 5, 6 and 27 to 30 are read.
  Kestro_Comunic_Atualizou_ctESC229(0);
  const std::string_view cfg229 = CtESC229().Texto();

  // Label padding keeps every line at 48 characters.
  const std::string pagina1 =
      "Data da impressora                    " + dia + "/" + mes + "/20" + ano + "\r\n" +
      "Hora da impressora                      " + hora + ":" + minuto + ":" + segundo + "\r\n" +
      "Versão do firmware                          " + std::string(VersaoFirmwareECF()) + "\r\n" +
      "Número de série                  " + serie + "\r\n" +
      "Número da loja                              0000\r\n"
      "Número do caixa                             0000\r\n"
      "Símbolo da moeda                               R\r\n"
      "Modo de operação                  " +
      (cfg229[5] == '1' ? "Arredondamento" : "   Truncamento") + "\r\n" +
      "Horário de verão                             " + SimNao(cfg229[6] == '1') + "\r\n" +
      "Já houve redução Z                           " + SimNao(Status().N[6] & 0x02);
  // The first page opens the report; the second is printed only if the first returned 1, finds the
  // report already open so no second open byte goes out, and then the report is closed, its result
  // unused.
  int r = Kestro_FI_RelatorioGerencial(pagina1.c_str());
  if (r == 1) {
    const auto sim = [](const char* valor) { return SimNao(Ligado(valor)); };
    const ConfiguracaoECF& c = Config();
    const std::string pagina2 =
        "Memória Fiscal                        Com espaço\r\n"
        "Versão da DLL                                1.0\r\n"
        "Log da DLL                          " +
        std::string(Ligado(c.Log) ? "  Habilitado" : "Desabilitado") + "\r\n" +
        "Lin. Imp. após pouco papel                  " + std::string(cfg229.substr(27, 4)) +
        "\r\n" + "Tipo Impressora       fiscal+gaveta+autenticação\r\n" +
        "Grava Status                                 " + sim(c.Status) + "\r\n" +
        "Grava Retorno                                " + sim(c.Retorno) + "\r\n" +
        "Status Função                                " + sim(c.StatusFuncao) + "\r\n" +
        "Controle Porta                               " + sim(c.ControlePorta) + "\r\n" +
        "Modo gaveta                                    " + std::string(1, c.ModoGaveta[0]) +
        "\r\n" + "Modo Emulador                                " + sim(c.Emulador);
    r = Kestro_FI_RelatorioGerencial(pagina2.c_str());
    Kestro_FI_FechaRelatorioGerencial();
  }
  GravaEstado("PodeCancelar", "0");
  // The result is the second page's, or the first page's when it failed.
  return q.Saida(r);
}
