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

#include <cstdint>
#include <map>

namespace MAtoCotepMFD {

using namespace AtoCotepe;

namespace {
const std::string kDigitos = "01234567890";
const std::string kSemValor = "00,00";

// The columns of the joined query, found once.
struct Colunas {
  int IdCoo, Coo, Data, Ccf, Item, Codigo, Descricao, CasDecQuant, CasDecUn, Qtdade, Unidade, ValorUnitario,
      TipoDesconto, Desconto, TotalLiquido, IdSituacao, TipoSituacao, Situacao, Cancelado, QtdadeCancelada,
      ValorCancelado, Trunc;
  explicit Colunas(const dao::Recordset& r)
      : IdCoo(r.FieldIndex("IdDoCupom")), Coo(r.FieldIndex("CooDoCupom")), Data(r.FieldIndex("DataDoCupom")),
        Ccf(r.FieldIndex("CcfDoCupom")), Item(r.FieldIndex("Item")), Codigo(r.FieldIndex("Codigo")),
        Descricao(r.FieldIndex("Descricao")), CasDecQuant(r.FieldIndex("CasDecQuant")),
        CasDecUn(r.FieldIndex("CasDecUn")), Qtdade(r.FieldIndex("Qtdade")), Unidade(r.FieldIndex("Unidade")),
        ValorUnitario(r.FieldIndex("ValorUnitario")), TipoDesconto(r.FieldIndex("TipoDesconto")),
        Desconto(r.FieldIndex("Desconto")), TotalLiquido(r.FieldIndex("TotalLiquido")),
        IdSituacao(r.FieldIndex("IdSituacao")), TipoSituacao(r.FieldIndex("TipoSituacao")),
        Situacao(r.FieldIndex("Situacao")), Cancelado(r.FieldIndex("Cancelado")),
        QtdadeCancelada(r.FieldIndex("QtdadeCancelada")), ValorCancelado(r.FieldIndex("ValorCancelado")),
        Trunc(r.FieldIndex("Trunc")) {}
};

// A column as text ("Invalid use of Null" for a null, as a read by name).
std::string Texto(const dao::Recordset& r, int coluna) { return r.Get(coluna).AsText(); }

// The totalizer codes by Id, read once; a null code fails only where an item names it.
std::map<int64_t, dao::Value> CodigosTotalizadores() {
  std::map<int64_t, dao::Value> codigos;
  auto r = Estado().BancoDados.OpenRecordset("Select * From Totalizadores");
  for (; !r.Eof(); r.MoveNext()) codigos.try_emplace(r.Get("Id").integer(), r.Get("Totalizador"));
  return codigos;
}

// Index 1 to 16: the rate slot, its type and rate (01T1800); above: the totalizer whose
// Id is the index less 16, "0" when there is none.
std::string CodigoTotalizador(const dao::Recordset& item, const Colunas& c, const std::map<int64_t, dao::Value>& codigos) {
  const std::string indice = Numero(Texto(item, c.IdSituacao), 2);
  const int16_t numero = MBancoMFD::LeInteiro16(indice);
  if (numero <= 16) return indice + Texto(item, c.TipoSituacao) + Numero(Texto(item, c.Situacao), 4);
  const auto codigo = codigos.find(numero - 16);
  return codigo == codigos.end() ? std::string("0") : codigo->second.AsText();
}

// Fields 14 and 15: the item's discount, or its surcharge; a surcharge given as a
// percentage is the net total less the gross amount.
void DescontoAcrescimo(const dao::Recordset& item, const Colunas& c, Registro& r) {
  const std::string tipo = Texto(item, c.TipoDesconto);
  const std::string desconto = Texto(item, c.Desconto);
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
    const dao::Value trunc = item.Get(c.Trunc);
    const MBancoMFD::TruncamentoDoItem truncamento(!trunc.IsNull() && trunc.AsText() == "T");
    const Decimal bruto = Decimal::Le(Texto(item, c.ValorUnitario)) * Decimal::Le(Texto(item, c.Qtdade));
    r[15] = MBancoMFD::DiferencaValores(Texto(item, c.TotalLiquido), MBancoMFD::FormataValor(bruto, "00.00"));
  } else {
    r[15] = desconto;
  }
}
}  // namespace

void GeraE15() { GeraE15({INT64_MIN, INT64_MAX, "E15.txt"}); }

void GeraE15(const Faixa& faixa) {
  ProcessaMensagens();
  auto& banco = Estado().BancoDados;
  Registro r(Layout::E15);
  r.Prefixo(EstadoAto().PrefixoRegistro);
  const AcrescimosCancelados cancelados;
  const auto codigos = CodigosTotalizadores();

  // Every item of every fiscal coupon in one pass: the coupons in their stored order, each
  // one's items by number (those of one number as stored).
  auto itens = banco.OpenRecordset(
      "SELECT COO.Id AS IdDoCupom, COO.COO AS CooDoCupom, COO.Data AS DataDoCupom, COO.CCF AS CcfDoCupom, "
      "CupomItens.* FROM COO INNER JOIN CupomItens ON (CupomItens.COO = COO.COO AND CupomItens.IdCOO = COO.Id) "
      "WHERE COO.TipoDocumento=\"26\" AND COO.Id >= ? AND COO.Id <= ? ORDER BY COO.Id, CupomItens.Item, "
      "CupomItens.rowid",
      {dao::Value(faixa.de), dao::Value(faixa.ate)});
  const Colunas c(itens);
  ArquivoRegistro arquivo(faixa.arquivo);
  int64_t idAnterior = 0;
  MBancoMFD::DocumentoCOO cupom;
  std::string data;
  for (; !itens.Eof(); itens.MoveNext()) {
    ProcessaMensagens();
    if (const int64_t id = itens.Get(c.IdCoo).integer(); id != idAnterior || data.empty()) {
      idAnterior = id;
      cupom = {Texto(itens, c.Coo), id};
      data = MBancoMFD::InverteData(Numero(MFuncoes::FiltraCaracteres(Texto(itens, c.Data), kDigitos), 8));
    }
    r[6] = Numero(cupom.Coo, 6);
    r[7] = Texto(itens, c.Ccf);
    if (!DentroDoPeriodo(data, r[6], cupom.Id)) continue;
    const std::string item = Texto(itens, c.Item);
    r[8] = item;
    r[9] = Texto(itens, c.Codigo);
    r[10] = Texto(itens, c.Descricao);
    const std::string casasQuant = Texto(itens, c.CasDecQuant);
    const std::string casasUn = Texto(itens, c.CasDecUn);
    r[11] = MBancoMFD::AjustaCasasDecimais(Texto(itens, c.Qtdade), MBancoMFD::LeInteiro16(casasQuant));
    r[12] = Texto(itens, c.Unidade);
    r[13] = MBancoMFD::AjustaCasasDecimais(Texto(itens, c.ValorUnitario), MBancoMFD::LeInteiro16(casasUn));
    DescontoAcrescimo(itens, c, r);
    r[16] = Texto(itens, c.TotalLiquido);
    r[17] = CodigoTotalizador(itens, c, codigos);
    r[18] = Texto(itens, c.Cancelado);
    r[19] = Texto(itens, c.QtdadeCancelada);
    r[20] = Texto(itens, c.ValorCancelado);
    r[22] = Texto(itens, c.Trunc);
    r[23] = casasQuant;
    r[24] = casasUn;
    r[21] = cancelados.Do(item, cupom);
    arquivo.Escreve(r.Linha());
  }
  arquivo.Fecha();
}

}  // namespace MAtoCotepMFD
