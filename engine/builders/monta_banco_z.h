// The Z-report database builder: takes the items the decoder hands over for one Z report
// and fills BancoZ ("Z.mdb" in the folder "QM510\ReducaoZ\" of the run's base folder),
// ending on the decoder's end item, or on its fatal or unsupported-document item or the
// first error, which it reports once as "Banco Z ".
#pragma once
#include <cstdint>

namespace MBancoMFD {

// -1 when the report was stored up to its end item; 1 the same after the decoder's warning
// (its input cut or damaged: the report as far as it was whole), which has been shown; 0
// after an error, which has been shown, and the decoder thread has been ended. The database
// is closed either way.
int16_t MontaBancoZ();

}  // namespace MBancoMFD
