// The fiscal coupon (code 26) with its inner loop over the coupon's lines: the opening, items
// sold, item adjustments and cancellations, the subtotal adjustment and its cancellation,
// payments and reversals, the coupon's cancellation, and the closing that ends the loop.
#include <optional>
#include <string>
#include <vector>

#include "engine/builders/documentos_mfd.h"
#include "engine/builders/itens_documento.h"
#include "engine/builders/situacao_item.h"
#include "engine/database/decimal.h"
#include "engine/database/document_rows.h"
#include "engine/database/documento_coo.h"
#include "engine/database/estado_decodificacao.h"
#include "engine/database/insercao_preparada.h"
#include "engine/database/item_reception.h"
#include "engine/database/money_texts.h"
#include "engine/database/pagamentos.h"
#include "engine/database/rate_totals.h"
#include "engine/database/rateio.h"
#include "engine/database/row_access.h"
#include "engine/database/totais_dia.h"
#include "engine/database/totals_snapshots.h"
#include "engine/field_format.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

struct Cupom {
  MontagemMFD& m;
  bool AjusteSubtotalAberto = false;
  bool CupomComAjusteSubtotal = false;
  bool DocumentoCancelado = false;
  std::string TipoAjusteSubtotal;
  DocumentoCOO Documento;  // the coupon's COO and, once its opening has written it, its COO row
  LinhaCupomEmMaos Linha;  // its CupomFiscal row, held from its opening
};

const std::string& Campo(size_t i) { return Estado().Campos[i]; }
Decimal Num(const std::string& texto) { return Decimal::Le(texto); }

// A rate slot's movements go to its rate's tax.
SituacaoItem Situacao(std::string id, std::string codigo) {
  return SituacaoItem(std::move(id), std::move(codigo), GrupoDaAliquota::PeloTipo);
}

SituacaoItem SituacaoDoItem(const std::string& item, const std::string& coo) {
  return MBancoMFD::SituacaoDoItem(item, coo, GrupoDaAliquota::PeloTipo);
}

bool EDesconto(const std::string& tipo) { return tipo == "0" || tipo == "1"; }

// Code 1: the COO and CupomFiscal rows, and snapshot 1 of the totals as they stand before.
void Abertura(Cupom& c) {
  c.Linha.Grava();  // a second opening: the first one's row goes in first
  SeparaCampos(4);
  LeAliquotasTotalizadores();
  GuardaTotalICMS();
  const std::string dataHora = Campo(0), ccf = Campo(2);
  const std::string coo = CooSeisDigitos(Campo(3));
  const int64_t id = AbreCOOCupom(coo, ExtraiData(dataHora), ExtraiHora(dataHora), ccf);
  c.m.CooAtual = coo;
  c.m.UltimoCupom = coo;
  // The row just added is the latest of its COO.
  c.Documento = {coo, id};
  c.m.CooCaixaSalvo.clear();  // snapshot 1 is the coupon's from here
  TomaCampos(2);
  // Built in place with room for the columns the coupon's later lines add.
  std::vector<ColunaValor> colunas;
  colunas.reserve(LinhaCupomEmMaos::kColunasPrevistas);
  colunas.emplace_back("CCF", dao::Value(ccf));
  colunas.emplace_back("COO", dao::Value(c.Documento.Coo));
  colunas.emplace_back("IdCOO", IdDocumento(c.Documento));
  colunas.emplace_back("CpfCliente", dao::Value(Campo(0).empty() ? std::string("0") : Campo(0)));
  colunas.emplace_back("NomeCliente", dao::Value(Campo(1).empty() ? std::string(" ") : Campo(1)));
  c.Linha.Abre(std::move(colunas));
  // Without its COO row the template ties the row when it is added: add it now.
  if (c.Documento.Id == 0) c.Linha.Grava();
  SalvaTotais1();
}

// Codes 2 and 3: an item sold, its row and the totals it moves.
void ItemVendido(Cupom& c) {
  auto& estado = Estado();
  const auto& campo = estado.Campos;
  SeparaCampos(estado, 2);
  std::string item = campo[0], trunc = campo[1];
  estado.TruncaValores = trunc == "T" ? -1 : 0;
  auto toma = [&estado] {
    TomaCampos(estado, 1);
    return estado.Campos[0];
  };
  std::string codigo = toma(), unidade = toma(), descricao = toma();
  std::string idSituacao = toma(), situacao = toma();
  std::string tipoDesconto = toma().substr(0, 1);
  const std::string descontoDado = toma();
  TomaCampos(estado, 2);
  std::string unitario = campo[0], casasUnitario = campo[1];
  TomaCampos(estado, 2);
  std::string quantidade = campo[0], casasQuantidade = campo[1];
  std::string totalLiquido = toma();

  // Each amount is read once; its "0.00" text and the number that text reads back as go together.
  Decimal brutoLido = ValorDuasCasas(Num(unitario) * Num(quantidade));
  std::string desconto = descontoDado;
  // A discount given as it stands is read after its row is added: a text that is no amount fails there.
  std::optional<Decimal> descontoLido;
  if (tipoDesconto == "0" || tipoDesconto == "2") {
    static const Decimal centesimo = Decimal::Le("0,01");
    descontoLido = ValorDuasCasas(Num(descontoDado) * brutoLido * centesimo);
    desconto = descontoLido->Texto(1, 2);
  } else if (tipoDesconto == "1" || tipoDesconto == "3") {
    descontoLido = ValorDuasCasas(Num(descontoDado));
    desconto = descontoLido->Texto(1, 2);
  }

  // The slot's rate Tipo is looked up once, for the item's slot and its TipoSituacao.
  const int16_t slot = LeInteiro16(idSituacao);
  const bool aliquota = slot <= kUltimoSlotAliquota;
  const std::string tipoAliquota = aliquota ? TipoDaAliquota(idSituacao) : std::string();
  const SituacaoItem s(idSituacao, situacao, GrupoDaAliquota::PeloTipo, slot, tipoAliquota);
  {
    static thread_local InsercaoPreparada linhaItem(
        "CupomItens", {"Item", "Trunc", "Codigo", "Unidade", "Descricao", "IdSituacao", "TipoSituacao", "Situacao",
                       "TipoDesconto", "Desconto", "ValorUnitario", "CasDecUn", "Qtdade", "CasDecQuant",
                       "TotalLiquido", "COO", "IdCOO"});
    std::string tipoSituacao = aliquota ? tipoAliquota : (slot <= 22 ? std::string("T") : std::string("S"));
    linhaItem.Insere({std::move(item), std::move(trunc), std::move(codigo), std::move(unidade), std::move(descricao),
                      std::move(idSituacao), std::move(tipoSituacao), std::move(situacao), tipoDesconto, desconto,
                      std::move(unitario), std::move(casasUnitario), std::move(quantidade), std::move(casasQuantidade),
                      totalLiquido, c.Documento.Coo, IdDocumento(c.Documento)});
  }
  Decimal totalLido;
  if (Decimal::TentaLer(totalLiquido, totalLido)) s.Soma(totalLiquido, totalLido);
  else s.Soma(totalLiquido);
  if (!(descontoLido ? *descontoLido : Num(desconto)).Zero()) {
    if (EDesconto(tipoDesconto)) {
      s.SomaColuna(Movimento::Desconto, desconto);
    } else {
      s.SomaColuna(Movimento::Acrescimo, desconto);
      brutoLido = Num(SomaValores(desconto, brutoLido.Texto(1, 2)));
    }
  }
  static const int kVendaBruta = TotaisDia::Coluna(TabelaDia::TotalizadoresFiscais, "VendaBrutaDiaria");
  MoveCampoDia(TabelaDia::TotalizadoresFiscais, kVendaBruta, brutoLido, true);
}

// Code 4: a discount or surcharge on an item.
void AjusteItem(Cupom& c) {
  auto& banco = Estado().BancoDados;
  SeparaCampos(1);
  const std::string item = Campo(0);
  TomaCampos(1);
  const std::string tipo = Campo(0);
  TomaCampos(1);
  const std::string desconto = Campo(0);
  TomaCampos(1);
  const std::string valorDesconto = Campo(0);
  {
    auto linha = banco.OpenRecordset("Select * From CupomItemDesconto");
    linha.AddNew();
    linha.Set("Item", item);
    linha.Set("TipoDesconto", tipo);
    linha.Set("Desconto", desconto);
    linha.Set("ValorDesconto", valorDesconto);
    linha.Set("COO", c.m.CooAtual);
    linha.Update();
  }
  const std::string quantia = Apara(valorDesconto);
  const SituacaoItem s = MBancoMFD::AjustaItem(item, c.m.CooAtual, tipo, quantia, GrupoDaAliquota::PeloTipo);
  if (!s.Aliquota && !s.TemGrupo()) return;
  if (EDesconto(tipo)) {
    s.Subtrai(quantia);
    s.SomaColuna(Movimento::Desconto, quantia);
  } else {
    s.Soma(quantia);
    s.SomaColuna(Movimento::Acrescimo, quantia);
    SomaCampo("TotalizadoresFiscais", "VendaBrutaDiaria", quantia);
  }
}

// Code 5: the cancellation of an item's discount ("0") or surcharge.
void CancelamentoAjusteItem(Cupom& c) {
  SeparaCampos(1);
  const std::string item = Campo(0);
  TomaCampos(1);
  const std::string tipo = Campo(0);
  TomaCampos(1);
  const std::string valor = Campo(0);
  {
    auto linha = Estado().BancoDados.OpenRecordset("Select * From CupomItemDescontoCancelamento");
    linha.AddNew();
    linha.Set("Item", item);
    linha.Set("TipoDesconto", tipo);
    linha.Set("ValorDesconto", valor);
    linha.Set("COO", c.m.CooAtual);
    linha.Update();
  }
  std::string quantia = Apara(valor);
  auto linha = AbreItem("CupomItens", item, c.m.CooAtual);
  const SituacaoItem s = Situacao(linha.Text("IdSituacao"), linha.Text("Situacao"));
  linha.Edit();
  if (tipo == "0" || tipo == "1") {
    quantia = FormataValor(Num(quantia), "0.00");
    const std::string total = linha.Text("TotalLiquido");
    linha.Set("TotalLiquido", tipo == "0" ? SomaValores(total, quantia) : DiferencaValores(total, quantia));
    linha.Set("Desconto", DiferencaValores(linha.Text("Desconto"), quantia));
  }
  linha.Update();
  linha.Close();
  if (!s.Aliquota && !s.TemGrupo()) return;
  if (Num(tipo).Zero()) {
    s.SubtraiColuna(Movimento::Desconto, quantia);
    s.Soma(quantia);
  } else {
    s.SubtraiColuna(Movimento::Acrescimo, quantia);
    s.SomaColuna(Movimento::Cancelamento, quantia);
    s.Subtrai(quantia);
  }
}

// Codes 6 (whole) and 7 (partial): an item cancelled.
void CancelamentoItem(Cupom& c) {
  const bool parcial = Estado().CodigoAtual == 7;
  SeparaCampos(1);
  if (parcial) Estado().Campos[0] = Apara(Campo(0));
  const std::string item = Campo(0);
  std::string quantia;
  {
    auto linha = AbreItem("CupomItens", item, c.m.CooAtual);
    if (!linha.Eof()) {
      linha.Edit();
      TomaCampos(1);
      if (parcial) {
        linha.Set("QtdadeCancelada", SomaQuantidadeCancelada(linha.Text("QtdadeCancelada"), Apara(Campo(0))));
        TomaCampos(1);
        quantia = Apara(Campo(0));
        linha.Set("ValorCancelado", SomaValores(linha.Text("ValorCancelado"), quantia));
        linha.Set("Cancelado", "P");
        linha.Set("TotalLiquido", DiferencaValores(linha.Text("TotalLiquido"), quantia));
      } else {
        quantia = Apara(Campo(0));
        linha.Set("Cancelado", "S");
      }
    }
    // No item row: storing a row that was not edited fails.
    if (parcial || !linha.Eof()) linha.Update();
  }
  const SituacaoItem s = SituacaoDoItem(item, c.m.CooAtual);
  s.Subtrai(quantia);
  s.SomaColuna(Movimento::Cancelamento, quantia);
}

// Code 8: the discount or surcharge on the subtotal, recorded and spread.
void AjusteSubtotal(Cupom& c) {
  auto& estado = Estado();
  SeparaCampos(2);
  const std::string subtotal = Campo(0), marca = Campo(1);
  estado.TodoTruncCupom = marca;
  estado.TruncaValores = marca == "S" ? -1 : 0;
  TomaCampos(1);
  const std::string tipo = Campo(0);
  TomaCampos(1);
  std::string valor = Campo(0);
  TomaCampos(1);
  const std::string total = Campo(0);
  c.TipoAjusteSubtotal = tipo;
  const std::string montante = DiferencaValores(total, subtotal);
  Decimal lido;
  const bool naoZero = Decimal::TentaLer(valor, lido) && !lido.Zero();
  // A zero adjustment is recorded only while no adjustment stands.
  if (naoZero || !c.AjusteSubtotalAberto) {
    GravaDescontoAcrescimoCupom(c.m.CooAtual, tipo, subtotal, valor, total, montante, &c.Linha);
    c.CupomComAjusteSubtotal = true;
    c.AjusteSubtotalAberto = true;
  }
}

// Code 9: the subtotal adjustment cancelled; the totals return to the snapshot taken just
// before it was spread.
void CancelamentoAjusteSubtotal(Cupom& c) {
  c.AjusteSubtotalAberto = false;
  SeparaCampos(1);
  const std::string tipo = Campo(0);
  TomaCampos(1);
  const std::string cancelado = Apara(Campo(0));
  TomaCampos(1);
  const std::string novoSubtotal = Apara(Campo(0));
  // These read and write the coupon row: it goes in first and is read back from here.
  c.Linha.Grava();
  GravaOrdemDA(false, tipo, c.m.CooAtual, tipo);
  GravaCancelamentoDescontoSubTotal(tipo, cancelado, novoSubtotal, c.m.CooAtual);
  // A discount (by percentage or by value) was spread after snapshot 3, a surcharge after 2.
  const Decimal ajuste = Num(c.TipoAjusteSubtotal);
  if (ajuste.Zero() || ajuste == Decimal::DeInteiro(1)) {
    RestauraTotais3();
    return;
  }
  EstornaAcrescimoSubtotal(cancelado);
}

// Code 10: a payment.
void Pagamento(Cupom& c) {
  GravaPagamentoDocumento(c.Documento);
}

// Code 11: the coupon cancelled; its movement goes to the cancellation totals.
void CupomCancelado(Cupom& c) {
  auto& banco = Estado().BancoDados;
  c.Linha.Grava();  // read back from here
  {
    auto linha = AbreDocumento("CupomFiscal", c.m.CooAtual);
    linha.Edit();
    linha.Set("Cancelado", "True");
    linha.Update();
  }
  const std::string icms = MovimentoDesdeAbertura(kMovimentoICMS);
  const std::string iss = MovimentoDesdeAbertura(kMovimentoISSQN);
  RestauraTotais1();
  SomaCampo("TotalizadoresFiscais", "CancelamentoIcms", icms);
  SomaCampo("TotalizadoresFiscais", "CancelamentoISSQN", iss);
  c.DocumentoCancelado = true;
  if (!c.CupomComAjusteSubtotal) {
    std::string total = "0";
    {
      const DocumentoCOO documento = DocumentoAtual(c.m.CooAtual);
      auto soma = banco.OpenRecordset(
          "SELECT Sum(TotalLiquido) AS Total FROM CupomItens WHERE (((COO)=?) AND ((IdCOO)=?) AND "
          "((Cancelado)=\"N\"))",
          {documento.Coo, documento.Id});
      if (!soma.Get("Total").IsNull()) total = soma.Text("Total");
    }
    total = FormataValor(Num(total), "0.00");
    std::string zero = "0";
    GravaDescontoAcrescimoCupom(c.m.CooAtual, "0", total, zero, total, "0", &c.Linha);
  }
  CancelaFormasPagamento(c.m.CooAtual);
}

// Code 14: a payment reversed from one means to another.
void EstornoPagamento(Cupom& c) {
  SeparaCampos(1);
  const std::string valor = Apara(Campo(0));
  GravaEstornoDocumento(valor, c.m.CooAtual);
}

// Codes 13 and 15: the change, the gross total, the customer and GT; the coupon's amounts
// per rate go to the decoder.
void Fechamento(Cupom& c) {
  SeparaCampos(1);
  const std::string troco = Apara(Campo(0));
  if (!troco.empty() && !c.DocumentoCancelado) MoveTroco(troco, true);
  TomaCampos(1);
  const std::string bruto = Campo(0);
  TomaCampos(4);
  const std::string mensagem = Campo(0), cpf = Campo(1), nome = Campo(2);
  // The GT item belongs to the coupon whether or not its row is there.
  TomaCampos(1);
  const std::string gt = Campo(0);
  std::vector<ColunaValor> colunas{{"MensagemPromocional", dao::Value(mensagem)}};
  if (!cpf.empty()) colunas.emplace_back("CpfCliente", dao::Value(cpf));
  if (!nome.empty()) colunas.emplace_back("NomeCliente", dao::Value(nome));
  colunas.emplace_back("GT", dao::Value(gt));
  colunas.emplace_back("TotalBruto", dao::Value(bruto));
  if (c.Linha.Mantida()) {
    c.Linha.Define(std::move(colunas));
    c.Linha.Grava();
  } else {
    auto linha = AbreDocumento("CupomFiscal", c.m.CooAtual);
    if (!linha.Eof()) {
      linha.Edit();
      for (const auto& [coluna, valor] : colunas) linha.Set(coluna, valor);
      linha.Update();
    }
  }
  EnviaAliquotas();
}

// The coupon's lines up to its closing, or up to an item that is not one of them.
void LinhasDoCupom(Cupom& c) {
  DentroDoDocumento(c.m, [&] {
    for (;;) {
      ProcessaMensagens();
      TomaLinha(kLinhasCupom);
      switch (Estado().CodigoAtual) {
        case 1: Abertura(c); break;
        case 2:
        case 3: ItemVendido(c); break;
        case 4: AjusteItem(c); break;
        case 5: CancelamentoAjusteItem(c); break;
        case 6:
        case 7: CancelamentoItem(c); break;
        case 8: AjusteSubtotal(c); break;
        case 9: CancelamentoAjusteSubtotal(c); break;
        case 10: Pagamento(c); break;
        case 11: CupomCancelado(c); break;
        case 14: EstornoPagamento(c); break;
        case 13:
        case 15:
          Fechamento(c);
          ProcessaMensagens();
          return;
        default: break;  // 12
      }
    }
  });
}

}  // namespace

void TrataCupomFiscal(MontagemMFD& m) {
  m.CaixaDesfeito = false;
  Cupom c{m, false, false, false, {}, {m.CooAtual, 0}, {}};
  try {
    LinhasDoCupom(c);
  } catch (...) {
    // The coupon row goes in as it stands, as the rows stored before an error stay.
    try {
      c.Linha.Grava();
    } catch (...) {
    }
    throw;
  }
  // A coupon the decoder ended without its closing.
  c.Linha.Grava();
  // The coupon's items set the truncation mark; it describes nothing after them.
  EncerraTruncamento();
}

}  // namespace MBancoMFD
