// The fiscal coupon of a Z report (code 26) with its loop over the coupon's lines: the
// opening, items sold, item adjustments and cancellations, the subtotal adjustment and its
// cancellation, payments and reversals, the coupon's cancellation, and the closing that
// ends the loop. Each line takes its follow-up items in the number the decoder sends.
#include <string>

#include "engine/builders/documentos_mfd.h"
#include "engine/builders/documentos_z.h"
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
#include "engine/database/totals_snapshots.h"
#include "engine/erro.h"
#include "engine/database/totais_dia.h"
#include "engine/field_format.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"
#include "mfd/documento_interrompido.h"
#include "mfd/linhas_cupom_rz.h"

namespace MBancoMFD {

namespace {

using kestro::LinhaCupomRZ;

const std::string& Campo(size_t i) { return Estado().Campos[i]; }
Decimal Num(const std::string& texto) { return Decimal::Le(texto); }
bool EDesconto(const std::string& tipo) { return tipo == "0" || tipo == "1"; }

// The items of the coupon line in hand: its first, which the handler splits, and its
// follow-ups in the number the decoder sends, each under the line's own code. The decoder's
// end, fatal and unsupported-document items end the coupon wherever they come; an item of
// another code is out of step with the decoder and ends the build.
class Linha {
 public:
  explicit Linha(const LinhaCupomRZ& linha) : codigo_(Estado().CodigoAtual), restantes_(linha.Itens - 1) {}

  // The next follow-up with n fields split; returns its first field.
  const std::string& Toma(int16_t n = 1) {
    if (restantes_ <= 0) Fora();
    --restantes_;
    TomaItem();
    if (Estado().CodigoAtual != codigo_) Fora();
    SeparaCampos(n);
    return Campo(0);
  }

 private:
  [[noreturn]] void Fora() const {
    throw ErroEngine(kErroArgumentoInvalido, "Registro (COD = " + std::to_string(Estado().CodigoAtual) +
                                                 ") fora de sequencia na linha " + std::to_string(codigo_) +
                                                 " do cupom");
  }
  int16_t codigo_;
  int restantes_;
};

// The payment service takes the line's two follow-ups itself.
static_assert(kestro::LinhaCupomRZDe(10)->Itens == 3);

// A rate slot's adjustments and cancellations go to the ICMS columns whatever the rate's
// type; a totalizer's by its code's side, and none for a code of neither side.
SituacaoItem SituacaoZ(std::string slot, std::string codigo) {
  return SituacaoItem(std::move(slot), std::move(codigo), GrupoDaAliquota::SempreICMS);
}

// An item cancelled whole or in part: the amount off its slot, into the cancellations.
void CancelaNosTotais(const std::string& item, const std::string& coo, const std::string& valor) {
  const SituacaoItem s = SituacaoDoItem(item, coo, GrupoDaAliquota::SempreICMS);
  s.Subtrai(valor);
  s.SomaColuna(Movimento::Cancelamento, valor);
}

// A cancelled quantity or value added to what the item had: with two decimals (a comma third
// from its end) as an amount, else as a quantity of three.
std::string SomaCancelada(const std::string& anterior, const std::string& somado) {
  if (somado.size() < 3) FalhaArgumentoInvalido();
  return somado[somado.size() - 3] == ',' ? SomaValores(anterior, somado) : SomaQuantidades(anterior, somado);
}

// 1: the coupon's COO row and CupomFiscal row, and snapshot 1 of the totals before its items.
// The COO row holds the coupon's COO as its other rows do, six digits.
void Abertura(MontagemZ& m, Linha& l) {
  SeparaCampos(4);
  const std::string dataHora = Campo(0), ccf = Campo(2);
  std::string coo = Campo(3);
  const std::string cooCupom = MFuncoes::FormataCampo(coo, "NUMERO", "ESQUERDA", 6);
  m.CooAtual = coo;
  GravaCOOCupom(m.CooAtual, ExtraiData(dataHora), ExtraiHora(dataHora), "26", ccf);
  m.Cupom = DocumentoAtual(m.CooAtual);
  l.Toma(3);
  static thread_local InsercaoPreparada linhaCupom("CupomFiscal", {"CCF", "COO", "IdCOO", "CpfCliente", "NomeCliente"});
  linhaCupom.Insere({ccf, cooCupom, dao::Value(m.Cupom.Id), Campo(0).empty() ? std::string("0") : Campo(0),
                     Campo(1).empty() ? std::string(" ") : Campo(1)});
  SalvaTotais1();
}

// 2 and 3: an item sold, its row and the totals it moves.
void ItemVendido(MontagemZ& m, Linha& l) {
  auto& estado = Estado();
  SeparaCampos(2);
  const std::string item = Campo(0), trunc = Campo(1);
  estado.TruncaValores = trunc == "T" ? -1 : 0;
  const std::string codigo = l.Toma(), unidade = l.Toma(), slot = l.Toma(), situacao = l.Toma();
  const std::string tipo = l.Toma();
  m.UltimoTipoAjuste = tipo;
  const std::string dado = l.Toma();
  l.Toma(2);
  const std::string preco = Campo(0), casasPreco = Campo(1);
  l.Toma(2);
  const std::string quantidade = Campo(0), casasQuantidade = Campo(1);
  const std::string total = l.Toma();
  ConfereLinhaRecusada(TabelaDia::Aliquotas, slot, "item " + Apara(item) + " na aliquota " + slot);

  const std::string bruto = FormataValor(Num(preco) * Num(quantidade), "0.00");
  std::string ajuste = dado;
  if (tipo == "0" || tipo == "2") ajuste = FormataValor(Num(dado) * Num(bruto) * Decimal::Le("0,01"), "0.00");
  else if (tipo == "1" || tipo == "3") ajuste = FormataValor(Num(dado), "0.00");
  static thread_local InsercaoPreparada linhaItem(
      "CupomItens", {"Item", "Trunc", "Codigo", "Unidade", "IdSituacao", "Situacao", "TipoDesconto", "ValorUnitario",
                     "CasDecUn", "Qtdade", "CasDecQuant", "Desconto", "TotalLiquido", "COO", "IdCOO"});
  linhaItem.Insere({item, trunc, codigo, unidade, slot, situacao, tipo, preco, casasPreco, quantidade,
                    casasQuantidade, ajuste, total, m.Cupom.Coo, IdDocumento(m.Cupom)});
  const SituacaoItem s = SituacaoZ(slot, situacao);
  s.Soma(total);
  if (!Num(ajuste).Zero()) s.SomaColuna(EDesconto(tipo) ? Movimento::Desconto : Movimento::Acrescimo, ajuste);
  SomaCampo("TotalizadoresFiscais", "VendaBrutaDiaria", bruto);
}

// A row of an item's adjustment or of its cancellation, tied to the coupon.
void LinhaAjuste(const char* consulta, const MontagemZ& m, const std::string& item, const std::string& tipo,
                 const std::string& valor) {
  auto linha = Estado().BancoDados.OpenRecordset(consulta);
  linha.AddNew();
  linha.Set("Item", item);
  linha.Set("TipoDesconto", tipo);
  linha.Set("ValorDesconto", valor);
  LigaDocumento(linha, m.Cupom);
  linha.Update();
}

// 4: a discount or surcharge given on an item after it was sold.
void AjusteItem(MontagemZ& m, Linha& l) {
  SeparaCampos(1);
  const std::string item = Campo(0);
  const std::string tipo = l.Toma();
  m.UltimoTipoAjuste = tipo;
  l.Toma();  // the adjustment as given
  const std::string valor = l.Toma();
  const std::string quantia = Apara(valor);
  LinhaAjuste("Select * From CupomItemDesconto", m, item, tipo, valor);
  const SituacaoItem s = MBancoMFD::AjustaItem(item, m.CooAtual, tipo, quantia, GrupoDaAliquota::SempreICMS);
  if (EDesconto(tipo)) {
    if (!s.TemGrupo()) return;
    s.Subtrai(quantia);
    s.SomaColuna(Movimento::Desconto, quantia);
    return;
  }
  if (s.TemGrupo()) {
    s.Soma(quantia);
    s.SomaColuna(Movimento::Acrescimo, quantia);
  }
  SomaCampo("TotalizadoresFiscais", "VendaBrutaDiaria", quantia);
}

// 5: the cancellation of an item's discount (type 0) or surcharge (any other number).
void CancelamentoAjusteItem(MontagemZ& m, Linha& l) {
  SeparaCampos(1);
  const std::string item = Campo(0);
  const std::string tipo = l.Toma();
  m.UltimoTipoAjuste = tipo;
  const std::string valor = l.Toma();
  const std::string quantia = Apara(valor);
  LinhaAjuste("Select * From CupomItemDescontoCancelamento", m, item, tipo, valor);
  auto linha = AbreItem("CupomItens", item, m.CooAtual);
  const SituacaoItem s = SituacaoZ(linha.Text("IdSituacao"), linha.Text("Situacao"));
  const bool desconto = Num(tipo).Zero();
  const std::string total = linha.Text("TotalLiquido"), ajuste = linha.Text("Desconto");
  linha.Edit();
  linha.Set("TotalLiquido", desconto ? SomaValores(total, quantia) : DiferencaValores(total, quantia));
  linha.Set("Desconto", DiferencaValores(ajuste, quantia));
  linha.Update();
  linha.Close();
  if (!s.TemGrupo()) return;
  if (desconto) {
    s.SubtraiColuna(Movimento::Desconto, quantia);
    s.Soma(quantia);
  } else {
    s.SubtraiColuna(Movimento::Acrescimo, quantia);
    s.Subtrai(quantia);
  }
}

// 6: an item cancelled whole. A ticket hands the cancellation twice, around the cancellation
// of the item's adjustment: an item already cancelled is not booked again.
void CancelamentoItem(MontagemZ& m, Linha& l) {
  SeparaCampos(1);
  const std::string item = Campo(0);
  const std::string valor = l.Toma();
  const std::string quantia = Apara(valor);
  {
    auto linha = AbreItem("CupomItens", item, m.CooAtual);
    if (!linha.Eof()) {
      if (linha.TextOrEmpty("Cancelado") == "S") return;
      linha.Edit();
      linha.Set("QtdadeCancelada", SomaCancelada(linha.Text("QtdadeCancelada"), linha.Text("Qtdade")));
      linha.Set("Cancelado", "S");
      linha.Set("ValorCancelado", SomaCancelada(linha.Text("ValorCancelado"), valor));
      linha.Update();
    }
  }
  CancelaNosTotais(item, m.CooAtual, quantia);
}

// 7: part of an item cancelled: its quantity in thousandths, then its value.
void CancelamentoParcial(MontagemZ& m, Linha& l) {
  SeparaCampos(1);
  const std::string item = Campo(0);
  std::string valor;
  {
    auto linha = AbreItem("CupomItens", item, m.CooAtual);
    if (!linha.Eof()) {
      linha.Edit();
      const std::string quantidade = Apara(l.Toma());
      linha.Set("QtdadeCancelada", SomaQuantidadeCancelada(linha.Text("QtdadeCancelada"), quantidade));
      valor = Apara(l.Toma());
      linha.Set("ValorCancelado", SomaValores(linha.Text("ValorCancelado"), valor));
      linha.Set("Cancelado", "P");
      linha.Set("TotalLiquido", DiferencaValores(linha.Text("TotalLiquido"), valor));
    }
    linha.Update();  // no item row: nothing was edited, and storing fails
  }
  CancelaNosTotais(item, m.CooAtual, valor);
}

// 8: the discount or surcharge on the subtotal, recorded and spread.
void AjusteSubtotal(MontagemZ& m, Linha& l) {
  SeparaCampos(2);
  const std::string subtotal = Campo(0);
  const std::string tipo = l.Toma();
  m.UltimoTipoAjuste = tipo;
  const std::string dado = l.Toma();
  const std::string total = l.Toma();
  const std::string montante = DiferencaValores(total, subtotal);
  const bool acrescimo = tipo == "2" || tipo == "3";
  {
    auto linha = AbreDocumento("CupomFiscal", m.CooAtual);
    if (!linha.Eof()) {
      const bool marca = Decimal() < Num(montante).ArredondaPar(2) && linha.TextOrEmpty("OrdemDA") == " ";
      // A coupon without an adjustment so far has no amount in the column.
      auto acumula = [&](const char* coluna) {
        const std::string atual = linha.TextOrEmpty(coluna);
        return SomaValores(atual.empty() ? std::string("0") : atual, montante);
      };
      linha.Edit();
      linha.Set("SubTotal", subtotal);
      linha.Set("TotalLiquido", total);
      if (EDesconto(tipo)) {
        if (marca) linha.Set("OrdemDA", "D");
        linha.Set("DescontoST", acumula("DescontoST"));
      }
      if (acrescimo) {
        if (marca) linha.Set("OrdemDA", "A");
        linha.Set("AcrescimoST", acumula("AcrescimoST"));
      }
      linha.Update();
    }
  }
  if (dado.empty() || dado == "0,00") return;
  if (EDesconto(tipo)) {
    SalvaTotais3();
    RateiaDesconto(subtotal, tipo, dado, total);
  } else {
    SalvaTotais2();
    RateiaAcrescimo(subtotal, tipo, dado, total);
    SomaCampo("TotalizadoresFiscais", "VendaBrutaDiaria", montante);
  }
}

// What the coupon moved on each tax since its opening, read before a restore.
std::pair<std::string, std::string> MovimentoDoCupom() {
  return {MovimentoDesdeAbertura(kMovimentoICMS), MovimentoDesdeAbertura(kMovimentoISSQN)};
}

void SomaCancelamentos(const std::pair<std::string, std::string>& movimento) {
  SomaCampo("TotalizadoresFiscais", "CancelamentoIcms", movimento.first);
  SomaCampo("TotalizadoresFiscais", "CancelamentoISSQN", movimento.second);
}

// 9: the subtotal adjustment cancelled: the coupon's net total becomes the new total, and
// the totals return to the snapshot taken before the adjustment was spread; a cancelled
// surcharge goes to the cancellations, and nothing else of the coupon does.
void CancelamentoAjusteSubtotal(MontagemZ& m, Linha& l) {
  SeparaCampos(1);
  const std::string cancelado = Campo(0);
  const std::string quantia = Apara(l.Toma());
  const std::string novoTotal = Apara(l.Toma());
  GravaOrdemDA(false, cancelado, m.CooAtual, quantia);
  GravaCancelamentoDescontoSubTotal(cancelado, quantia, novoTotal, m.CooAtual);
  const Decimal tipo = Num(m.UltimoTipoAjuste);
  if (tipo.Zero() || tipo == Decimal::DeInteiro(1)) {
    RestauraTotais3();
    return;
  }
  EstornaAcrescimoSubtotal(quantia);
}

// 11: the coupon cancelled; the totals return to its opening and its movement goes to the
// cancellations. Its closing still follows.
void CupomCancelado(MontagemZ& m) {
  {
    auto linha = AbreDocumento("CupomFiscal", m.CooAtual);
    linha.Edit();  // no coupon row: "No current record."
    linha.Set("Cancelado", "True");
    linha.Update();
  }
  const auto movimento = MovimentoDoCupom();
  RestauraTotais1();
  SomaCancelamentos(movimento);
  m.CupomCancelado = true;
}

// 14: an amount moved from one payment means to another.
void EstornoPagamento(Linha& l) {
  SeparaCampos(1);
  const std::string valor = Apara(Campo(0));
  MoveFormaPagamento(Apara(l.Toma()), valor, false);
  MoveFormaPagamento(Apara(l.Toma()), valor, true);
}

// 13 and 15: the change, the gross total and the promotional message, as many items as the
// decoder sends; the coupon's GT is not among them and stays empty.
void Fechamento(const MontagemZ& m, Linha& l) {
  SeparaCampos(1);
  const std::string troco = Apara(Campo(0));
  if (!troco.empty() && !m.CupomCancelado) MoveTroco(troco, true);
  const std::string bruto = l.Toma();
  const std::string mensagem = l.Toma();
  auto linha = AbreDocumento("CupomFiscal", m.CooAtual);
  if (linha.Eof()) return;
  linha.Edit();
  linha.Set("MensagemPromocional", mensagem);
  linha.Set("TotalBruto", bruto);
  linha.Update();
}

// The line an item opens: its code and the fields of its first item, unless it has the
// shape of an item the builder's loop takes (a register of the same code).
const LinhaCupomRZ* LinhaDoItem(int16_t codigo, int16_t campos) {
  const LinhaCupomRZ* linha = kestro::LinhaCupomRZDe(codigo);
  if (linha != nullptr && linha->Campos != campos && TratadoNoLacoZ(codigo, campos)) return nullptr;
  return linha;
}

}  // namespace

void TrataCupomZ(MontagemZ& m) {
  auto& estado = Estado();
  m.CupomCancelado = false;
  m.CupomRetirado = false;
  DentroDoDocumento(m, [&] {
    for (;;) {
      ProcessaMensagens();
      AguardaRegistro(estado.CodigoAtual, estado.Linha);
      const int16_t codigo = estado.CodigoAtual;
      const int16_t campos = ContaCampos();
      const LinhaCupomRZ* linha = LinhaDoItem(codigo, campos);
      if (linha == nullptr) {
        // The decoder ended the coupon without its closing, or its run: the item is the
        // loop's. Anything else is passed over.
        if (EFimDoDecoder(codigo) || codigo == kestro::kItemDocumentoInterrompido ||
            TratadoNoLacoZ(codigo, campos))
          throw ControleNoDocumento{};
        continue;
      }
      Linha l(*linha);
      switch (linha->SubCodigo) {
        case 1: Abertura(m, l); break;
        case 2:
        case 3: ItemVendido(m, l); break;
        case 4: AjusteItem(m, l); break;
        case 5: CancelamentoAjusteItem(m, l); break;
        case 6: CancelamentoItem(m, l); break;
        case 7: CancelamentoParcial(m, l); break;
        case 8: AjusteSubtotal(m, l); break;
        case 9: CancelamentoAjusteSubtotal(m, l); break;
        case 10: GravaPagamentoDocumento(m.Cupom); break;
        case 11: CupomCancelado(m); break;
        case 14: EstornoPagamento(l); break;
        case 13:
        case 15:
          Fechamento(m, l);
          return;
        default: break;
      }
    }
  });
  // The coupon's items set the truncation mark; it describes nothing after them.
  EncerraTruncamento();
  // The capture was cut or damaged inside the coupon (the decoder's warning before its
  // closing): what was read of it is not the coupon the printer closed.
  if (m.ItemPendente && estado.CodigoAtual == 889 && VoltaAoInicioDocumento()) m.VoltaAoInicio();
}

}  // namespace MBancoMFD
