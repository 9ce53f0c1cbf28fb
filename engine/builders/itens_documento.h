// Taking the items of a document that spans several: its lines inside a coupon or voucher
// loop and the follow-up items of a line. An item that cannot be a line of the document in
// hand (by its code and the number of its fields) ends the document: the decoder has ended
// it without a closing (a coupon cut by sub-code 16, for instance, after which it hands
// 996), or it is the decoder's end, fatal or unsupported-document item (999, 888, 997)
// or its warning (889).
// The item then goes to the builder's own dispatch, so no wait is for an item that will
// not come and no document is read as the lines of another.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "engine/builders/documentos_mfd.h"
#include "engine/database/document_rows.h"
#include "engine/database/documento_coo.h"
#include "engine/database/item_reception.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

// Raised by a take that met an item outside the document; the document's handler leaves
// with it in hand.
struct ControleNoDocumento {};

// A line a document may hold: its code and how many fields its first item carries.
struct LinhaDocumento {
  int16_t Codigo;
  int16_t MinimoCampos, MaximoCampos;
};
// The lines of a fiscal coupon and of a non-fiscal voucher as the detail-tape decoder hands
// them (sub-codes the builder drops are lines too, unless their shape is another record's).
extern const std::span<const LinhaDocumento> kLinhasCupom;
extern const std::span<const LinhaDocumento> kLinhasComprovante;

// Takes the next line of a document; leaves the document on an item that is none of them.
void TomaLinha(std::span<const LinhaDocumento> linhas);
// Takes the next follow-up item of the line in hand; leaves the document only on the
// decoder's end, fatal, unsupported-document and warning items.
void TomaItem();
void TomaItem(Variaveis& estado);
// Takes the next follow-up item and splits n fields.
void TomaCampos(int16_t n);
void TomaCampos(Variaveis& estado, int16_t n);
// Runs a document's handler; an item met inside it that is not the document's stays in
// hand for the builder's loop to dispatch.
template <typename Montagem, typename F>
void DentroDoDocumento(Montagem& m, F&& trata) {
  try {
    trata();
  } catch (const ControleNoDocumento&) {
    m.ItemPendente = true;
  }
}

// The COO the item in hand states, when it is a document's first item of three fields or more
// (date and time, a counter, the COO, ...); empty otherwise (a coupon names its COO in a line).
std::string CooDaAbertura();

// Whether an item in the builder's loop starts what it builds (a document or a register),
// rather than finishing the one before (its closing time, the reading's COO range, a cut) or
// ending the decode.
bool AbreDocumento(int16_t codigo);

// After a document was withdrawn: its items left are passed over up to the next item that
// `inicia` takes for one the loop dispatches (a document, a register, the decoder's end),
// which is left in hand. The item in hand is passed over only when it is the one that opened
// the document (no item was taken since).
template <typename Montagem>
void PulaRestoDocumento(Montagem& m, bool (*inicia)(int16_t codigo, int16_t campos)) {
  auto& estado = Estado();
  if (ItensTomados() != m.ItemAbertura && inicia(estado.CodigoAtual, ContaCampos(estado))) {
    m.ItemPendente = true;
    return;
  }
  for (;;) {
    AguardaRegistro(estado.CodigoAtual, estado.Linha);
    if (inicia(estado.CodigoAtual, ContaCampos(estado))) {
      m.ItemPendente = true;
      return;
    }
  }
}

// A builder's loop: one item at a time, the messages let run before each, until the end
// item clears Continua; an item a document left in hand is dispatched before the next.
template <typename Montagem>
void LacoMontagem(Montagem& m, void (*despacha)(Montagem&)) {
  auto& estado = Estado();
  while (m.Continua) {
    ProcessaMensagens();
    if (m.ItemPendente) m.ItemPendente = false;
    else AguardaRegistro(estado.CodigoAtual, estado.Linha);
    if (AbreDocumento(estado.CodigoAtual)) {
      MarcaInicioDocumento();
      m.MarcaInicio(estado.CodigoAtual, CooDaAbertura());
    }
    despacha(m);
  }
}

std::string Apara(const std::string& texto);

// Sub-code 10 of a coupon or a voucher: the payment's means, amount and note (the item in
// hand and the next two), its CupomFormasPgm row tied to the document, and the
// payment-means total.
void GravaPagamentoDocumento(const DocumentoCOO& documento);
// A payment reversed from one means to another on the document's COO: the amount is
// given, the means reversed and the new means are the next two items.
bool GravaEstornoDocumento(const std::string& valor, const std::string& coo);  // false: not applied
// A document stored without what damage left out of it: the warning is shown and the build
// ends with the warning result.
void AvisoDeMontagem(std::string texto);
// The warning kept for the front end's report of the decode's damage (AvisoDeMontagem does).
void AnotaAvisoMontagem(const std::string& texto);

}  // namespace MBancoMFD
