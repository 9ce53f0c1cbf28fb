// The non-fiscal voucher (codes 38 and 308) with its inner loop over the voucher's items.
#include "engine/builders/documentos_mfd.h"

namespace MBancoMFD {

void TrataComprovanteNaoFiscal(MontagemMFD&) { RegistroNaoTratado(); }

}  // namespace MBancoMFD
