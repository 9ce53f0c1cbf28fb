// The lines of a fiscal coupon as the Z-report decoder hands them to its consumer: the
// sub-code of each line, the fields of its first item and how many items the line takes,
// all under the line's own code. Header-only, so the decoder and the engine's Z-report
// builder share one definition of the counts and a consumer never waits for an item the
// decoder does not send, nor reads the next line as the end of this one.
#pragma once
#include <cstdint>

namespace kestro {

struct LinhaCupomRZ {
  int16_t SubCodigo;
  int16_t Campos;  // fields of the line's first item
  int16_t Itens;   // items of the line, the first included
};

inline constexpr LinhaCupomRZ kLinhasCupomRZ[] = {
    {1, 4, 2},   // opening: date-time, flag, CCF, COO; then CPF, name, address
    {2, 2, 10},  // item sold: number and mark; code, unit, slot, rate, adjustment type, adjustment,
                 // unit price, quantity, net total
    {3, 2, 10},  // item sold on one line (the decoder hands it as 2)
    {4, 1, 4},   // item discount or surcharge: item, type, as given, amount
    {5, 1, 3},   // its cancellation: item, type, amount
    {6, 1, 2},   // item cancelled: item, value
    {7, 1, 3},   // item cancelled in part: item, quantity in thousandths, value
    {8, 2, 4},   // subtotal: subtotal and mark, type, as given, total after
    {9, 1, 3},   // subtotal adjustment cancelled: type, amount, new total
    {10, 1, 3},  // payment: means, amount, note
    {11, 1, 1},  // coupon cancelled: CCF
    {13, 1, 3},  // closing: change, gross total, promotional message
    {14, 1, 3},  // payment reversal: amount, means it leaves, means it goes to
    {15, 1, 3},  // closing with a stored message (the decoder hands it as 13)
};

// The line of a sub-code, or nullptr for a code that opens no line.
constexpr const LinhaCupomRZ* LinhaCupomRZDe(int32_t subCodigo) {
  for (const LinhaCupomRZ& l : kLinhasCupomRZ)
    if (l.SubCodigo == subCodigo) return &l;
  return nullptr;
}

}  // namespace kestro
