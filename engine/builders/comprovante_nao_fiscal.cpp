// The non-fiscal voucher (codes 38 and 308) with its inner loop over the voucher's lines:
// customer, items booked to the non-fiscal totalizers, their adjustments and cancellations,
// the subtotal adjustment, payments and reversals, the voucher's cancellation and its end.
#include <cctype>
#include <string>

#include "engine/builders/documentos_mfd.h"
#include "engine/builders/itens_documento.h"
#include "engine/database/decimal.h"
#include "engine/database/document_rows.h"
#include "engine/database/documento_coo.h"
#include "engine/database/item_reception.h"
#include "engine/database/money_texts.h"
#include "engine/database/pagamentos.h"
#include "engine/database/rateio.h"
#include "engine/database/row_access.h"
#include "engine/database/totals_snapshots.h"
#include "engine/field_format.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

struct Comprovante {
  MontagemMFD& m;
  bool FimComprovante = false;
  bool DocumentoCancelado = false;
};

constexpr size_t kCpfMaximo = 14;
constexpr size_t kNomeMaximo = 40;

const std::string& Campo(size_t i) { return Estado().Campos[i]; }
Decimal Num(const std::string& texto) { return Decimal::Le(texto); }

void SomaAcumulador(const char* coluna, const std::string& valor) { SomaCampo("AcumuladoresNaoFiscal", coluna, valor); }
void SubtraiAcumulador(const char* coluna, const std::string& valor) {
  SubtraiCampo("AcumuladoresNaoFiscal", coluna, valor);
}

// The TotalizadorNaoFiscal row at a position (the first being 1), in Tabela.
dao::Recordset& TotalizadorNaPosicao(const std::string& indice) {
  PosicionaRegistro("Select * From TotalizadorNaoFiscal", indice);
  return Estado().Tabela;
}

// ValorAcumulado of the first TotalizadorNaoFiscal row of a Sigla, given the new value.
template <typename F>
void MudaTotalizadorDaSigla(const std::string& sigla, F&& novo) {
  auto linha = Estado().BancoDados.OpenRecordset("Select * From TotalizadorNaoFiscal");
  if (linha.Eof() || !linha.FindFirst("Sigla = ?", {sigla})) return;
  const std::string atual = linha.Text("ValorAcumulado");
  linha.Edit();
  linha.Set("ValorAcumulado", novo(atual));
  linha.Update();
}

dao::Recordset AbreItemComprovante(const Comprovante& c, const std::string& item) {
  auto linha = AbreItem("ComprovanteNaoFiscalItens", item, c.m.CooAtual);
  if (linha.Eof()) linha.Edit();  // no item row: "No current record."
  return linha;
}

// Sub-code 1: the voucher's row with its customer.
void Cliente(Comprovante& c) {
  // The GNF is still in slot 1 from the header's split.
  const std::string gnf = Campo(1);
  std::string& coo = c.m.CooAtual;
  const std::string cooSeis = MFuncoes::FormataCampo(coo, "NUMERO", "ESQUERDA", 6);
  coo = cooSeis;
  SeparaCampos(3);
  auto linha = Estado().BancoDados.OpenRecordset("Select * From ComprovanteNaoFiscal");
  linha.AddNew();
  linha.Set("GNF", gnf);
  linha.Set("COO", cooSeis);
  linha.Set("CpfCliente", Campo(0).empty() ? std::string("0") : Campo(0).substr(0, kCpfMaximo));
  linha.Set("NomeCliente", Campo(1).empty() ? std::string(" ") : Campo(1).substr(0, kNomeMaximo));
  linha.Update();
}

// Sub-code 2: an item booked to a totalizer.
void Item(Comprovante& c) {
  SeparaCampos(1);
  const std::string item = Campo(0);
  TomaCampos(2);
  const std::string indice = Campo(0), nome = Campo(1);
  TomaCampos(1);
  const std::string valor = Campo(0);
  TomaCampos(1);
  const std::string tipo = Apara(Campo(0));
  TomaCampos(1);
  const std::string ajuste = Apara(Campo(0));
  const bool acrescimoItem = Decimal::DeInteiro(1) < Num(tipo);
  {
    auto linha = Estado().BancoDados.OpenRecordset("Select * From ComprovanteNaoFiscalItens");
    linha.AddNew();
    linha.Set("Item", item);
    linha.Set("IndiceTolizador", indice);
    linha.Set("Totalizador", nome);
    linha.Set("ValorRecebimento", valor);
    linha.Set("TipoDesconto", tipo);
    linha.Set("AcrescimoItem", acrescimoItem ? ajuste : std::string("0"));
    linha.Set("DescontoItem", acrescimoItem ? std::string("0") : ajuste);
    linha.Set("COO", c.m.CooAtual);
    linha.Update();
  }
  auto& linha = TotalizadorNaPosicao(indice);
  const std::string con = (Num(linha.Text("Con")) + Decimal::DeInteiro(1)).TextoSimples();
  std::string va = linha.Text("ValorAcumulado");
  if (Num(ajuste).Zero()) {
    va = SomaValores(va, valor);
  } else if (tipo != "0" && tipo != "1") {
    SomaAcumulador("AcreNaoFiscal", ajuste);
    va = SomaValores(SomaValores(va, valor), ajuste);
  } else {
    SomaAcumulador("DescNaoFiscal", ajuste);
    va = SubtraiValores(SomaValores(va, valor), ajuste);
  }
  linha.Edit();
  linha.Set("Con", con);
  linha.Set("ValorAcumulado", va);
  linha.Update();
  linha.Close();
}

// Sub-code 5: an item's discount ("D") or surcharge cancelled.
void CancelamentoAjusteItem(Comprovante& c) {
  SeparaCampos(1);
  const std::string item = Campo(0);
  TomaCampos(2);
  const std::string quantia = Campo(0), tipo = Campo(1);
  std::string indice;
  {
    auto linha = AbreItemComprovante(c, item);
    const std::string tipoItem = linha.Text("TipoDesconto");
    const char* coluna = tipoItem != "0" && tipoItem != "1" ? "AcrescimoItem" : "DescontoItem";
    const std::string atual = linha.Text(coluna);
    indice = linha.Text("IndiceTolizador");
    linha.Edit();
    linha.Set(coluna, DiferencaValores(atual, quantia));
    linha.Update();
  }
  auto& linha = TotalizadorNaPosicao(indice);
  std::string va = linha.Text("ValorAcumulado");
  if (tipo == "D") {
    SubtraiAcumulador("DescNaoFiscal", quantia);
    va = SomaValores(va, quantia);
  } else {
    SubtraiAcumulador("AcreNaoFiscal", quantia);
    va = SubtraiValores(va, quantia);
    SomaAcumulador("CancNaoFiscal", quantia);
  }
  linha.Edit();
  linha.Set("ValorAcumulado", va);
  linha.Update();
  linha.Close();
}

// Sub-codes 6 (item cancelled) and 600 (item reversed within the voucher's cancellation).
void CancelamentoItem(Comprovante& c) {
  auto& banco = Estado().BancoDados;
  const bool estorno = Estado().CodigoAtual == 600;
  SeparaCampos(1);
  const std::string item = Campo(0);
  TomaCampos(1);
  const std::string cancelado = Apara(Campo(0));
  std::string indice, desconto, acrescimo, tipo;
  bool jaCancelado = false;
  {
    auto linha = AbreItemComprovante(c, item);
    indice = linha.Text("IndiceTolizador");
    desconto = linha.Text("DescontoItem");
    acrescimo = linha.Text("AcrescimoItem");
    tipo = linha.Text("TipoDesconto");
    jaCancelado = linha.Get("Cancelado").integer() != 0;
    if (!estorno) {
      linha.Edit();
      linha.Set("Cancelado", true);
      linha.Update();
    }
  }
  if (estorno) {
    auto linha = banco.OpenRecordset(
        "Select * From ComprovanteNaoFiscal where ComprovanteNaoFiscal.Cancelado = False AND "
        "ComprovanteNaoFiscal.COO = ?",
        {c.m.CooAtual});
    if (!linha.Eof()) {
      linha.MoveLast();
      linha.Edit();
      linha.Set("Cancelado", true);
      linha.Update();
    }
  }
  auto& linha = TotalizadorNaPosicao(indice);
  const std::string va = linha.Text("ValorAcumulado");
  const Decimal c_ = Num(cancelado), va_ = Num(va);
  const std::string zero = "0";
  // A total taken below zero keeps its sign; the clamps to "0" are the printer's own.
  std::string novo = SubtraiValores(va, cancelado);
  if (!estorno || !jaCancelado) {
    if (estorno) novo = va_ < c_ ? zero : SubtraiValores(va, cancelado);
    if (!Num(desconto).Zero() && !jaCancelado && (tipo == "0" || tipo == "1")) {
      SubtraiAcumulador("DescNaoFiscal", desconto);
      if (!estorno) novo = va_ < c_ ? zero : SomaValores(novo, desconto);
      else novo = SubtraiValores(va, SubtraiValores(cancelado, desconto));
    }
    if (!Num(acrescimo).Zero() && !jaCancelado) {
      SubtraiAcumulador("AcreNaoFiscal", acrescimo);
      SomaAcumulador("CancNaoFiscal", acrescimo);
      if (estorno) novo = SubtraiValores(va, cancelado);
      novo = SubtraiValores(novo, acrescimo);
    }
  } else {
    novo = va;  // reversing an item already cancelled leaves its totalizer alone
  }
  linha.Edit();
  linha.Set("ValorAcumulado", novo);
  linha.Update();
  linha.Close();
  SomaAcumulador("CancNaoFiscal", cancelado);
  if (estorno) c.DocumentoCancelado = true;
}

// Per-totalizer shares of a subtotal adjustment: n items of a Sigla and its share.
template <typename F>
void PartesPorTotalizador(const std::string& contagem, F&& aplica) {
  for (int32_t n = LeInteiro16(contagem); n >= 1; --n) {
    // Split 2 keeps slot 2, the indicator of the count item.
    TomaCampos(2);
    const std::string sigla = Campo(0), parte = Campo(1);
    if (sigla.empty() || sigla[0] == '\0') continue;
    MudaTotalizadorDaSigla(sigla, [&](const std::string& va) { return aplica(va, parte); });
  }
}

// Sub-code 8: the discount or surcharge on the subtotal, and its shares per totalizer. Its
// amount is booked to the day's non-fiscal discounts or surcharges, which its cancellation
// (9, 900) takes back off.
void AjusteSubtotal(Comprovante& c) {
  SeparaCampos(4);
  const std::string subtotal = Campo(0), tipo = Campo(1), valor = Campo(2), total = Campo(3);
  const std::string montante = DiferencaValores(total, subtotal);
  GravaDescontoAcrescimoComprovante(c.m.CooAtual, tipo, subtotal, valor, total, montante);
  // Types 2 and 3 are surcharges, as the decoder marks their cancellation "A".
  Decimal numeroTipo;
  const bool acrescimo = Decimal::TentaLer(tipo, numeroTipo) && Decimal::DeInteiro(1) < numeroTipo;
  SomaAcumulador(acrescimo ? "AcreNaoFiscal" : "DescNaoFiscal", montante);
  TomaCampos(2);
  TomaCampos(3);
  const std::string contagem = Campo(1), indicador = Campo(2);
  PartesPorTotalizador(contagem, [&](const std::string& va, const std::string& parte) {
    return indicador == "D" ? SubtraiValores(va, parte) : SomaValores(va, parte);
  });
}

// Sub-codes 9 and 900: the subtotal adjustment cancelled (900 within the voucher's
// cancellation, where the decoder sends no line of kind, amount and new subtotal: its first
// item is already the count of the shares).
void CancelamentoAjusteSubtotal(Comprovante& c) {
  const bool estorno = Estado().CodigoAtual == 900;
  SeparaCampos(3);
  if (!estorno) {
    GravaCancelamentoDescontoSubTotal(Campo(0), Apara(Campo(1)), Apara(Campo(2)), c.m.CooAtual);
    TomaCampos(3);
  }
  const std::string quantia = Campo(0), contagem = Campo(1), indicador = Campo(2);
  GravaOrdemDA(false, indicador, c.m.CooAtual, quantia);
  if (indicador == "D") {
    SubtraiAcumulador("DescNaoFiscal", quantia);
  } else {
    SubtraiAcumulador("AcreNaoFiscal", quantia);
    if (estorno) SomaAcumulador("CancNaoFiscal", quantia);
  }
  PartesPorTotalizador(contagem, [&](const std::string& va, const std::string& parte) {
    if (indicador == "A") return SubtraiValores(va, parte);
    return Num(va).Zero() ? va : SomaValores(va, parte);
  });
}

// Sub-code 10: a payment.
void Pagamento(Comprovante& c) {
  GravaPagamentoDocumento({c.m.CooAtual, 0});
}

// Sub-code 11: the voucher cancelled; the totals return to the header's snapshot and its
// items, cancelled ones included, count as cancelled.
void ComprovanteCancelado(Comprovante& c) {
  std::string total = "0";
  {
    auto linha = AbreLinhasDocumento("ComprovanteNaoFiscalItens", DocumentoAtual(c.m.CooAtual));
    for (; !linha.Eof(); linha.MoveNext()) {
      total = FormataValor(Num(total) + Num(linha.Text("ValorRecebimento")), "0.00");
      ProcessaMensagens();
    }
  }
  RestauraTotais1();
  SomaAcumulador("CancNaoFiscal", total);
  CancelaFormasPagamento(c.m.CooAtual);
  c.DocumentoCancelado = true;
}

// Sub-code 14: a payment reversed from one means to another.
void EstornoPagamento(Comprovante& c) {
  SeparaCampos(1);
  const std::string valor = Apara(Campo(0));
  GravaEstornoDocumento(valor, c.m.CooAtual);
}

void Linha(Comprovante& c) {
  auto& estado = Estado();
  switch (estado.CodigoAtual) {
    case 1: return Cliente(c);
    case 2: return Item(c);
    case 5: return CancelamentoAjusteItem(c);
    case 6:
    case 600: return CancelamentoItem(c);
    case 8: return AjusteSubtotal(c);
    case 9:
    case 900: return CancelamentoAjusteSubtotal(c);
    case 10: return Pagamento(c);
    case 11: return ComprovanteCancelado(c);
    case 13: {
      SeparaCampos(1);
      const std::string troco = Apara(Campo(0));
      if (!troco.empty() && !c.DocumentoCancelado) MoveTroco(troco, true);
      c.FimComprovante = true;
      return;
    }
    case 14: return EstornoPagamento(c);
    case 15: c.FimComprovante = true; return;
    case 100: {
      SeparaCampos(2);
      MoveFormaPagamento(Campo(1), Campo(0), false);
      return;
    }
    case 130: {
      SeparaCampos(1);
      MoveTroco(Apara(Campo(0)), false);
      return;
    }
    default: return;  // 3, 4, 7, 12 and 308
  }
}

}  // namespace

void TrataComprovanteNaoFiscal(MontagemMFD& m) {
  auto& estado = Estado();
  m.CaixaDesfeito = false;
  if (estado.CodigoAtual == 38) {
    SeparaCampos(3);
    const auto& c = estado.Campos;
    GravaCOO(c[2], ExtraiData(c[0]), ExtraiHora(c[0]), "38", c[1]);
    m.CooAtual = c[2];
    m.UltimoNaoFiscal = CooSeisDigitos(c[2]);
    SalvaTotais1();
    m.CooCaixaSalvo.clear();
  }
  Comprovante c{m, false, false};
  DentroDoDocumento(m, [&] {
    while (!c.FimComprovante) {
      ProcessaMensagens();
      TomaLinha(kLinhasComprovante);
      Linha(c);
    }
  });
}

}  // namespace MBancoMFD
