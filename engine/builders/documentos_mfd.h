// The handlers of the detail-tape builder, one per family of item codes. Each is entered
// with the item of its code in hand (Estado().CodigoAtual and Linha), takes the follow-up
// items of its document itself and returns to the builder's loop; an error it raises ends
// the build with the builder's message.
#pragma once
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "engine/database/item_reception.h"
#include "mfd/totalizadores_relatorio.h"

namespace MBancoMFD {

// What one build keeps between its handlers.
struct MontagemMFD {
  int32_t Resultado = 0;   // 0, 1 after a warning, 2 after an error
  bool Continua = true;    // cleared by the end item 999
  std::string CooAtual = "0";  // COO of the document in hand, shown in the error message
  // The withdrawal or supply whose snapshot of the totals stands (its six-digit COO), and
  // whether the cancellation just read went back to it, so its 390 does not undo it again.
  std::string CooCaixaSalvo;
  bool CaixaDesfeito = false;
  // A document's loop left on an item that is not its own: the loop dispatches it next.
  bool ItemPendente = false;
  // The decoder waits for the totals of the document in hand (a reduction, an X reading, a
  // withdrawal or supply) until they are handed back.
  bool ParesDevidos = false;
  // The next reduction's day lost a document: the totals counted from the others are not its.
  bool DiaIncompleto = false;
  std::string UltimoCupom;  // the last fiscal coupon's six-digit COO: a reversal's usual document
  // The last non-fiscal voucher's, withdrawal's or supply's six-digit COO: what a voucher's
  // cancellation cancels.
  std::string UltimoNaoFiscal;

  // Where the document in hand started (ItensTomados as it opened), and what it may change
  // here, for its withdrawal.
  uint64_t ItemAbertura = 0;
  // CooAtual stays the withdrawn document's: what follows it (a reversal, a cancellation) is
  // then not applied to the document before it.
  struct Inicio {
    std::string CooCaixaSalvo;
    bool CaixaDesfeito = false;
  } NoInicio;
  std::string CooProprio;  // the COO its first item states (empty: CooAtual names it)
  int16_t CodigoAbertura = 0;  // the code of its first item
  int16_t CodigoAnterior = 0;  // and that of the one before it
  void MarcaInicio(int16_t codigo, std::string coo) {
    ItemAbertura = ItensTomados();
    CodigoAnterior = CodigoAbertura;
    CodigoAbertura = codigo;
    CooProprio = std::move(coo);
    ParesDevidos = false;
    NoInicio = {CooCaixaSalvo, CaixaDesfeito};
  }
  void VoltaAoInicio() {
    CooCaixaSalvo = NoInicio.CooCaixaSalvo;
    CaixaDesfeito = NoInicio.CaixaDesfeito;
    ParesDevidos = false;
  }
};

// Start of day and printer identification.
void TrataInicioDia(MontagemMFD& m);          // 1, 998
void TrataDadoImpressora(MontagemMFD& m);     // 8, 9, 10, 15, 16, 18, 19, 54, 55
void TrataTabelaImpressora(MontagemMFD& m);   // 11, 12, 13, 14
void TrataFimDecodificacao(MontagemMFD& m);   // 999
// The build ended before item 999: the reading's first and last CRZ and dates taken from what
// was stored, as that item gives them.
void FimSemItemFinal();
// The first and last CRZ of the RZ rows stored ("000000" for none) and the first and last
// date (yyyymmdd) of the COO rows (empty for none).
std::array<std::string, 4> PeriodoGravado();
// The day's totals held in memory written back at the decode's end, when no document is in
// hand: a row refused for its values costs that row (its amounts left empty), named in a
// warning under `banco` ("Banco MFD ", "Banco Z "); other failures are thrown.
void GravaTotaisDoFim(const char* banco);
// Counting periods and the totals handed back to the decoder.
void TrataReducaoZ(MontagemMFD& m);           // 2
void TrataLeitura(MontagemMFD& m);            // 4, 6, 48
// Documents.
void TrataCupomFiscal(MontagemMFD& m);            // 26, with its inner loop
void TrataComprovanteNaoFiscal(MontagemMFD& m);   // 38, 308, with its inner loop
void TrataOutroDocumento(MontagemMFD& m);         // 27, 29, 31, 33, 37, 39, 41, 43, 45, 46, 57, 390
// The decoder withdrew a cancellation that named a COO the printer cannot have issued before
// it: the document in hand, when of the kind it cancels, goes as the one it most likely
// cancelled (kestro::kItemAlteradoRetirado).
void RetiraDocumentoAlterado(MontagemMFD& m);
// A record in hand found misread (a printer-data record naming another printer) right after a
// document a cancellation could follow: it may be that cancellation, so the document goes.
void RetiraCanceladoPorMalLido(MontagemMFD& m);

// The builder's dispatch of the item in hand. A document's inner loop that meets an item
// that is not its own (the decoder's end, fatal or unsupported-document item, or the next
// record after a document the decoder ended without a closing) leaves its document and
// leaves the item in hand for the loop to dispatch here.
void DespachaRegistro(MontagemMFD& m);
// The decoder's own items: its end, fatal and unsupported-document items, and its warning,
// which comes before its end item when the input was cut inside a document.
constexpr bool EFimDoDecoder(int16_t codigo) {
  return codigo == 888 || codigo == 997 || codigo == 999 || codigo == 889;
}

// The decoder's fatal item 888 (its text is the description) and its item 997 for a
// document it does not support: each ends the build through its error exit.
[[noreturn]] void ErroDoDecoder();
[[noreturn]] void DocumentoNaoSuportado();
// The decoder's warning 889 (its input was of an old layout, cut or damaged): its text shown,
// and the build goes on.
void AvisoDoDecoder();

// The COO of the document in hand as an error message shows it: its leading number,
// without fraction or leading zeros ("0" when it has none).
std::string CooDaMensagem(const std::string& coo);

// A builder's error exit: the report (the database's name, the COO of the document in
// hand, the error's description and the item code), the decoder ended, the database closed.
void SaidaDeErro(const char* banco, const std::string& coo, const std::exception& erro);
// A document the builder could not store (a misread record the database refuses): its rows
// and what it moved in the day's totals are taken back and the warning names its COO. The
// build then goes on with the next document (Segue); it ends with the documents before it
// (Encerra, the decoder ended) when the write that failed was of an earlier document, whose
// later documents went with it. Totals the decoder waits for are then the caller's to hand. Nenhuma for the decoder's own end (fatal,
// abort, unsupported document) or when its rows cannot be taken back: the run then ends on
// the error.
enum class Retirada { Nenhuma, Segue, Encerra };
// `proprio`: the COO the withdrawn document's first item states, named instead of `coo`.
// `reducao`: the document is the day's reduction, whose day file then cannot be made.
Retirada RetiraDocumento(const char* banco, const std::string& coo, const std::exception& erro, bool paresDevidos,
                         const std::string& proprio = {}, bool reducao = false);
// The totals a withdrawn document owed the decoder, neutral (its listing is not kept): a Z
// reduction's 120 empty pairs, an X reading's shortest lists.
std::vector<kestro::ParTotalizador> ParesRetirado(kestro::TipoRelatorio tipo);
// Whether an item is one the detail-tape builder's loop dispatches (a document's or a
// register's first item, the decoder's own items) by its code and its fields, rather than
// a line or follow-up item of a document.
bool IniciaNoLacoMFD(int16_t codigo, int16_t campos);

// For a code whose handler is not there: ends the build with an error naming the code,
// so no item the decoder handed is ever skipped in silence.
[[noreturn]] void RegistroNaoTratado();

}  // namespace MBancoMFD
