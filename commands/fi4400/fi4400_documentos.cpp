// FI4400 documents other than the coupon: linked non-fiscal vouchers, non-fiscal receipts
// (withdrawal and supply among them), management reports, the two pages of settings, and
// the fiscal-memory readings, printed or received into "LeituraMF.txt".
#include <cstdio>
#include <cstring>
#include <thread>

#include "commands/fi/fi_comum.h"
#include "commands/fi/fi_exports.h"
#include "commands/fi4400/fi4400_exports.h"
#include "commands/fi4400/fi4400_quadro.h"
#include "commands/pagamentos.h"
#include "link/config.h"
#include "link/formatters.h"
#include "link/limites_leitura.h"
#include "link/register_caches.h"
#include "link/serial_link.h"
#include "platform/whole_file.h"

using namespace kestro;
using namespace kestro::fi4400;

#include "commands/fi4400/fi4400_define.h"
#include "commands/fi4400/fi4400_documentos.inc"
#include "commands/fi4400/fi4400_fim.h"

namespace {

// Formats an index with at least two digits, zero-padded, so it matches the printer's
// two-character totaliser field: 9 gives "09" and 12 gives "12".
std::string DoisDigitos(int valor) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "%02d", valor);
  return texto;
}

}  // namespace

// Reads arguments by position through Lido, settles the coupon and the amount, and only then
// prepares the port. A missing value therefore returns before anything reaches the printer and
// leaves PodeCancelar untouched.
KESTRO_EXPORT int Kestro_FI4400_AbreComprovanteNaoFiscalVinculado(const char* FormaPagamento,
                                                                  const char* Valor,
                                                                  const char* NumeroCupom) {
  const LinhaExport& l = kKestro_FI4400_AbreComprovanteNaoFiscalVinculado;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada4400<&Kestro_FI4400_AbreComprovanteNaoFiscalVinculado>(l, FormaPagamento, Valor,
                                                                         NumeroCupom))
    return *r;
  // Empty or zero: the current coupon and the last payment's amount.
  const auto lido = [&](size_t i) {
    return Lido(l.nome, i, FormaPagamento, Valor, NumeroCupom).value_or("");
  };
  const std::string numero = lido(2);
  // Only an empty number or the literal "0" falls back to the COO state; "00" is taken as given.
  const std::string coo = numero.empty() || numero == "0" ? LeEstado("COO") : numero;
  const std::string valor = fi::ValorVinculado(lido(1));
  // Without the coupon or the amount there is nothing to link: a missing argument.
  if (coo.empty() || valor.empty()) {
    // The missing-argument answer is written straight into the status bytes and returned as -2
    // without passing through Saida.
    Status().ST1 = 0;
    Status().ST2 = 1;
    return -2;
  }
  if (auto r = q.PreparaPorta()) return *r;
  // Built as ESC 0xD5, the form's code, the coupon in six digits and the amount in twelve digits
  // with two decimals. For example, coupon "77" with amount "10,00" gives "000077" followed by
  // "000000001000".
  const std::string cmd = Esc(0xD5) + CodigoForma(IndiceForma(FormaPagamento)) + Zeros(coo, 6) +
                          fi4400::Valor(valor, 12, 2);
  const int r = Imprime(cmd, true);
  // Set whatever Imprime returned, once the command has been sent.
  GravaEstado("PodeCancelar", "0");
  return Saida(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_SegundaViaCNFVinculado() {
  const LinhaExport& l = kKestro_FI4400_SegundaViaCNFVinculado;
  if (auto r = Entrada4400<&Kestro_FI4400_SegundaViaCNFVinculado>(l)) return *r;
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  return Saida(l, Imprime(Esc(0xDA), true));
}

KESTRO_EXPORT int Kestro_FI4400_CancelamentoCNFV(const char* COO) {
  const LinhaExport& l = kKestro_FI4400_CancelamentoCNFV;
  if (auto r = Entrada4400<&Kestro_FI4400_CancelamentoCNFV>(l, COO)) return *r;
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  // The COO is brought to six characters by NoCampo, so "4711" goes out as "004711".
  return Saida(l, Imprime(Esc(0xD9, NoCampo(Lido(l.nome, 0, COO).value_or(""), 6)), true));
}

// Prints a receipt on a totaliser. Unless that totaliser is the withdrawal or supply one, it then
// records the amount and registers the payment, and the payment's result replaces the receipt's.
KESTRO_EXPORT int Kestro_FI4400_RecebimentoNaoFiscal(const char* IndiceTotalizador,
                                                     const char* ValorRecebimento,
                                                     const char* FormaPagamento) {
  const LinhaExport& l = kKestro_FI4400_RecebimentoNaoFiscal;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada4400<&Kestro_FI4400_RecebimentoNaoFiscal>(l, IndiceTotalizador,
                                                            ValorRecebimento, FormaPagamento))
    return *r;
  // One of the sixteen totalisers, and an amount the payment that follows takes too
  // (commands/argumentos.inc).
  const auto lido = [&](size_t i, size_t largura) {
    return NoCampo(
        Lido(l.nome, i, IndiceTotalizador, ValorRecebimento, FormaPagamento).value_or(""),
        largura);
  };
  // Built before the port is touched. Its layout is two characters of totaliser, thirteen zeros,
  // twelve of amount, then 0xFF. For example, "9" and "12,50" give "09", thirteen zeros,
  // "000000001250" and 0xFF.
  const std::string cmd = Esc(0xD4) + lido(0, 2) + std::string(13, '0') + lido(1, 12) + "\xFF";
  if (auto r = q.PreparaPorta()) return *r;
  // A nonzero result from opening the fiscal day ends the export with the last command's result,
  // before the receipt is sent.
  if (Kestro_Comunic_AbreDiaFiscal()) return ResultadoUltimoComando();
  // Prepared again because opening the day talks to the printer in between.
  if (auto r = q.PreparaPorta()) return *r;
  int r = Imprime(cmd, true);
  // The totaliser is read back from the answer rather than taken from the argument, so the
  // comparison below uses what the printer reports.
  if (const auto totalizador = Campo(0xD4, 12, 2)) {
    // Taken before the tables may be read, which replaces the answer.
    const std::string recebido = Campo(0xD4, 14, 12).value_or("0");
    fi::GaranteTabelas();
    const TabelasProgramadasECF& t = TabelasProgramadas();
    // Withdrawals and supplies are no sale: they register no payment.
    if (*totalizador != DoisDigitos(t.indiceSangria) &&
        *totalizador != DoisDigitos(t.indiceSuprimento)) {
      // The received field is stored as it came, twelve digits, before the payment forms are
      // zeroed and the new payment is applied.
      GravaEstado("ValorUltimoCupom", recebido);
      ZeraFormasPagamento();
      r = Kestro_FI4400_EfetuaFormaPagamento(FormaPagamento, ValorRecebimento);
    }
  }
  return Saida(l, r);
}

namespace {

// A withdrawal or supply: a non-fiscal receipt on its own totaliser; -25 when the printer
// has none.
int SangriaSuprimento(const LinhaExport& l, int TabelasProgramadasECF::*indice, const char* valor,
                      const char* forma) {
  // Selects the totaliser through a member pointer, so withdrawal and supply share this path. An
  // index of 0 returns -25 before any receipt is sent. The receipt then skips its payment step,
  // because its totaliser equals this index.
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  fi::GaranteTabelas();
  const int i = TabelasProgramadas().*indice;
  if (i == 0) return Saida(l, -25);
  return Saida(l, Kestro_FI4400_RecebimentoNaoFiscal(DoisDigitos(i).c_str(), valor, forma));
}

}  // namespace

KESTRO_EXPORT int Kestro_FI4400_Sangria(const char* Valor) {
  if (auto r = Entrada4400<&Kestro_FI4400_Sangria>(kKestro_FI4400_Sangria, Valor)) return *r;
  // A withdrawal passes a single blank as its payment form.
  return SangriaSuprimento(kKestro_FI4400_Sangria, &TabelasProgramadasECF::indiceSangria, Valor,
                           " ");
}

KESTRO_EXPORT int Kestro_FI4400_Suprimento(const char* Valor, const char* FormaPagamento) {
  if (auto r = Entrada4400<&Kestro_FI4400_Suprimento>(kKestro_FI4400_Suprimento, Valor, FormaPagamento))
    return *r;
  return SangriaSuprimento(kKestro_FI4400_Suprimento, &TabelasProgramadasECF::indiceSuprimento,
                           Valor, FormaPagamento);
}

KESTRO_EXPORT int Kestro_FI4400_AbreRelatorioGerencialEmLeituraX() {
  const LinhaExport& l = kKestro_FI4400_AbreRelatorioGerencialEmLeituraX;
  if (auto r = Entrada4400<&Kestro_FI4400_AbreRelatorioGerencialEmLeituraX>(l)) return *r;
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  // Starts at 1, so finding a report already open counts as success.
  int r = 1;
  // A report already open is not opened again; ST2 bit 0x01 tells so.
  if (Kestro_Comunic_VerificaEstadoDocumento(0)) {
    Status().ST2 |= 0x01;
  } else {
    r = Imprime(Esc(0xD6), true);
    // The pause lets the printer finish opening the report before the next command.
    std::this_thread::sleep_for(Temporizacao().pausaRelatorio);
  }
  return Saida(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_RelatorioGerencial(const char* Texto) {
  const LinhaExport& l = kKestro_FI4400_RelatorioGerencial;
  if (auto r = Entrada4400<&Kestro_FI4400_RelatorioGerencial>(l, Texto)) return *r;
  // The report is opened, or found open, first. A result of 0 skips the text and goes straight to
  // the common exit.
  const int r = Kestro_FI4400_AbreRelatorioGerencialEmLeituraX();
  if (r != 0) {
    // When the report was already open, ST2 bit 0x01 is set and ST1 bit 0x01 is cleared, so an
    // already-open report is not reported as a fault.
    if (Status().ST2 & 0x01) Status().ST1 &= static_cast<uint8_t>(~0x01);
    if (Texto != nullptr && Texto[0] != '\0') {
      if (auto p = Quadro(l).PreparaPorta()) return *p;
      // The line sender leaves through the common exit under this export's name.
      const int enviado = EnviaTextoRelatorio(Texto, l.nome);
      GravaEstado("PodeCancelar", "0");
      LogSaida(l);
      // Returns the line sender's own result, not Saida's. LogSaida above records the exit that
      // Saida would otherwise log.
      return enviado;
    }
  }
  GravaEstado("PodeCancelar", "0");
  return Saida(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_AbreRelatorioGerencial(const char* Relatorio) {
  const LinhaExport& l = kKestro_FI4400_AbreRelatorioGerencial;
  if (auto r = Entrada4400<&Kestro_FI4400_AbreRelatorioGerencial>(l, Relatorio)) return *r;
  // The index is padded on the left with '0' to two characters, so "3" is sent as "03".
  const std::string cmd = Esc(0xD2, Esquerda(Texto(Relatorio), 2, '0'));
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  return Saida(l, Imprime(cmd, true));
}

KESTRO_EXPORT int Kestro_FI4400_CriaRelatorioGerencial(const char* NomeRelatorio) {
  const LinhaExport& l = kKestro_FI4400_CriaRelatorioGerencial;
  if (auto r = Entrada4400<&Kestro_FI4400_CriaRelatorioGerencial>(l, NomeRelatorio)) return *r;
  const std::string nome = Texto(NomeRelatorio);
  // Names of 22 or more characters return -2 directly, before the port is prepared and without
  // Saida. Shorter names are brought to 21 characters by Direita.
  if (nome.size() >= 22) return -2;
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  return Saida(l, Imprime(Esc(0xE0) + ParaImpressora(Direita(nome, 21)), true));
}

// ---- the settings report --------------------------------------------------------------------

namespace {

constexpr size_t kColunas = 48;

// One 48-column line: the format's %s or %c takes the value, brought to the width that
// makes the line 48 characters (blanks on the left), so that a short value cannot end the
// page early.
std::string Linha(const char* formato, std::string valor = {}) {
  const std::string f = formato;
  const size_t p = f.find('%');
  if (p == std::string::npos) return f;
  // Counts the format's characters less the two of the placeholder. For example, a 40-character
  // format such as the printer-date line leaves 48 - 38 = 10 columns, exactly a date "01/02/2024".
  // Longer values are cut by substr; shorter ones are padded.
  const size_t largura = kColunas - (f.size() - 2);
  valor = Esquerda(valor.substr(0, largura), largura, ' ');
  return f.substr(0, p) + valor + f.substr(p + 2);
}

std::string SimNao(bool sim) { return sim ? "Sim" : "Não"; }

std::string PrimeiraPagina(std::string_view relogio, const std::string& serie) {
  // Takes two characters of the 19-byte clock answer from an offset: 6, 8 and 10 give the date
  // parts, and 12, 14 and 16 give the time parts. The year is printed with "20" in front.
  const auto r = [&](size_t de) { return std::string(relogio.substr(de, 2)); };
  const std::string_view cfg = CtESC229().Texto();
  std::string pagina;
  pagina += Linha("Data da impressora                    %s", r(6) + "/" + r(8) + "/20" + r(10));
  pagina += Linha("Hora da impressora                      %s", r(12) + ":" + r(14) + ":" + r(16));
  pagina += Linha("Versão do firmware                          %s", std::string(VersaoFirmwareECF()));
  pagina += Linha("Número de série                  %s", serie);
  pagina += Linha("Número da loja                              0000");
  pagina += Linha("Número do caixa                             0000");
  pagina += Linha("Símbolo da moeda                               R");
  // Positions 5 and 6 of the ESC229 text, when equal to '1', select the rounding mode and daylight
  // saving. The Z-reduction line tests bit 0x02 of status byte N[6].
  pagina += Linha("Modo de operação                  %s", cfg[5] == '1' ? "Arredondamento" : "Truncamento");
  pagina += Linha("Horário de verão                             %s", SimNao(cfg[6] == '1'));
  pagina += Linha("Já houve redução Z                           %s", SimNao(Status().N[6] & 0x02));
  return pagina;
}

std::string SegundaPagina() {
  const ConfiguracaoECF& c = Config();
  std::string pagina;
  pagina += Linha("Memória Fiscal                        Com espaço");
  pagina += Linha("Versão da DLL                                1.0");
  pagina += Linha("Log da DLL                          %s", Ligado(c.Log) ? "Habilitado" : "Desabilitado");
  // Prints four characters from position 27 of the ESC229 text as they stand.
  pagina += Linha("Lin. Imp. após pouco papel                  %s", std::string(CtESC229().Texto().substr(27, 4)));
  pagina += Linha("Tipo Impressora       fiscal+gaveta+autenticação");
  pagina += Linha("Grava Status                                 %s", SimNao(Ligado(c.Status)));
  pagina += Linha("Grava Retorno                                %s", SimNao(Ligado(c.Retorno)));
  pagina += Linha("Status Função                                %s", SimNao(Ligado(c.StatusFuncao)));
  pagina += Linha("Controle Porta                               %s", SimNao(Ligado(c.ControlePorta)));
  // Only the first character of ModoGaveta is shown.
  pagina += Linha("Modo gaveta                                    %c", std::string(1, c.ModoGaveta[0]));
  pagina += Linha("Modo Emulador                                %s", SimNao(Ligado(c.Emulador)));
  return pagina;
}

}  // namespace

KESTRO_EXPORT int Kestro_FI4400_ImprimeConfiguracoesImpressora() {
  const LinhaExport& l = kKestro_FI4400_ImprimeConfiguracoesImpressora;
  if (auto r = Entrada4400<&Kestro_FI4400_ImprimeConfiguracoesImpressora>(l)) return *r;
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  // The pages start with the printer's clock: without it nothing is printed.
  if (Consulta(Esc(0xE6), 19, 0xE6) == 1 && Respondeu(0xE6)) {
    // Copied at once, because later commands replace the answer buffer.
    const std::string relogio(Resposta().BufferResposta, 19);
    // Zero-filled so that Kestro_FI_NumeroSerie leaves a terminated string; it is then brought to
    // 15 characters.
    char serie[32] = {};
    Kestro_FI_NumeroSerie(serie);
    // Called before the pages are built, since both read the ESC229 text.
    Kestro_Comunic_Atualizou_ctESC229(0);
    // The second page and the close go out only when the first page returns 1. The export's result
    // is whatever the last command left.
    if (Kestro_FI_RelatorioGerencial(PrimeiraPagina(relogio, Esquerda(serie, 15, ' ')).c_str()) ==
        1) {
      Kestro_FI_RelatorioGerencial(SegundaPagina().c_str());
      Kestro_FI_FechaRelatorioGerencial();
    }
  }
  GravaEstado("PodeCancelar", "0");
  return Saida(l, ResultadoUltimoComando());
}

// ---- fiscal-memory readings ------------------------------------------------------------

namespace {

// A reading received through the serial line into "LeituraMF.txt", up to the 0xFF that
// ends it (kept). Each wait and the whole reading are bounded as the capture's are:
// silence or the deadline gives 0 with "999". The reading takes the file's name only once
// its end mark came: the earlier file stays until then, and a reading cut short leaves
// nothing. A file that cannot be made or written gives -8.
int LeituraSerial(const std::string& cmd) {
  platform::SweepBeside("LeituraMF.txt");  // what a reading killed here left
  platform::WholeFile arquivo;
  // The file is opened before the command is sent, so a file that cannot be made costs no reading.
  if (!arquivo.Open("LeituraMF.txt")) return -8;
  // The reading is taken from its first byte: a late byte of an earlier answer still on the
  // line would start it.
  EsvaziaLinha(true);
  // A failed write returns 0 without setting "999".
  if (Kestro_Comunic_EscreverSerial(cmd.data(), cmd.size()) != 1) return 0;
  const TemporizacaoSerial& t = Temporizacao();
  std::string bloco;
  size_t total = 0;
  bool gravado = true, fim = false;
  // The first byte gets the longer wait; each later byte gets pollsCapturaSeguinte polls. All
  // waits are cut by prazo, the deadline for the whole reading.
  int polls = t.pollsCapturaInicio;
  const PrazoLeitura prazo(LimiteTempo("SerialReadingTotalSeconds", t.limiteTempoCaptura));
  // Ends on a write failure, on the end mark, or once more than limiteCaptura bytes were read,
  // that is, after limiteCaptura + 1 bytes at most.
  while (gravado && !fim && total <= t.limiteCaptura) {
    uint8_t byte = 0;
    // A nonzero result from LerByte means silence or the deadline, and stops the loop without the
    // end mark.
    if (Kestro_Comunic_LerByte(&byte, 1, prazo.Polls(polls)) != 0) break;
    polls = t.pollsCapturaSeguinte;
    bloco += static_cast<char>(byte);
    ++total;
    fim = byte == 0xFF;
    // Bytes are written in blocks of up to 4096, and the block holding the end mark is written
    // with it. A cut reading may leave bytes unwritten, which does not matter since it is not
    // committed.
    if (fim || bloco.size() >= 4096) {
      gravado = arquivo.Write(bloco.data(), bloco.size());
      bloco.clear();
    }
  }
  // A write failure is checked first, so it gives -8 even when the reading was also cut.
  if (!gravado) {
    LogTexto("Erro ao gravar LeituraMF.txt");
    return -8;
  }
  if (!fim) {
    DefineErroExtendido("999");
    LogTexto("Leitura da memoria fiscal interrompida");
    return 0;
  }
  // Only here does the received file take the name, replacing the earlier reading.
  if (!arquivo.Commit()) {
    LogTexto("Erro ao gravar LeituraMF.txt");
    return -8;
  }
  return 1;
}

// Selects whether the two bounds are parsed as dates or as reduction counters.
enum class Intervalo { Data, Reducao };

// F is the export whose entry check and logging apply. The bounds are parsed first, then the three
// arguments are checked, and the command is ESC 0xFB, the type letter and the two six-digit
// fields. For example, "1" and "10" as counters give "000001000010".
template <auto F>
int LeituraMemoriaFiscal(const LinhaExport& l, Intervalo intervalo, const char* inicio,
                         const char* fim, const char* tipo) {
  if (auto r = Entrada4400<F>(l, inicio, fim, tipo)) return *r;
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  const bool porData = intervalo == Intervalo::Data;
  const auto campos = fi::IntervaloLeitura(l.nome, porData, inicio, fim,
                                           porData ? "Kestro_FI_LeituraMemoriaFiscalData"
                                                   : "Kestro_FI4400_LeituraMemoriaFiscalReducaoZ");
  if (!campos) return -2;
  if (auto r = ConfereArgumentos(l.nome, inicio, fim, tipo)) return *r;
  const std::string cmd = Esc(0xFB) + tipo + campos->first + campos->second;
  // A serial reading returns LeituraSerial's result directly, without Saida and without touching
  // PodeCancelar.
  if (tipo[0] == 'S' || tipo[0] == 's') return LeituraSerial(cmd);
  // The printed reading ignores Imprime's value; the export answers with the last command's
  // result.
  Imprime(cmd, true);
  GravaEstado("PodeCancelar", "0");
  return Saida(l, ResultadoUltimoComando());
}

}  // namespace

KESTRO_EXPORT int Kestro_FI4400_LeituraMemoriaFiscal(const char* DataInicial,
                                                     const char* DataFinal, const char* Tipo) {
  return LeituraMemoriaFiscal<&Kestro_FI4400_LeituraMemoriaFiscal>(
      kKestro_FI4400_LeituraMemoriaFiscal, Intervalo::Data, DataInicial, DataFinal, Tipo);
}

KESTRO_EXPORT int Kestro_FI4400_LeituraMemoriaFiscalReducaoZ(const char* ReducaoInicial,
                                                             const char* ReducaoFinal,
                                                             const char* Tipo) {
  return LeituraMemoriaFiscal<&Kestro_FI4400_LeituraMemoriaFiscalReducaoZ>(
      kKestro_FI4400_LeituraMemoriaFiscalReducaoZ, Intervalo::Reducao, ReducaoInicial,
      ReducaoFinal, Tipo);
}

namespace {

// The two-argument readings: the three-argument export with its kind of reading.
template <auto F, auto Leitura>
int LeituraComTipo(const LinhaExport& l, const char* inicio, const char* fim, const char* tipo) {
  if (auto r = Entrada4400<F>(l, inicio, fim)) return *r;
  return Leitura(inicio, fim, tipo);
}

}  // namespace

KESTRO_EXPORT int Kestro_FI4400_LeituraMemoriaFiscalData(const char* DataInicial,
                                                         const char* DataFinal) {
  return LeituraComTipo<&Kestro_FI4400_LeituraMemoriaFiscalData,
                        &Kestro_FI4400_LeituraMemoriaFiscal>(
      kKestro_FI4400_LeituraMemoriaFiscalData, DataInicial, DataFinal, "x");
}

KESTRO_EXPORT int Kestro_FI4400_LeituraMemoriaFiscalSerialData(const char* DataInicial,
                                                               const char* DataFinal) {
  return LeituraComTipo<&Kestro_FI4400_LeituraMemoriaFiscalSerialData,
                        &Kestro_FI4400_LeituraMemoriaFiscal>(
      kKestro_FI4400_LeituraMemoriaFiscalSerialData, DataInicial, DataFinal, "s");
}

KESTRO_EXPORT int Kestro_FI4400_LeituraMemoriaFiscalReducao(const char* ReducaoInicial,
                                                            const char* ReducaoFinal) {
  return LeituraComTipo<&Kestro_FI4400_LeituraMemoriaFiscalReducao,
                        &Kestro_FI4400_LeituraMemoriaFiscalReducaoZ>(
      kKestro_FI4400_LeituraMemoriaFiscalReducao, ReducaoInicial, ReducaoFinal, "x");
}

KESTRO_EXPORT int Kestro_FI4400_LeituraMemoriaFiscalSerialReducao(const char* ReducaoInicial,
                                                                  const char* ReducaoFinal) {
  return LeituraComTipo<&Kestro_FI4400_LeituraMemoriaFiscalSerialReducao,
                        &Kestro_FI4400_LeituraMemoriaFiscalReducaoZ>(
      kKestro_FI4400_LeituraMemoriaFiscalSerialReducao, ReducaoInicial, ReducaoFinal, "s");
}
