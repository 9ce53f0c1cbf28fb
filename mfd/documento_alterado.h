// The item a decoder hands after a record it withdrew for naming, as the document it cancels,
// a COO the printer cannot have issued before it: the builder withdraws the document in hand
// when it is of the kind that record cancels (the one it most likely cancelled) rather than
// keep it written as not cancelled. Its only field is the record's type. Header-only: the
// decoder and the engine's builder share it.
#pragma once
#include <cstdint>

namespace kestro {

inline constexpr int32_t kItemAlteradoRetirado = 885;
// Its type field for a document let go whose last texts the next record showed slipped: the
// item names its COO, and "Z" when its day's reduction was read since.
inline constexpr const char* kAlteradoPorTextos = "T";
// ... and for a supply or withdrawal whose amount its day's non-fiscal total shows misread: the
// item names its COO and type, its day's reduction not handed yet.
inline constexpr const char* kAlteradoPorNaoFiscal = "N";
// ... and for a fiscal coupon with an item in a totalizer its day's reduction holds nothing in:
// the same fields, the type 26.
inline constexpr const char* kAlteradoPorParcial = "P";
// ... and for the day's last fiscal coupon when records lost after it may have held a payment
// reversal of it (none read): the item names its COO, and "Z" when its day's reduction was read
// since.
inline constexpr const char* kAlteradoPorEstornoPerdido = "E";

}  // namespace kestro
