// The item a decoder hands after a Z reduction it read in step and withdrew (its day lost a
// record, or its COO was not the count): the printer closed the day there, so the builder
// starts the next day's totals from zero without storing the reduction. Header-only: the
// decoder and the engine's builder share it.
#pragma once
#include <cstdint>

namespace kestro {

inline constexpr int32_t kItemReducaoRetirada = 887;

}  // namespace kestro
