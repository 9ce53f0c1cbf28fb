// The fiscal coupon (code 26) with its inner loop over the coupon's items.
#include "engine/builders/documentos_mfd.h"

namespace MBancoMFD {

void TrataCupomFiscal(MontagemMFD&) { RegistroNaoTratado(); }

}  // namespace MBancoMFD
