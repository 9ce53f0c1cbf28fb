// The detail-tape database builder: takes every item the decoder hands over, stores it in
// BancoMFD through the handler of its code, and ends on the decoder's end item, on its fatal
// items or at the first error, which it reports once.
#pragma once
#include <cstdint>

namespace MBancoMFD {

// 0: the whole tape was stored; 1: stored, after at least one warning; 2: stopped at an
// error, which has been shown, and the decoder thread has been ended.
int32_t MontaBancoMFD();

}  // namespace MBancoMFD
