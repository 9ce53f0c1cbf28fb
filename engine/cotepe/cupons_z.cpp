// Records E14 (one line per fiscal coupon and per coupon cancellation) and E15 (one line per
// item of a coupon) of the Z-report run. Each document's rows are the ones tied to its COO
// row; an amount a document never got reads as zero.
#include "engine/cotepe/ato_cotep_z.h"
#include "engine/cotepe/layouts_ato.h"
#include "engine/cotepe/registro_ato.h"
#include "engine/database/documento_coo.h"
#include "engine/database/money_texts.h"
#include "engine/database/row_access.h"
#include "engine/field_format.h"
#include "engine/variaveis.h"
#include "platform/dao.h"

namespace MAtoCotepZ {

using namespace AtoCotepe;

namespace {

const std::string kDigitos = "01234567890";
const std::string kSemValor = "00,00";

// The document of a COO row, by the COO as its own rows hold it (six digits).
MBancoMFD::DocumentoCOO DocumentoZ(const dao::Recordset& coo) {
  return {Numero(coo.Text("COO"), 6), coo.Get("Id").integer()};
}

// An item's adjustment without its separator before two decimals (12,34 gives 1234), its
// last eight characters.
std::string SemSeparador(const std::string& valor) {
  const size_t n = valor.size();
  const std::string texto = (n > 3 ? valor.substr(0, n - 3) : std::string()) + (n >= 2 ? valor.substr(n - 2) : valor);
  return texto.size() > 8 ? texto.substr(texto.size() - 8) : texto;
}

// Index 1 to 16: the slot's position, its type and rate as stored (01T1800), from the row at
// that position of Aliquotas; above: the Totalizadores row at the index less 16.
std::string CodigoTotalizador(const std::string& idSituacao) {
  auto& tabela = Estado().Tabela;
  const int16_t indice = MBancoMFD::LeInteiro16(idSituacao);
  std::string codigo;
  if (indice <= 16) {
    const int16_t posicao = MBancoMFD::PosicionaRegistro("Select * From Aliquotas", std::to_string(indice));
    codigo = Numero(std::to_string(posicao), 2) + tabela.TextOrEmpty("Tipo") + tabela.TextOrEmpty("Aliquota");
  } else {
    MBancoMFD::PosicionaRegistro("Select * From Totalizadores", std::to_string(indice - 16));
    codigo = tabela.Text("Totalizador");
  }
  tabela.Close();
  return codigo;
}

}  // namespace

void GeraE14() {
  auto& banco = Estado().BancoDados;
  Registro r(Layout::E14);
  r.Prefixo(EstadoAto().PrefixoRegistroZ);

  auto documentos = banco.OpenRecordset(
      "SELECT * From COO WHERE ((COO.TipoDocumento=\"26\") or (COO.TipoDocumento=\"29\")) ORDER BY COO.Id");
  ArquivoRegistro arquivo("E14.txt");
  for (; !documentos.Eof(); documentos.MoveNext()) {
    const MBancoMFD::DocumentoCOO proprio = DocumentoZ(documentos);
    auto documento = MBancoMFD::AbreLinhasDocumento("CupomFiscal", proprio);
    r[6] = documento.Text("CCF");  // no coupon row: "No current record."
    r[7] = proprio.Coo;
    r[8] = MBancoMFD::InverteData(Numero(MFuncoes::FiltraCaracteres(documentos.Text("Data"), kDigitos), 8));
    std::string desconto = ValorOuZero(documento.TextOrEmpty("DescontoST"));
    std::string acrescimo = ValorOuZero(documento.TextOrEmpty("AcrescimoST"));
    const std::string total = ValorOuZero(documento.TextOrEmpty("TotalLiquido"));
    // Every cancellation of a subtotal adjustment counts, a discount's too, as on the detail
    // tape: the gross amount is then the printed subtotal.
    std::string cancelado = "0";
    {
      auto cancelamento = MBancoMFD::AbreLinhasDocumento("CancelamentoDescontoSubTotal", proprio);
      for (; !cancelamento.Eof(); cancelamento.MoveNext())
        AplicaCancelamentoSubtotal(cancelamento.Text("Desc_Acrescimo"), cancelamento.Text("ValorCancelado"), desconto,
                                   acrescimo, cancelado);
    }
    r[9] = MBancoMFD::DiferencaValores(MBancoMFD::SomaValores(total, desconto), acrescimo);
    r[14] = total;
    r[15] = Verdadeiro(documento.Get("Cancelado")) ? "S" : "N";
    r[16] = cancelado;
    AjustesSubtotal(documento, desconto, acrescimo, r);
    const std::string ordem = documento.TextOrEmpty("OrdemDA");
    r[17] = ordem == "0" ? std::string(" ") : ordem;
    r[18] = documento.TextOrEmpty("NomeCliente");
    r[19] = documento.TextOrEmpty("CpfCliente");
    arquivo.Escreve(r.Linha());
  }
  arquivo.Fecha();
}

void GeraE15() {
  auto& banco = Estado().BancoDados;
  const int16_t casasUnitario = EstadoAto().CasasDecimaisUn;
  Registro r(Layout::E15);
  r.Prefixo(EstadoAto().PrefixoRegistroZ);

  auto cupons = banco.OpenRecordset("SELECT * From COO WHERE COO.TipoDocumento=\"26\" ORDER BY COO.Id;");
  // Without a coupon the file stays empty, as on the detail tape.
  ArquivoRegistro arquivo("E15.txt");
  for (; !cupons.Eof(); cupons.MoveNext()) {
    const MBancoMFD::DocumentoCOO cupom = DocumentoZ(cupons);
    auto itens = MBancoMFD::AbreLinhasDocumento("CupomItens", cupom);
    for (; !itens.Eof(); itens.MoveNext()) {
      const std::string item = itens.Text("Item");
      r[6] = cupom.Coo;
      r[7] = cupons.Text("CCF");
      r[8] = item;
      r[9] = itens.Text("Codigo");
      r[10] = "";
      r[11] = itens.Text("Qtdade");
      r[12] = itens.Text("Unidade");
      r[13] = MBancoMFD::AjustaCasasDecimais(itens.Text("ValorUnitario"), casasUnitario);
      const std::string tipo = itens.Text("TipoDesconto");
      const std::string desconto = itens.Text("Desconto");
      r[14] = "00000000";
      r[15] = "00000000";
      if (desconto != kSemValor) r[tipo == "0" || tipo == "1" ? 14 : 15] = SemSeparador(desconto);
      r[16] = itens.Text("TotalLiquido");
      r[17] = CodigoTotalizador(itens.Text("IdSituacao"));
      r[18] = itens.Text("Cancelado");
      r[19] = itens.Text("QtdadeCancelada");
      r[20] = itens.Text("ValorCancelado");
      r[21] = AcrescimoCancelado(item, cupom);
      r[22] = "T";
      r[23] = itens.Text("CasDecQuant");
      r[24] = itens.Text("CasDecUn");
      arquivo.Escreve(r.Linha());
    }
  }
  arquivo.Fecha();
}

}  // namespace MAtoCotepZ
