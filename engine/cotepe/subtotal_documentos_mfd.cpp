// Records E14 (one line per fiscal coupon) and E19 (one line per non-fiscal voucher):
// one routine, given the selection, the document table and where its counter comes
// from. The subtotal is the net total with the discount put back and the surcharge
// taken off, after the cancellations of subtotal adjustments.
#include <cstdint>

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
  const char* selecao;         // the documents of a range of COO.Id, in its order
  const char* tabela;          // their own rows
  const char* contador;        // CCF or GNF
  bool contadorDoDocumento;    // read from the document row (CCF) or from the COO row (GNF)
  size_t campoContador;
  size_t campoCoo;
};

const DocumentoSubtotal kCupons{
    Layout::E14, "E14.txt",
    "SELECT * From COO WHERE (COO.TipoDocumento=\"26\") AND COO.Id >= ? AND COO.Id <= ? ORDER BY COO.Id",
    "CupomFiscal", "CCF", true, 6, 7};

const DocumentoSubtotal kComprovantes{
    Layout::E19, "E19.txt",
    "SELECT * From COO WHERE ((COO.TipoDocumento=\"38\") or (COO.TipoDocumento=\"41\") or "
    "(COO.TipoDocumento=\"57\")) AND COO.Id >= ? AND COO.Id <= ? ORDER BY COO.Id",
    "ComprovanteNaoFiscal", "GNF", false, 7, 6};

void GeraSubtotal(const DocumentoSubtotal& tipo, const Faixa& faixa) {
  ProcessaMensagens();
  auto& banco = Estado().BancoDados;
  Registro r(tipo.layout);
  r.Prefixo(EstadoAto().PrefixoRegistro);

  auto documentos = banco.OpenRecordset(tipo.selecao, {dao::Value(faixa.de), dao::Value(faixa.ate)});
  ArquivoRegistro arquivo(faixa.arquivo);
  for (; !documentos.Eof(); documentos.MoveNext()) {
    ProcessaMensagens();
    const MBancoMFD::DocumentoCOO proprio = MBancoMFD::DocumentoDaLinha(documentos);
    const std::string data =
        MBancoMFD::InverteData(Numero(MFuncoes::FiltraCaracteres(documentos.Text("Data"), "01234567890"), 8));
    r[tipo.campoCoo] = Numero(proprio.Coo, 6);
    r[8] = data;
    if (!DentroDoPeriodo(data, r[tipo.campoCoo], proprio.Id)) continue;

    auto documento = MBancoMFD::AbreLinhasDocumento(tipo.tabela, proprio);
    r[tipo.campoContador] = tipo.contadorDoDocumento ? documento.Text(tipo.contador) : documentos.Text(tipo.contador);
    // A coupon's subtotal line makes either a discount or a surcharge; the other is null.
    std::string acrescimo = ValorOuZero(documento.TextOrEmpty("AcrescimoST"));
    std::string desconto = ValorOuZero(documento.TextOrEmpty("DescontoST"));
    std::string acrescimoCancelado = "0";
    auto cancelamentos = MBancoMFD::AbreLinhasDocumento("CancelamentoDescontoSubTotal", proprio);
    for (; !cancelamentos.Eof(); cancelamentos.MoveNext()) {
      const std::string valor = cancelamentos.Text("ValorCancelado");
      if (cancelamentos.Text("Desc_Acrescimo") == "1") {
        acrescimo = MBancoMFD::DiferencaValores(acrescimo, valor);
        acrescimoCancelado = MBancoMFD::SomaValores(acrescimoCancelado, valor);
      } else {
        desconto = MBancoMFD::DiferencaValores(desconto, valor);
      }
    }
    cancelamentos.Close();

    // A coupon the decoder ended without its closing has no totals: they read as zero.
    const std::string totalLiquido = ValorOuZero(documento.TextOrEmpty("TotalLiquido"));
    r[9] = MBancoMFD::DiferencaValores(MBancoMFD::SomaValores(totalLiquido, desconto), acrescimo);
    r[14] = totalLiquido;
    r[15] = Verdadeiro(documento.Get("Cancelado")) ? "S" : "N";
    r[16] = acrescimoCancelado;
    r[17] = documento.Text("OrdemDA");
    AjustesSubtotal(documento, desconto, acrescimo, r);
    r[18] = documento.Text("NomeCliente");
    r[19] = documento.Text("CpfCliente");
    arquivo.Escreve(r.Linha());
  }
  arquivo.Fecha();
}

}  // namespace

void GeraE14() { GeraE14({INT64_MIN, INT64_MAX, kCupons.arquivo}); }

void GeraE14(const Faixa& faixa) { GeraSubtotal(kCupons, faixa); }

void GeraE19() { GeraSubtotal(kComprovantes, {INT64_MIN, INT64_MAX, kComprovantes.arquivo}); }

}  // namespace MAtoCotepMFD
