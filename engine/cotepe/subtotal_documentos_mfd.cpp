// Records E14 (one line per fiscal coupon) and E19 (one line per non-fiscal voucher):
// one routine, given the selection, the document table and where its counter comes
// from. The subtotal is the net total with the discount put back and the surcharge
// taken off, after the cancellations of subtotal adjustments.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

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

void GeraSubtotal(const DocumentoSubtotal& tipo, const Faixa& faixa) {
  ProcessaMensagens();
  auto& banco = Estado().BancoDados;
  Registro r(tipo.layout);
  r.Prefixo(EstadoAto().PrefixoRegistro);
  const CancelamentosSubtotal todosCancelamentos;

  auto documentos = banco.OpenRecordset(Selecao(tipo), {dao::Value(faixa.de), dao::Value(faixa.ate)});
  const int colunaId = documentos.FieldIndex("IdDoDocumento"), colunaCoo = documentos.FieldIndex("CooDoDocumento"),
            colunaData = documentos.FieldIndex("DataDoDocumento"),
            colunaContador = documentos.FieldIndex("ContadorDoCoo"),
            colunaLinha = documentos.FieldIndex("LinhaDoDocumento");
  // The document's own columns by position, found once: a read by name looks through them
  // all. A missing one fails at its read as by name.
  const int colunaContadorProprio = documentos.FieldIndex(tipo.contador),
            colunaAcrescimo = documentos.FieldIndex("AcrescimoST"),
            colunaDesconto = documentos.FieldIndex("DescontoST"),
            colunaTotal = documentos.FieldIndex("TotalLiquido"),
            colunaCancelado = documentos.FieldIndex("Cancelado"), colunaOrdem = documentos.FieldIndex("OrdemDA"),
            colunaNome = documentos.FieldIndex("NomeCliente"), colunaCpf = documentos.FieldIndex("CpfCliente");
  auto texto = [&documentos](int coluna) { return documentos.Get(coluna).AsText(); };
  auto textoOuVazio = [&documentos](int coluna) {
    const dao::Value v = documentos.Get(coluna);
    return v.IsNull() ? std::string() : v.AsText();
  };
  ArquivoRegistro arquivo(faixa.arquivo);
  bool primeira = true;
  int64_t anterior = 0;
  for (; !documentos.Eof(); documentos.MoveNext()) {
    ProcessaMensagens();
    // A document's later rows of its table: only its first row counts.
    const int64_t id = documentos.Get(colunaId).integer();
    if (!primeira && id == anterior) continue;
    primeira = false;
    anterior = id;
    const MBancoMFD::DocumentoCOO proprio{documentos.Get(colunaCoo).AsText(), id};
    const std::string data = MBancoMFD::InverteData(
        Numero(MFuncoes::FiltraCaracteres(documentos.Get(colunaData).AsText(), "01234567890"), 8));
    r[tipo.campoCoo] = Numero(proprio.Coo, 6);
    r[8] = data;
    if (!DentroDoPeriodo(data, r[tipo.campoCoo], proprio.Id)) continue;

    // The document's own row, as the first read of a lookup that found none fails.
    const bool temLinha = !documentos.Get(colunaLinha).IsNull();
    auto exigeLinha = [temLinha] {
      if (!temLinha) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
    };
    const dao::Recordset& documento = documentos;
    if (tipo.contadorDoDocumento) exigeLinha();
    r[tipo.campoContador] =
        tipo.contadorDoDocumento ? texto(colunaContadorProprio) : texto(colunaContador);
    exigeLinha();
    // A coupon's subtotal line makes either a discount or a surcharge; the other is null.
    std::string acrescimo = ValorOuZero(textoOuVazio(colunaAcrescimo));
    std::string desconto = ValorOuZero(textoOuVazio(colunaDesconto));
    std::string acrescimoCancelado = "0";
    for (const auto& [valorCancelado, tipoCancelado] : todosCancelamentos.Do(proprio)) {
      const std::string valor = valorCancelado.AsText();
      if (tipoCancelado.AsText() == "1") {
        acrescimo = MBancoMFD::DiferencaValores(acrescimo, valor);
        acrescimoCancelado = MBancoMFD::SomaValores(acrescimoCancelado, valor);
      } else {
        desconto = MBancoMFD::DiferencaValores(desconto, valor);
      }
    }

    // A coupon the decoder ended without its closing has no totals: they read as zero.
    const std::string totalLiquido = ValorOuZero(textoOuVazio(colunaTotal));
    r[9] = MBancoMFD::DiferencaValores(MBancoMFD::SomaValores(totalLiquido, desconto), acrescimo);
    r[14] = totalLiquido;
    r[15] = Verdadeiro(documentos.Get(colunaCancelado)) ? 'S' : 'N';
    r[16] = acrescimoCancelado;
    r[17] = texto(colunaOrdem);
    AjustesSubtotal(documento, desconto, acrescimo, r);
    r[18] = texto(colunaNome);
    r[19] = texto(colunaCpf);
    arquivo.Escreve(r.Linha());
  }
  arquivo.Fecha();
}

}  // namespace

void GeraE14() { GeraE14({INT64_MIN, INT64_MAX, kCupons.arquivo}); }

void GeraE14(const Faixa& faixa) { GeraSubtotal(kCupons, faixa); }

void GeraE19() { GeraSubtotal(kComprovantes, {INT64_MIN, INT64_MAX, kComprovantes.arquivo}); }

}  // namespace MAtoCotepMFD
