// The other documents of the tape: those stored as a COO row only (27, 46) or with their
// credit or debit voucher counter (31, 33, 37); cancellations, cash moves, payment
// reversals and management reports follow.
#include <string>

#include "engine/builders/documentos_mfd.h"
#include "engine/database/document_rows.h"
#include "engine/database/item_reception.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

void GravaCabecalho() {
  const auto& c = Estado().Campos;
  GravaCOO(c[2], ExtraiData(c[0]), ExtraiHora(c[0]), std::to_string(Estado().CodigoAtual), c[1]);
}

}  // namespace

void TrataOutroDocumento(MontagemMFD&) {
  switch (Estado().CodigoAtual) {
    case 27:
    case 46:
      SeparaCampos(3);
      GravaCabecalho();
      return;
    case 31:
    case 33:
    case 37:
      SeparaCampos(4);
      GravaCabecalho();
      GravaCDC(Estado().Campos[3]);
      return;
    default:
      RegistroNaoTratado();
  }
}

}  // namespace MBancoMFD
