// Record E20: one line per item of a non-fiscal voucher (withdrawals and supplies among
// them): the totalizer it was booked to, its amount, discount, surcharge and net total.
#include "engine/conversions.h"
#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/cotepe/layouts_ato.h"
#include "engine/cotepe/registro_ato.h"
#include "engine/database/documento_coo.h"
#include "engine/database/money_texts.h"
#include "engine/field_format.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"
#include "platform/dao.h"

namespace MAtoCotepMFD {

using namespace AtoCotepe;

namespace {
const std::string kZeros13 = "0000000000000";

bool ValorNaoZero(std::string texto) { return MFuncoes::ConverteValor(texto) != 0; }
}  // namespace

void GeraE20() {
  ProcessaMensagens();
  auto& banco = Estado().BancoDados;
  Registro r(Layout::E20);
  r.Prefixo(EstadoAto().PrefixoRegistro);

  auto comprovantes = banco.OpenRecordset(
      "SELECT * From COO WHERE ((COO.TipoDocumento=\"38\") or (COO.TipoDocumento=\"41\") or "
      "(COO.TipoDocumento=\"57\")) ORDER BY COO.Id");
  ArquivoRegistro arquivo("E20.txt");
  for (; !comprovantes.Eof(); comprovantes.MoveNext()) {
    ProcessaMensagens();
    const MBancoMFD::DocumentoCOO comprovante = MBancoMFD::DocumentoDaLinha(comprovantes);
    const std::string data =
        MBancoMFD::InverteData(Numero(MFuncoes::FiltraCaracteres(comprovantes.Text("Data"), "01234567890"), 8));
    auto itens = banco.OpenRecordset(
        "SELECT * From ComprovanteNaoFiscalItens WHERE ComprovanteNaoFiscalItens.COO=? AND "
        "ComprovanteNaoFiscalItens.IdCOO=? ORDER BY ComprovanteNaoFiscalItens.Item",
        {comprovante.Coo, comprovante.Id});
    for (; !itens.Eof(); itens.MoveNext()) {
      ProcessaMensagens();
      r[6] = Numero(comprovante.Coo, 6);
      if (!DentroDoPeriodo(data, r[6], comprovante.Id)) continue;
      r[7] = comprovantes.Text("GNF");
      const std::string item = itens.Text("Item");
      r[8] = item;
      const std::string valor = itens.Text("ValorRecebimento");
      const std::string desconto = itens.Text("DescontoItem");
      const std::string acrescimo = itens.Text("AcrescimoItem");
      r[10] = valor;
      r[11] = kZeros13;
      r[12] = kZeros13;
      const dao::Value tipoValor = itens.Get("TipoDesconto");
      const std::string tipo = tipoValor.IsNull() ? std::string() : tipoValor.AsText();
      if ((tipo == "0" || tipo == "1") && ValorNaoZero(desconto)) r[11] = desconto;
      if ((tipo == "2" || tipo == "3") && ValorNaoZero(acrescimo)) r[12] = acrescimo;
      r[13] = MBancoMFD::SomaValores(MBancoMFD::DiferencaValores(valor, desconto), acrescimo);
      // An empty totalizer and an empty flag are no errors.
      const dao::Value totalizador = itens.Get("Totalizador");
      r[9] = totalizador.IsNull() ? std::string() : totalizador.AsText();
      r[14].assign(1, Verdadeiro(itens.Get("Cancelado")) ? 'S' : 'N');
      r[15] = AcrescimoCancelado(item, comprovante);
      arquivo.Escreve(r.Linha());
    }
  }
  arquivo.Fecha();
}

}  // namespace MAtoCotepMFD
