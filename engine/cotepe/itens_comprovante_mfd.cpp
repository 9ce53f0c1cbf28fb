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
  const AcrescimosCancelados cancelados;

  // Every item of every voucher (withdrawals and supplies among them) in one pass: the
  // vouchers in their stored order, each one's items by number (those of one number as
  // stored).
  auto itens = banco.OpenRecordset(
      "SELECT COO.Id AS IdDoComprovante, COO.COO AS CooDoComprovante, COO.Data AS DataDoComprovante, "
      "COO.GNF AS GnfDoComprovante, ComprovanteNaoFiscalItens.* FROM COO INNER JOIN ComprovanteNaoFiscalItens ON "
      "(ComprovanteNaoFiscalItens.COO = COO.COO AND ComprovanteNaoFiscalItens.IdCOO = COO.Id) WHERE "
      "((COO.TipoDocumento=\"38\") or (COO.TipoDocumento=\"41\") or (COO.TipoDocumento=\"57\")) ORDER BY COO.Id, "
      "ComprovanteNaoFiscalItens.Item, ComprovanteNaoFiscalItens.rowid");
  const int idCoo = itens.FieldIndex("IdDoComprovante"), cooCol = itens.FieldIndex("CooDoComprovante"),
            dataCol = itens.FieldIndex("DataDoComprovante"), gnf = itens.FieldIndex("GnfDoComprovante"),
            itemCol = itens.FieldIndex("Item"), valorCol = itens.FieldIndex("ValorRecebimento"),
            descontoCol = itens.FieldIndex("DescontoItem"), acrescimoCol = itens.FieldIndex("AcrescimoItem"),
            tipoCol = itens.FieldIndex("TipoDesconto"), totalizadorCol = itens.FieldIndex("Totalizador"),
            canceladoCol = itens.FieldIndex("Cancelado");
  auto texto = [&itens](int coluna) { return itens.Get(coluna).AsText(); };
  ArquivoRegistro arquivo("E20.txt");
  int64_t idAnterior = 0;
  MBancoMFD::DocumentoCOO comprovante;
  std::string data;
  for (; !itens.Eof(); itens.MoveNext()) {
    ProcessaMensagens();
    if (const int64_t id = itens.Get(idCoo).integer(); id != idAnterior || data.empty()) {
      idAnterior = id;
      comprovante = {texto(cooCol), id};
      data = MBancoMFD::InverteData(Numero(MFuncoes::FiltraCaracteres(texto(dataCol), "01234567890"), 8));
    }
    r[6] = Numero(comprovante.Coo, 6);
    if (!DentroDoPeriodo(data, r[6], comprovante.Id)) continue;
    r[7] = texto(gnf);
    const std::string item = texto(itemCol);
    r[8] = item;
    const std::string valor = texto(valorCol);
    const std::string desconto = texto(descontoCol);
    const std::string acrescimo = texto(acrescimoCol);
    r[10] = valor;
    r[11] = kZeros13;
    r[12] = kZeros13;
    const dao::Value tipoValor = itens.Get(tipoCol);
    const std::string tipo = tipoValor.IsNull() ? std::string() : tipoValor.AsText();
    if ((tipo == "0" || tipo == "1") && ValorNaoZero(desconto)) r[11] = desconto;
    if ((tipo == "2" || tipo == "3") && ValorNaoZero(acrescimo)) r[12] = acrescimo;
    r[13] = MBancoMFD::SomaValores(MBancoMFD::DiferencaValores(valor, desconto), acrescimo);
    // An empty totalizer and an empty flag are no errors.
    const dao::Value totalizador = itens.Get(totalizadorCol);
    r[9] = totalizador.IsNull() ? std::string() : totalizador.AsText();
    r[14].assign(1, Verdadeiro(itens.Get(canceladoCol)) ? 'S' : 'N');
    r[15] = cancelados.Do(item, comprovante);
    arquivo.Escreve(r.Linha());
  }
  arquivo.Fecha();
}

}  // namespace MAtoCotepMFD
