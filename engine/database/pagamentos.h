// How a document was paid and what of it was undone: the first-adjustment mark, cancelled
// subtotal adjustments, cancelled and reversed payments, and the cash withdrawal and supply
// stored as a voucher with one item. The running totals these events move are the callers'.
#pragma once
#include <string>

namespace MBancoMFD {

// marca true sets OrdemDA to "D" (kind "D" or "0") or "A" (kind "A" or "1") while it is
// blank and valor is not zero; false clears the matching letter. A COO without a coupon or
// voucher row changes nothing.
void GravaOrdemDA(bool marca, const std::string& tipo, const std::string& coo, const std::string& valor);
// A CancelamentoDescontoSubTotal row, and the document's TotalLiquido becomes novoSubtotal.
void GravaCancelamentoDescontoSubTotal(const std::string& tipo, const std::string& valorCancelado,
                                       const std::string& novoSubtotal, const std::string& coo);
// Every payment row of the COO's document in hand marked cancelled.
void CancelaFormasPagamento(const std::string& coo);
// The document's latest payment by `indiceEstornado` is cancelled and one by `indiceNovo` added;
// false (nothing changed) when the document has no payment by that means.
bool EstornaFormaPagamento(const std::string& indiceEstornado, const std::string& indiceNovo,
                           const std::string& valor, const std::string& coo);
// The voucher and its item both carry the COO as six digits; coo is rewritten so.
void GravaSangria(const std::string& valor, const std::string& gnf, std::string& coo);
void GravaSuprimento(const std::string& valor, const std::string& gnf, std::string& coo);

// The running total of a payment means (its position, the first row being 1) or of the
// change row 'TROCO' (made when missing), raised or lowered by valor; a total lowered
// below zero keeps its sign.
void MoveFormaPagamento(const std::string& indice, const std::string& valor, bool soma);
void MoveTroco(const std::string& valor, bool soma);

}  // namespace MBancoMFD
