// Record E15: one line per item of a fiscal coupon, with its quantity and unit price
// brought to the item's own decimals, its discount or surcharge, the partial totalizer
// it was booked to and its cancellation.
#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/cotepe/layouts_ato.h"
#include "engine/cotepe/registro_ato.h"
#include "engine/database/decimal.h"
#include "engine/database/documento_coo.h"
#include "engine/database/estado_decodificacao.h"
#include "engine/database/money_texts.h"
#include "engine/database/row_access.h"
#include "engine/field_format.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"
#include "platform/dao.h"

namespace MAtoCotepMFD {

using namespace AtoCotepe;

namespace {
const std::string kDigitos = "01234567890";
const std::string kSemValor = "00,00";

// Index 1 to 16: the rate slot, its type and rate (01T1800); above: the totalizer whose
// Id is the index less 16, "0" when there is none.
std::string CodigoTotalizador(const dao::Recordset& item) {
  const std::string indice = Numero(item.Text("IdSituacao"), 2);
  const int16_t numero = MBancoMFD::LeInteiro16(indice);
  if (numero <= 16) return indice + item.Text("TipoSituacao") + Numero(item.Text("Situacao"), 4);
  return MBancoMFD::LeCampoNumero("Totalizadores", "Id", std::to_string(numero - 16), "Totalizador");
}

// Fields 14 and 15: the item's discount, or its surcharge; a surcharge given as a
// percentage is the net total less the gross amount.
void DescontoAcrescimo(const dao::Recordset& item, Registro& r) {
  const std::string tipo = item.Text("TipoDesconto");
  const std::string desconto = item.Text("Desconto");
  r[14] = "00000000";
  r[15] = "00000000";
  if (tipo == "0" || tipo == "1") {
    if (desconto != kSemValor) r[14] = desconto;
    return;
  }
  if (desconto == kSemValor) return;
  if (tipo == "2") {
    // The gross amount is cut or rounded as the item itself was, not as the last item the
    // builder read.
    const MBancoMFD::TruncamentoDoItem truncamento(item.TextOrEmpty("Trunc") == "T");
    const Decimal bruto = Decimal::Le(item.Text("ValorUnitario")) * Decimal::Le(item.Text("Qtdade"));
    r[15] = MBancoMFD::DiferencaValores(item.Text("TotalLiquido"), MBancoMFD::FormataValor(bruto, "00.00"));
  } else {
    r[15] = desconto;
  }
}
}  // namespace

void GeraE15() {
  ProcessaMensagens();
  auto& banco = Estado().BancoDados;
  Registro r(Layout::E15);
  r.Prefixo(EstadoAto().PrefixoRegistro);

  auto cupons = banco.OpenRecordset("SELECT * From COO WHERE COO.TipoDocumento=\"26\" ORDER BY COO.Id;");
  ArquivoRegistro arquivo("E15.txt");
  for (; !cupons.Eof(); cupons.MoveNext()) {
    ProcessaMensagens();
    const MBancoMFD::DocumentoCOO cupom = MBancoMFD::DocumentoDaLinha(cupons);
    const std::string data =
        MBancoMFD::InverteData(Numero(MFuncoes::FiltraCaracteres(cupons.Text("Data"), kDigitos), 8));
    auto itens = banco.OpenRecordset(
        "SELECT * From CupomItens WHERE CupomItens.COO=? AND CupomItens.IdCOO=? ORDER BY CupomItens.Item",
        {cupom.Coo, cupom.Id});
    for (; !itens.Eof(); itens.MoveNext()) {
      ProcessaMensagens();
      r[6] = Numero(cupom.Coo, 6);
      r[7] = cupons.Text("CCF");
      if (!DentroDoPeriodo(data, r[6], cupom.Id)) continue;
      const std::string item = itens.Text("Item");
      r[8] = item;
      r[9] = itens.Text("Codigo");
      r[10] = itens.Text("Descricao");
      const std::string casasQuant = itens.Text("CasDecQuant");
      const std::string casasUn = itens.Text("CasDecUn");
      r[11] = MBancoMFD::AjustaCasasDecimais(itens.Text("Qtdade"), MBancoMFD::LeInteiro16(casasQuant));
      r[12] = itens.Text("Unidade");
      r[13] = MBancoMFD::AjustaCasasDecimais(itens.Text("ValorUnitario"), MBancoMFD::LeInteiro16(casasUn));
      DescontoAcrescimo(itens, r);
      r[16] = itens.Text("TotalLiquido");
      r[17] = CodigoTotalizador(itens);
      r[18] = itens.Text("Cancelado");
      r[19] = itens.Text("QtdadeCancelada");
      r[20] = itens.Text("ValorCancelado");
      r[22] = itens.Text("Trunc");
      r[23] = casasQuant;
      r[24] = casasUn;
      r[21] = AcrescimoCancelado(item, cupom);
      arquivo.Escreve(r.Linha());
    }
  }
  arquivo.Fecha();
}

}  // namespace MAtoCotepMFD
