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

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace MAtoCotepMFD {

using namespace AtoCotepe;

namespace {
const std::string kDigitos = "01234567890";
const std::string kSemValor = "00,00";

// The fields a line is made of: the coupon's, then the item's.
enum Campo : size_t {
  kIdCoo, kCoo, kData, kCcf,
  kItem, kCodigo, kDescricao, kCasDecQuant, kCasDecUn, kQtdade, kUnidade, kValorUnitario, kTipoDesconto, kDesconto,
  kTotalLiquido, kIdSituacao, kTipoSituacao, kSituacao, kCancelado, kQtdadeCancelada, kValorCancelado, kTrunc,
  kCampos
};
constexpr size_t kPrimeiroDoItem = kItem;
constexpr std::array<const char*, kCampos> kNomes{
    "IdDoCupom",     "CooDoCupom",      "DataDoCupom",    "CcfDoCupom",   "Item",         "Codigo",
    "Descricao",     "CasDecQuant",     "CasDecUn",       "Qtdade",       "Unidade",      "ValorUnitario",
    "TipoDesconto",  "Desconto",        "TotalLiquido",   "IdSituacao",   "TipoSituacao", "Situacao",
    "Cancelado",     "QtdadeCancelada", "ValorCancelado", "Trunc"};

using Linha = std::array<dao::Value, kCampos>;

// The columns of a query by field, found once (-1: the query has none).
std::array<int, kCampos> Colunas(const dao::Recordset& r) {
  std::array<int, kCampos> c{};
  for (size_t i = 0; i < kCampos; ++i) c[i] = r.FieldIndex(kNomes[i]);
  return c;
}

void Le(const dao::Recordset& r, const std::array<int, kCampos>& c, size_t de, Linha& linha) {
  r.Read(c.data() + de, kCampos - de, linha.data() + de);
}

// A field as text ("Invalid use of Null" for a null, as a read by name).
std::string Texto(const Linha& l, Campo campo) { return l[campo].AsText(); }

// The same written over destino, keeping its buffer: most fields of a line are copied as read.
void Copia(std::string& destino, const Linha& l, Campo campo) {
  const dao::Value& v = l[campo];
  if (v.kind() == dao::Value::Kind::Text)
    destino.assign(v.text());
  else
    destino = v.AsText();
}

// The totalizer codes by Id, read once; a null code fails only where an item names it.
std::map<int64_t, dao::Value> CodigosTotalizadores() {
  std::map<int64_t, dao::Value> codigos;
  auto r = Estado().BancoDados.OpenRecordset("Select * From Totalizadores");
  for (; !r.Eof(); r.MoveNext()) codigos.try_emplace(r.Get("Id").integer(), r.Get("Totalizador"));
  return codigos;
}

// Index 1 to 16: the rate slot, its type and rate (01T1800); above: the totalizer whose
// Id is the index less 16, "0" when there is none.
std::string CodigoTotalizador(const Linha& item, const std::map<int64_t, dao::Value>& codigos) {
  const std::string indice = Numero(Texto(item, kIdSituacao), 2);
  const int16_t numero = MBancoMFD::LeInteiro16(indice);
  if (numero <= 16) return indice + Texto(item, kTipoSituacao) + Numero(Texto(item, kSituacao), 4);
  const auto codigo = codigos.find(numero - 16);
  return codigo == codigos.end() ? std::string("0") : codigo->second.AsText();
}

// Fields 14 and 15: the item's discount, or its surcharge; a surcharge given as a
// percentage is the net total less the gross amount.
void DescontoAcrescimo(const Linha& item, Registro& r) {
  const std::string tipo = Texto(item, kTipoDesconto);
  const std::string desconto = Texto(item, kDesconto);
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
    const dao::Value& trunc = item[kTrunc];
    const MBancoMFD::TruncamentoDoItem truncamento(!trunc.IsNull() && trunc.AsText() == "T");
    const Decimal bruto = Decimal::Le(Texto(item, kValorUnitario)) * Decimal::Le(Texto(item, kQtdade));
    r[15] = MBancoMFD::DiferencaValores(Texto(item, kTotalLiquido), MBancoMFD::FormataValor(bruto, "00.00"));
  } else {
    r[15] = desconto;
  }
}

// The lines of a part, item after item in the order of the record.
class Escritor {
 public:
  explicit Escritor(const std::string& arquivo) : arquivo_(arquivo) { r_.Prefixo(EstadoAto().PrefixoRegistro); }

  // The coupon's fields from cupom, the item's from l.
  void Escreve(const Linha& cupom, const Linha& l) {
    bool novo = false;
    if (const int64_t id = cupom[kIdCoo].integer(); id != idAnterior_ || data_.empty()) {
      idAnterior_ = id;
      cupom_ = {Texto(cupom, kCoo), id};
      data_ = MBancoMFD::InverteData(Numero(MFuncoes::FiltraCaracteres(Texto(cupom, kData), kDigitos), 8));
      novo = true;
    }
    Registro& r = r_;
    r[6] = Numero(cupom_.Coo, 6);
    Copia(r[7], cupom, kCcf);
    // The same answer for every item of the coupon.
    if (novo) dentro_ = DentroDoPeriodo(data_, r[6], cupom_.Id);
    if (!dentro_) return;
    const std::string& item = r[8];
    Copia(r[8], l, kItem);
    Copia(r[9], l, kCodigo);
    Copia(r[10], l, kDescricao);
    const std::string& casasQuant = r[23];
    const std::string& casasUn = r[24];
    Copia(r[23], l, kCasDecQuant);
    Copia(r[24], l, kCasDecUn);
    r[11] = MBancoMFD::AjustaCasasDecimais(Texto(l, kQtdade), MBancoMFD::LeInteiro16(casasQuant));
    Copia(r[12], l, kUnidade);
    r[13] = MBancoMFD::AjustaCasasDecimais(Texto(l, kValorUnitario), MBancoMFD::LeInteiro16(casasUn));
    DescontoAcrescimo(l, r);
    Copia(r[16], l, kTotalLiquido);
    r[17] = CodigoTotalizador(l, codigos_);
    Copia(r[18], l, kCancelado);
    Copia(r[19], l, kQtdadeCancelada);
    Copia(r[20], l, kValorCancelado);
    Copia(r[22], l, kTrunc);
    r[21] = cancelados_.Do(item, cupom_);
    arquivo_.Escreve(r.Linha());
  }

  void Fecha() { arquivo_.Fecha(); }

 private:
  Registro r_{Layout::E15};
  const AcrescimosCancelados cancelados_;
  const std::map<int64_t, dao::Value> codigos_ = CodigosTotalizadores();
  ArquivoRegistro arquivo_;
  int64_t idAnterior_ = 0;
  MBancoMFD::DocumentoCOO cupom_;
  std::string data_;
  bool dentro_ = false;
};

// Two texts as a NOCASE column compares them: letters A to Z without regard to case, then
// byte by byte, the shorter first when one begins the other.
int ComparaSemCaixa(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The item order within a coupon: by number as its column sorts (a null first), those of
// one number as stored.
bool ItemAntes(const Linha& a, const Linha& b) {
  const dao::Value &x = a[kItem], &y = b[kItem];
  if (x.IsNull() || y.IsNull()) return x.IsNull() && !y.IsNull();
  return ComparaSemCaixa(x.AsText(), y.AsText()) < 0;
}

// The part through the join of each coupon with its items, sorted by the database.
void PorJuncao(const Faixa& faixa) {
  auto itens = Estado().BancoDados.OpenRecordset(
      "SELECT COO.Id AS IdDoCupom, COO.COO AS CooDoCupom, COO.Data AS DataDoCupom, COO.CCF AS CcfDoCupom, "
      "CupomItens.* FROM COO INNER JOIN CupomItens ON (CupomItens.COO = COO.COO AND CupomItens.IdCOO = COO.Id) "
      "WHERE COO.TipoDocumento=\"26\" AND COO.Id >= ? AND COO.Id <= ? ORDER BY COO.Id, CupomItens.Item, "
      "CupomItens.rowid",
      {dao::Value(faixa.de), dao::Value(faixa.ate)});
  const auto c = Colunas(itens);
  Escritor escritor(faixa.arquivo);
  Linha l;
  for (; !itens.Eof(); itens.MoveNext()) {
    ProcessaMensagens();
    Le(itens, c, 0, l);
    escritor.Escreve(l, l);
  }
  escritor.Fecha();
}

// The part in one pass over the item table in its stored order, merged with the coupons:
// the same lines as the join when the items of the part were stored coupon after coupon
// (their COO row Ids never falling), as the builder stores them. False, with nothing kept,
// when they were not: the caller writes the part through the join. An error is passed on
// only once the rest of the table shows that the order held, so it is the one the join
// would meet first.
//
// Given a block of rows, only the block is read: a row of another part's range in it
// throws ForaDoBloco, so the rows of this range are all the block's and the lines are those
// of the whole table's.
bool PorOrdemGravada(const Faixa& faixa, const std::optional<std::pair<int64_t, int64_t>>& bloco) {
  auto& banco = Estado().BancoDados;
  const bool porBloco = bloco.has_value();
  auto itens = LinhasDaParte("SELECT * FROM CupomItens WHERE ", "CupomItens", faixa, bloco);
  auto cupons = banco.OpenRecordset(
      "SELECT Id AS IdDoCupom, COO AS CooDoCupom, Data AS DataDoCupom, CCF AS CcfDoCupom From COO WHERE "
      "COO.TipoDocumento=\"26\" AND COO.Id >= ? AND COO.Id <= ? ORDER BY COO.Id",
      {dao::Value(faixa.de), dao::Value(faixa.ate)});
  const auto c = Colunas(itens);
  const auto cc = Colunas(cupons);
  const int colunaCoo = itens.FieldIndex("COO"), colunaIdCoo = itens.FieldIndex("IdCOO");
  std::optional<Escritor> escritor(std::in_place, faixa.arquivo);
  std::exception_ptr erro;
  // The items of the current COO row Id: the first noGrupo lines, kept from one group to the
  // next so their texts' buffers are read over.
  std::vector<Linha> grupo;
  size_t noGrupo = 0;
  std::vector<std::string> coos;  // each item's own COO as compared with its coupon's
  Linha cupom;                    // the coupon's fields

  // The items of one COO row Id, as the join gives them.
  auto escreveGrupo = [&](int64_t id) {
    while (!cupons.Eof() && cupons.Get(cc[kIdCoo]).integer() < id) cupons.MoveNext();
    if (cupons.Eof() || cupons.Get(cc[kIdCoo]).integer() != id) return;  // no coupon in the range
    const dao::Value cooCupom = cupons.Get(cc[kCoo]);
    if (cooCupom.IsNull()) return;
    const std::string comparado = CooComparado(cooCupom.AsText());
    std::vector<const Linha*> doCupom;
    for (size_t k = 0; k < noGrupo; ++k)
      if (coos[k] == comparado) doCupom.push_back(&grupo[k]);
    if (doCupom.empty()) return;
    std::stable_sort(doCupom.begin(), doCupom.end(),
                     [](const Linha* a, const Linha* b) { return ItemAntes(*a, *b); });
    for (size_t i = 0; i < kPrimeiroDoItem; ++i) cupom[i] = cupons.Get(cc[i]);
    for (const Linha* l : doCupom) escritor->Escreve(cupom, *l);
  };

  bool algum = false, desordem = false;
  int64_t anterior = 0;
  for (; !itens.Eof(); itens.MoveNext()) {
    ProcessaMensagens();
    const dao::Value idCoo = itens.Get(colunaIdCoo);
    if (idCoo.kind() != dao::Value::Kind::Integer) continue;  // ties to no coupon
    const int64_t id = idCoo.integer();
    if (porBloco && (id < faixa.de || id > faixa.ate)) throw ForaDoBloco{};
    if (desordem) continue;  // the rest of the block is still looked at for other parts' rows
    if (algum && id < anterior) {
      if (!porBloco) return false;
      desordem = true;
      continue;
    }
    const bool outro = algum && id != anterior;
    const int64_t doGrupo = anterior;
    algum = true;
    anterior = id;
    if (erro) continue;  // only the order is still looked at
    if (outro) {
      try {
        escreveGrupo(doGrupo);
      } catch (...) {
        erro = std::current_exception();
      }
      noGrupo = 0;
      coos.clear();
    }
    const dao::Value coo = itens.Get(colunaCoo);
    if (coo.IsNull()) continue;  // matches no coupon
    if (noGrupo == grupo.size()) grupo.emplace_back();
    Le(itens, c, kPrimeiroDoItem, grupo[noGrupo++]);
    coos.push_back(CooComparado(coo.AsText()));
  }
  if (desordem) return false;
  if (!erro && algum) {
    try {
      escreveGrupo(anterior);
    } catch (...) {
      erro = std::current_exception();
    }
  }
  if (erro) std::rethrow_exception(erro);
  escritor->Fecha();
  return true;
}

}  // namespace

void GeraE15() { GeraE15({INT64_MIN, INT64_MAX, "E15.txt"}); }

void GeraE15(const Faixa& faixa) {
  ProcessaMensagens();
  std::optional<std::pair<int64_t, int64_t>> bloco;
  if (faixa.porBloco) bloco = BlocoDaFaixa(faixa, "CupomItens");
  if (!PorOrdemGravada(faixa, bloco)) PorJuncao(faixa);
}

}  // namespace MAtoCotepMFD
