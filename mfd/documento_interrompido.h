// The item a decoder hands when it ends a coupon without its closing (at a sub-code that
// opens no line of it). The builder leaves the coupon on it, so the record that follows is
// never read as one of the coupon's lines: an operator, store or version record carries one
// field under code 9, 10 or 15, as the coupon's lines of those codes do. Header-only: the
// decoders and the engine's builders share it; the builders' main loops pass it over.
#pragma once
#include <cstdint>

namespace kestro {

inline constexpr int32_t kItemDocumentoInterrompido = 996;

}  // namespace kestro
