// The totals handed back to the decoder after a Z reduction or a reading: the pairs built
// from BancoMFD in the decoder's order, checked against the one shared definition of what
// the decoder's report takes, and handed over one at a time.
#pragma once
#include <vector>

#include "mfd/totalizadores_relatorio.h"

namespace MBancoMFD {

// The 120 pairs of a Z reduction, every slot filled.
std::vector<kestro::ParTotalizador> TotalizadoresReducaoZ();
// The variable lists of a reading, each ended by its end pair.
std::vector<kestro::ParTotalizador> TotalizadoresLeitura();
// Hands the pairs over, each waiting until the decoder took it. A sequence the decoder's
// report would not take pair for pair is refused before the first pair, with an error,
// so neither side is left waiting for the other.
void DevolveTotalizadores(kestro::TipoRelatorio tipo, const std::vector<kestro::ParTotalizador>& pares);

}  // namespace MBancoMFD
