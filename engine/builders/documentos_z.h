// The handlers of the Z-report builder. Each is entered with the item of its code in hand
// (Estado().CodigoAtual and Linha), takes the follow-up items of its line itself and returns
// to the builder's loop; an error it raises ends the build with the builder's report.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "engine/database/documento_coo.h"
#include "engine/database/item_reception.h"

namespace MBancoMFD {

// What one build keeps between its handlers.
struct MontagemZ {
  bool Continua = true;       // cleared by the end item 999
  std::string CooAtual;       // COO of the last coupon opened, as its rows hold it
  DocumentoCOO Cupom;         // that coupon and its COO row
  bool CupomCancelado = false;
  std::string UltimoTipoAjuste;  // discount or surcharge type of the last adjustment read
  // A coupon left on an item that is not one of its lines: the loop dispatches it next.
  bool ItemPendente = false;
  bool Aviso = false;  // the decoder warned (its input was cut or damaged)
  bool Retirou = false;  // a document was withdrawn
  // The last coupon was withdrawn: a cancellation after it has no coupon stored to mark.
  bool CupomRetirado = false;

  // Where the document in hand started (ItensTomados as it opened), and what it may change
  // here, for its withdrawal.
  uint64_t ItemAbertura = 0;
  int16_t CodigoDocumento = 0;
  std::string CooProprio;  // the COO its first item states (empty: CooAtual names it)
  void MarcaInicio(int16_t codigo, std::string coo) {
    ItemAbertura = ItensTomados();
    CooProprio = std::move(coo);
    CodigoDocumento = codigo;
  }
  void VoltaAoInicio() {
    Retirou = true;
    if (CodigoDocumento == 26) {
      CupomRetirado = true;
      Cupom = {};
    }
  }
};

// 998: the DadosECF row and the reference tables from the printer data of the decode.
void TrataDadosImpressoraZ(MontagemZ& m);
// The model of DadosECF from the printer code of the printer data.
std::string ModeloDoCodigo(const std::string& codigo);
// 26: the coupon's lines up to its closing, or up to an item that is not one of them.
void TrataCupomZ(MontagemZ& m);
// Whether the builder's loop has a handler for an item of that code and number of fields,
// so a coupon that meets it has ended.
bool TratadoNoLacoZ(int16_t codigo, int16_t campos);

}  // namespace MBancoMFD
