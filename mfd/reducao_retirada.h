// The item a decoder hands after a Z reduction it read in step and withdrew (its day lost a
// record, or its COO was not the count): the printer closed the day there, so the builder
// starts the next day's totals from zero without storing the reduction. Header-only: the
// decoder and the engine's builder share it.
#pragma once
#include <cstdint>

namespace kestro {

inline constexpr int32_t kItemReducaoRetirada = 887;
// Handed before a reduction kept whose day lost a document withdrawn for a value it held: the
// reduction is the printer's, but the day's totals counted from the documents lack that one,
// so the builder stores none of them for it.
inline constexpr int32_t kItemDiaIncompleto = 886;

}  // namespace kestro
