// Records E14 (one line per fiscal coupon) and E19 (one line per non-fiscal voucher):
// one routine, given the selection, the document table and where its counter comes
// from. The subtotal is the net total with the discount put back and the surcharge
// taken off, after the cancellations of subtotal adjustments.
#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/cotepe/layouts_ato.h"
#include "engine/cotepe/mescla_gravada.h"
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

struct DocumentoSubtotal {
  std::span<const Campo> layout;
  const char* arquivo;
  const char* tipos;           // the document types, as a condition on COO
  const char* tabela;          // their own rows
  const char* contador;        // CCF or GNF
  bool contadorDoDocumento;    // read from the document row (CCF) or from the COO row (GNF)
  size_t campoContador;
  size_t campoCoo;
};

const DocumentoSubtotal kCupons{Layout::E14, "E14.txt", "(COO.TipoDocumento=\"26\")", "CupomFiscal", "CCF", true, 6, 7};

const DocumentoSubtotal kComprovantes{
    Layout::E19, "E19.txt",
    "((COO.TipoDocumento=\"38\") or (COO.TipoDocumento=\"41\") or (COO.TipoDocumento=\"57\"))",
    "ComprovanteNaoFiscal", "GNF", false, 7, 6};

// The documents of a range of COO.Id in its order, each with its own rows in the order they
// were added (none: a row of nulls), in one pass.
std::string Selecao(const DocumentoSubtotal& tipo) {
  const std::string t = tipo.tabela;
  return "SELECT COO.Id AS IdDoDocumento, COO.COO AS CooDoDocumento, COO.Data AS DataDoDocumento, COO." +
         std::string(tipo.contador) + " AS ContadorDoCoo, " + t + ".rowid AS LinhaDoDocumento, " + t +
         ".* FROM COO LEFT JOIN " + t + " ON (" + t + ".COO = COO.COO AND " + t + ".IdCOO = COO.Id) WHERE " +
         tipo.tipos + " AND COO.Id >= ? AND COO.Id <= ? ORDER BY COO.Id, " + t + ".rowid";
}

// The cancellations of subtotal adjustments, read once in their stored order, by document
// as the lookup by COO (compared without case) and COO row matches them: amount and kind.
class CancelamentosSubtotal {
 public:
  using Linhas = std::vector<std::pair<dao::Value, dao::Value>>;

  CancelamentosSubtotal() {
    auto r = Estado().BancoDados.OpenRecordset("Select * From CancelamentoDescontoSubTotal");
    const int coo = r.FieldIndex("COO"), id = r.FieldIndex("IdCOO"), valor = r.FieldIndex("ValorCancelado"),
              tipo = r.FieldIndex("Desc_Acrescimo");
    for (; !r.Eof(); r.MoveNext()) {
      const dao::Value c = r.Get(coo), i = r.Get(id);
      if (c.IsNull() || i.kind() != dao::Value::Kind::Integer) continue;  // ties to no document
      porDocumento_[{CooComparado(c.AsText()), i.integer()}].emplace_back(r.Get(valor), r.Get(tipo));
    }
  }

  const Linhas& Do(const MBancoMFD::DocumentoCOO& documento) const {
    static const Linhas nenhuma;
    const auto achado = porDocumento_.find({CooComparado(documento.Coo), documento.Id});
    return achado == porDocumento_.end() ? nenhuma : achado->second;
  }

 private:
  std::map<std::pair<std::string, int64_t>, Linhas> porDocumento_;
};

// The fields of a line: the document's from its COO row, then those of its own row (all
// null when it has none), then those the merge alone reads.
enum Campo : size_t {
  kId, kCoo, kData, kContadorCoo,
  kLinha, kContadorProprio, kAcrescimo, kDesconto, kTotal, kCancelado, kOrdem, kNome, kCpf,
  kTipoDesconto, kDescontoPC, kTipoAcrescimo, kAcrescimoPC,
  kTipoCoo, kIdCoo, kCooProprio, kTipoCooProprio,
  kCampos
};
constexpr size_t kProprios = kLinha;
constexpr size_t kDaJuncao = kTipoCoo;

using Linha = std::array<dao::Value, kCampos>;
using Colunas = std::array<int, kCampos>;

// The columns of a query by field, found once (-1: the query has none).
Colunas ColunasDe(const dao::Recordset& r, const DocumentoSubtotal& tipo) {
  static constexpr std::array<const char*, kCampos> kNomes{
      "IdDoDocumento", "CooDoDocumento", "DataDoDocumento", "ContadorDoCoo", "LinhaDoDocumento", nullptr,
      "AcrescimoST",   "DescontoST",     "TotalLiquido",    "Cancelado",     "OrdemDA",          "NomeCliente",
      "CpfCliente",    "TipoDesconto",   "DescontoPC",      "TipoAcrescimo", "AcrescimoPC",      "TipoDoCoo",
      "IdCOO",         "COO",            "TipoDoCooProprio"};
  Colunas c{};
  for (size_t i = 0; i < kCampos; ++i) c[i] = r.FieldIndex(i == kContadorProprio ? tipo.contador : kNomes[i]);
  return c;
}

// The lines of a part, one per document.
class Escritor {
 public:
  Escritor(const DocumentoSubtotal& tipo, const CancelamentosSubtotal& cancelamentos, const std::string& arquivo)
      : tipo_(tipo), cancelamentos_(cancelamentos), arquivo_(arquivo) {
    r_.Prefixo(EstadoAto().PrefixoRegistro);
  }

  // A document's line from its fields, each read through campo(Campo) when needed (a
  // failing read fails where it did); porNome reads its own row's columns by name.
  template <class Le, class LePorNome>
  void Escreve(const Le& campo, const LePorNome& porNome) {
    Registro& r = r_;
    const DocumentoSubtotal& tipo = tipo_;
    auto texto = [&campo](Campo c) { return campo(c).AsText(); };
    auto textoOuVazio = [&campo](Campo c) {
      const dao::Value v = campo(c);
      return v.IsNull() ? std::string() : v.AsText();
    };
    const MBancoMFD::DocumentoCOO proprio{texto(kCoo), campo(kId).integer()};
    const std::string data =
        MBancoMFD::InverteData(Numero(MFuncoes::FiltraCaracteres(texto(kData), "01234567890"), 8));
    r[tipo.campoCoo] = Numero(proprio.Coo, 6);
    r[8] = data;
    if (!DentroDoPeriodo(data, r[tipo.campoCoo], proprio.Id)) return;

    // The document's own row, as the first read of a lookup that found none fails.
    const bool temLinha = !campo(kLinha).IsNull();
    auto exigeLinha = [temLinha] {
      if (!temLinha) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
    };
    if (tipo.contadorDoDocumento) exigeLinha();
    r[tipo.campoContador] = tipo.contadorDoDocumento ? texto(kContadorProprio) : texto(kContadorCoo);
    exigeLinha();
    // A coupon's subtotal line makes either a discount or a surcharge; the other is null.
    std::string acrescimo = ValorOuZero(textoOuVazio(kAcrescimo));
    std::string desconto = ValorOuZero(textoOuVazio(kDesconto));
    std::string acrescimoCancelado = "0";
    for (const auto& [valorCancelado, tipoCancelado] : cancelamentos_.Do(proprio))
      AplicaCancelamentoSubtotal(tipoCancelado.AsText(), valorCancelado.AsText(), desconto, acrescimo,
                                 acrescimoCancelado);

    // A coupon the decoder ended without its closing has no totals: they read as zero.
    const std::string totalLiquido = ValorOuZero(textoOuVazio(kTotal));
    r[9] = MBancoMFD::DiferencaValores(MBancoMFD::SomaValores(totalLiquido, desconto), acrescimo);
    r[14] = totalLiquido;
    r[15] = Verdadeiro(campo(kCancelado)) ? 'S' : 'N';
    r[16] = acrescimoCancelado;
    r[17] = texto(kOrdem);
    AjustesSubtotal(porNome, desconto, acrescimo, r);
    r[18] = texto(kNome);
    r[19] = texto(kCpf);
    arquivo_.Escreve(r.Linha());
  }

  void Fecha() { arquivo_.Fecha(); }

 private:
  const DocumentoSubtotal& tipo_;
  const CancelamentosSubtotal& cancelamentos_;
  Registro r_{tipo_.layout};
  ArquivoRegistro arquivo_;
};

// The part through the join of each document with its own rows.
void PorJuncao(const DocumentoSubtotal& tipo, const CancelamentosSubtotal& cancelamentos, const Faixa& faixa) {
  auto documentos =
      Estado().BancoDados.OpenRecordset(Selecao(tipo), {dao::Value(faixa.de), dao::Value(faixa.ate)});
  // The columns by position, found once: a read by name looks through them all. A missing
  // one fails at its read as by name.
  const Colunas c = ColunasDe(documentos, tipo);
  Escritor escritor(tipo, cancelamentos, faixa.arquivo);
  auto campo = [&](Campo k) { return documentos.Get(c[k]); };
  const CampoPorNome porNome = [&documentos](const char* nome) { return documentos.Get(nome); };
  bool primeira = true;
  int64_t anterior = 0;
  for (; !documentos.Eof(); documentos.MoveNext()) {
    ProcessaMensagens();
    // A document's later rows of its table: only its first row counts.
    const int64_t id = documentos.Get(c[kId]).integer();
    if (!primeira && id == anterior) continue;
    primeira = false;
    anterior = id;
    escritor.Escreve(campo, porNome);
  }
  escritor.Fecha();
}

// The part in one pass over the documents' own rows in their stored order, merged with the
// documents (see MesclaGravada); false when the join must write it.
bool PorOrdemGravada(const DocumentoSubtotal& tipo, const CancelamentosSubtotal& cancelamentos, const Faixa& faixa,
                     const std::optional<std::pair<int64_t, int64_t>>& bloco) {
  auto& banco = Estado().BancoDados;
  const bool porBloco = bloco.has_value();
  const std::string t = tipo.tabela;
  auto documentos = banco.OpenRecordset(
      "SELECT Id AS IdDoDocumento, COO AS CooDoDocumento, Data AS DataDoDocumento, " + std::string(tipo.contador) +
          " AS ContadorDoCoo, typeof(COO) AS TipoDoCoo FROM COO WHERE " + tipo.tipos +
          " AND COO.Id >= ? AND COO.Id <= ? ORDER BY COO.Id",
      {dao::Value(faixa.de), dao::Value(faixa.ate)});
  const std::string linhas = "SELECT " + t + ".rowid AS LinhaDoDocumento, " + t + ".*, typeof(" + t +
                             ".COO) AS TipoDoCooProprio FROM " + t + " WHERE ";
  auto proprias = LinhasDaParte(linhas, t, faixa, bloco);
  const Colunas cd = ColunasDe(documentos, tipo), cp = ColunasDe(proprias, tipo);
  // Every field the lines need is read at once: one the rows lack leaves it to the join.
  for (size_t k = kProprios; k < kCampos; ++k)
    if (k != kTipoCoo && cp[k] < 0) return false;
  std::optional<Escritor> escritor;
  std::exception_ptr erro;
  try {
    escritor.emplace(tipo, cancelamentos, faixa.arquivo);
  } catch (...) {
    erro = std::current_exception();
  }

  // The document in hand, written once: with its first row, or with none.
  Linha l;
  bool escrito = false;
  auto campo = [&l](Campo k) -> const dao::Value& { return l[k]; };
  const CampoPorNome porNome = [&l](const char* nome) {
    const std::string_view n = nome;
    return n == "TipoDesconto" ? l[kTipoDesconto]
           : n == "DescontoPC" ? l[kDescontoPC]
           : n == "TipoAcrescimo" ? l[kTipoAcrescimo]
                                 : l[kAcrescimoPC];
  };
  const bool juntos = MesclaGravada(
      documentos, proprias, faixa, porBloco, erro,
      [&] {
        documentos.Read(cd.data() + kId, kProprios - kId, l.data() + kId);
        documentos.Read(cd.data() + kTipoCoo, 1, l.data() + kTipoCoo);
        escrito = false;
        return ChaveGravada{&l[kId], &l[kCoo], &l[kTipoCoo]};
      },
      [&] {
        if (escrito) return;
        for (size_t k = kProprios; k < kDaJuncao; ++k) l[k] = dao::Value();
        escrito = true;
        escritor->Escreve(campo, porNome);
      },
      [&] {
        proprias.Read(cp.data() + kIdCoo, kCampos - kIdCoo, l.data() + kIdCoo);
        return ChaveGravada{&l[kIdCoo], &l[kCooProprio], &l[kTipoCooProprio]};
      },
      [&] { return escrito; },  // only a document's first row counts
      [&] {
        proprias.Read(cp.data() + kProprios, kDaJuncao - kProprios, l.data() + kProprios);
        escrito = true;
        escritor->Escreve(campo, porNome);
      });
  if (!juntos) return false;
  escritor->Fecha();
  return true;
}

void GeraSubtotal(const DocumentoSubtotal& tipo, const Faixa& faixa) {
  ProcessaMensagens();
  const CancelamentosSubtotal cancelamentos;
  std::optional<std::pair<int64_t, int64_t>> bloco;
  if (faixa.porBloco) bloco = BlocoDaFaixa(faixa, tipo.tabela);
  if (!PorOrdemGravada(tipo, cancelamentos, faixa, bloco)) PorJuncao(tipo, cancelamentos, faixa);
}

}  // namespace

void GeraE14() { GeraE14({INT64_MIN, INT64_MAX, kCupons.arquivo}); }

void GeraE14(const Faixa& faixa) { GeraSubtotal(kCupons, faixa); }

void GeraE19() { GeraSubtotal(kComprovantes, {INT64_MIN, INT64_MAX, kComprovantes.arquivo}); }

}  // namespace MAtoCotepMFD
