// Taking the items of a document that spans several: its lines inside a coupon or voucher
// loop and the follow-up items of a line. The decoder's end, fatal and unsupported-document
// items (999, 888, 997) may come in the middle of a document; they leave the document and go
// to the builder's dispatch, so an abort takes effect and no wait is for an item that will
// not come.
#pragma once
#include <cstdint>
#include <string>

#include "engine/builders/documentos_mfd.h"

namespace MBancoMFD {

// Raised by a take that met a control item; the document's handler leaves with it in hand.
struct ControleNoDocumento {};

// Takes the next item (the document's next line or a follow-up of the line in hand).
void TomaItem();
// Takes the next item and splits n fields.
void TomaCampos(int16_t n);
// Runs a document's handler; a control item met inside it is handed to the dispatch.
template <typename F>
void DentroDoDocumento(MontagemMFD& m, F&& trata) {
  try {
    trata();
  } catch (const ControleNoDocumento&) {
    DespachaRegistro(m);
  }
}

std::string Apara(const std::string& texto);

// Sub-code 10 of a coupon or a voucher: the payment's means, amount and note (the item in
// hand and the next two), its CupomFormasPgm row under the document's COO, and the
// payment-means total.
void GravaPagamentoDocumento(const std::string& coo);
// A payment reversed from one means to another on the document's COO: the amount is
// given, the means reversed and the new means are the next two items.
void GravaEstornoDocumento(const std::string& valor, const std::string& coo);

}  // namespace MBancoMFD
