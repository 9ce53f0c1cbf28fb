// The two resets of the day's totals: at the start of a day (the printer's lists emptied,
// every total zeroed) and at a Z reduction (its non-fiscal totalizers and payment means
// copied into E17 and E18 for its CRZ, then every total zeroed, every row kept).
#pragma once
#include <string>

namespace MBancoMFD {

void ZeraTotaisDia();
void ZeraAcumuladores();
// Every row of the source is copied, in table order, with Indice 1, 2, ...
void GravaE17(const std::string& crz);
void GravaE18(const std::string& crz);

}  // namespace MBancoMFD
