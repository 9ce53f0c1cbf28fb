// A header's fixed block of digits read with bytes lost or added among them: what each place
// of the slip makes of the block. Shared by both decoders' headers.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>

namespace kestro::mfd {

// The block of n digits as the printer wrote it, were the slip of `desvio` bytes (more when
// positive, fewer when negative) at its byte p: read from the start before p and back from the
// end of the bytes read (lidos, n + desvio of them) after it. Bytes lost read as '?'.
inline std::string BlocoComSlip(std::string_view lidos, int n, int desvio, int p) {
  const int fim = static_cast<int>(lidos.size());
  std::string h(static_cast<size_t>(n), '?');
  for (int i = 0; i < n; ++i) {
    if (i < p && i < fim) h[static_cast<size_t>(i)] = lidos[static_cast<size_t>(i)];
    else if (i >= p + std::max(0, -desvio) && i + desvio >= 0 && i + desvio < fim)
      h[static_cast<size_t>(i)] = lidos[static_cast<size_t>(i + desvio)];
  }
  return h;
}

}  // namespace kestro::mfd
