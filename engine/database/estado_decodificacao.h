// What a decode keeps in the thread's module data from item to item: the truncation mark
// of the item at hand, the snapshots of the totals and what their restores and the last
// spread left, the coupon's amounts per rate. None of it may outlive its decode, since one
// thread runs many decodes (the window program), nor its document, for the truncation
// mark: a later reading's taxes or a later voucher's amounts would be cut by an earlier
// item's mark.
#pragma once
#include <cstdint>

namespace MBancoMFD {

// Clears that state, as a fresh thread has it: each decode calls it at its start.
void IniciaEstadoDecodificacao();
// The document whose items set the truncation mark has ended: amounts round again.
void EncerraTruncamento();

// While it lives, amounts are cut (corta) or rounded as one item's own mark says; the
// thread's earlier setting comes back after it.
class TruncamentoDoItem {
 public:
  explicit TruncamentoDoItem(bool corta);
  ~TruncamentoDoItem();
  TruncamentoDoItem(const TruncamentoDoItem&) = delete;
  TruncamentoDoItem& operator=(const TruncamentoDoItem&) = delete;

 private:
  int16_t anterior_;
};

}  // namespace MBancoMFD
