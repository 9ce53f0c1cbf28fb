// Payments, cancellations and cash moves.
#include "engine/database/pagamentos.h"

#include "engine/database/decimal.h"
#include "engine/database/documento_coo.h"
#include "engine/database/insercao_preparada.h"
#include "engine/database/money_texts.h"
#include "engine/database/printer_tables.h"
#include "engine/database/row_access.h"
#include "engine/database/totais_dia.h"
#include "engine/field_format.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

// The coupon of the COO, else its voucher.
dao::Recordset AbreCupomOuComprovante(const std::string& coo) {
  // Only when there is no coupon for the COO is the voucher looked up; the returned recordset may
  // be at Eof when neither exists.
  auto linha = AbreDocumento("CupomFiscal", coo);
  if (linha.Eof()) linha = AbreDocumento("ComprovanteNaoFiscal", coo);
  return linha;
}

// A kind is accepted as a letter or as a digit; any other kind changes nothing.
bool EDesconto(const std::string& tipo) { return tipo == "D" || tipo == "0"; }
bool EAcrescimo(const std::string& tipo) { return tipo == "A" || tipo == "1"; }

// A Null OrdemDA matches neither a blank nor a letter.
bool OrdemE(const dao::Recordset& linha, const char* valor) {
  const dao::Value v = linha.Get("OrdemDA");
  return !v.IsNull() && v.AsText() == valor;
}

// Writes only when the current mark equals de, so clearing "D" leaves an "A" alone, and marking
// needs a blank.
void MudaOrdem(dao::Recordset& linha, const char* de, const char* para) {
  if (!OrdemE(linha, de)) return;
  linha.Edit();
  linha.Set("OrdemDA", para);
  linha.Update();
}

// The totalizer's index and name, written into the item row of a cash move.
struct CaixaMovimento {
  const char* Indice;
  const char* Nome;
};
constexpr CaixaMovimento kSangria{"01", "Sangria"};
constexpr CaixaMovimento kSuprimento{"02", "Suprimento"};

std::string SemBrancos(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Writes the voucher row and then its single item. Both inserts are prepared once per thread and
// reused on later calls.
void GravaMovimentoCaixa(const CaixaMovimento& tipo, const std::string& valor, const std::string& gnf,
                         std::string& coo) {
  const std::string cooSeis = MFuncoes::FormataCampo(coo, "NUMERO", "ESQUERDA", 6);
  // Both rows go in behind, after the document's COO row their triggers look up.
  static thread_local InsercaoPreparada comprovante(
      "ComprovanteNaoFiscal", {"GNF", "COO", "CpfCliente", "NomeCliente", "TotalBruto", "TotalLiquido"});
  const std::string total = SemBrancos(valor);
  // The totals get the trimmed value, while the item below keeps valor as it was given.
  comprovante.Insere({gnf, cooSeis, "0", " ", total, total});
  static thread_local InsercaoPreparada item(
      "ComprovanteNaoFiscalItens",
      {"Item", "IndiceTolizador", "Totalizador", "ValorRecebimento", "TipoDesconto", "DescontoItem", "AcrescimoItem", "COO"});
  // The same six digits as the voucher row, so the item joins its voucher.
  item.Insere({"001", tipo.Indice, tipo.Nome, valor, "0", "0", "0", cooSeis});
}

void MoveValorPagamento(ValorDia& acumulado, const std::string& valor, bool soma) {
  if (soma) acumulado.Soma(valor);
  else acumulado.Subtrai(valor);
}

}  // namespace

// Clearing happens whatever the value. Marking is skipped when valor rounds half to even to zero
// cents: "0,004" and "0,005" mark nothing, "0,015" does.
void GravaOrdemDA(bool marca, const std::string& tipo, const std::string& coo, const std::string& valor) {
  auto linha = AbreCupomOuComprovante(coo);
  if (linha.Eof()) return;
  if (!marca) {
    if (EDesconto(tipo)) MudaOrdem(linha, "D", " ");
    if (EAcrescimo(tipo)) MudaOrdem(linha, "A", " ");
    return;
  }
  if (Decimal::Le(valor).ArredondaPar(2).Zero()) return;
  if (EDesconto(tipo)) MudaOrdem(linha, " ", "D");
  if (EAcrescimo(tipo)) MudaOrdem(linha, " ", "A");
}

// Works through the shared Estado().Tabela. The cancellation row is stored first, then the
// document of the COO is found and its TotalLiquido is overwritten.
void GravaCancelamentoDescontoSubTotal(const std::string& tipo, const std::string& valorCancelado,
                                       const std::string& novoSubtotal, const std::string& coo) {
  auto& estado = Estado();
  estado.Tabela = estado.BancoDados.OpenRecordset("Select * From CancelamentoDescontoSubTotal");
  estado.Tabela.AddNew();
  estado.Tabela.Set("Desc_Acrescimo", tipo);
  estado.Tabela.Set("ValorCancelado", valorCancelado);
  estado.Tabela.Set("NovoSubtotal", novoSubtotal);
  estado.Tabela.Set("COO", coo);
  estado.Tabela.Update();
  estado.Tabela = AbreCupomOuComprovante(coo);
  estado.Tabela.Edit();  // no document of the COO: "No current record."
  estado.Tabela.Set("TotalLiquido", novoSubtotal);
  estado.Tabela.Update();
  estado.Tabela.Close();
}

// Every row AbreLinhasDocumento gives for the current document of the COO is edited in turn; the
// shared table is closed at the end.
void CancelaFormasPagamento(const std::string& coo) {
  auto& tabela = Estado().Tabela;
  tabela = AbreLinhasDocumento("CupomFormasPgm", DocumentoAtual(coo));
  for (; !tabela.Eof(); tabela.MoveNext()) {
    tabela.Edit();
    tabela.Set("Cancelado", "True");
    tabela.Update();
  }
  tabela.Close();
}

bool EstornaFormaPagamento(const std::string& indiceEstornado, const std::string& indiceNovo,
                           const std::string& valor, const std::string& coo) {
  auto& estado = Estado();
  auto& tabela = estado.Tabela;
  const DocumentoCOO documento = DocumentoAtual(coo);
  // Of the rows for this means, COO and document id, only the one with the highest Id is
  // cancelled.
  tabela = estado.BancoDados.OpenRecordset(
      "Select TOP 1 * from CupomFormasPgm where IndiceFormasPgm = ? and COO = ? and IdCOO = ? ORDER BY Id DESC",
      {indiceEstornado, coo, documento.Id});
  if (tabela.Eof()) {
    tabela.Close();
    return false;
  }
  tabela.Edit();
  tabela.Set("Cancelado", true);
  tabela.Update();
  tabela = estado.BancoDados.OpenRecordset("Select * From CupomFormasPgm");
  tabela.AddNew();
  tabela.Set("IndiceFormasPgm", indiceNovo);
  tabela.Set("Valor", valor);
  tabela.Set("COO", coo);
  tabela.Update();
  tabela.Close();
  return true;
}

// The index is checked by ConfereLinhaRecusada before anything moves, and the shared table is
// closed before the day's totals are touched.
void MoveFormaPagamento(const std::string& indice, const std::string& valor, bool soma) {
  ConfereLinhaRecusada(TabelaDia::FormasPagamento, indice, "pagamento pelo meio " + indice);
  Estado().Tabela.Close();
  // The row at the position, found as a walk from the first row finds it: an empty table, a
  // walk past the last row or a position out of a whole number's range fail.
  auto& linhas = Totais().Linhas(TabelaDia::FormasPagamento);
  if (linhas.empty()) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
  const int16_t posicao = LeInteiro16(indice);
  // A position of 1 or less walks no steps and takes the first row: "03" takes the third row, and
  // "00" the first.
  const size_t passos = posicao > 1 ? static_cast<size_t>(posicao - 1) : 0;
  if (passos >= linhas.size()) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
  MoveValorPagamento(linhas[passos][ColunaDia::ValorAcumuladoPagamento], valor, soma);
}

// The change row is searched for by its description, ignoring case. When none is found, the
// payment rows are completed and the search runs once more; if it still fails, the call throws as
// DAO does with no current record.
void MoveTroco(const std::string& valor, bool soma) {
  // The first row named 'TROCO' (without regard to case); made when there is none.
  auto troco = [] () -> LinhaDia* {
    for (LinhaDia& linha : Totais().Linhas(TabelaDia::FormasPagamento)) {
      const ValorDia& descricao = linha[ColunaDia::Descricao];
      if (!descricao.Nulo() && MesmoTextoSemCaixa(descricao.Texto(), "TROCO")) return &linha;
    }
    return nullptr;
  };
  LinhaDia* linha = troco();
  if (linha == nullptr) {
    GaranteFormasPagamento();
    linha = troco();
    if (linha == nullptr) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
  }
  MoveValorPagamento((*linha)[ColunaDia::ValorAcumuladoPagamento], valor, soma);
}


void GravaSangria(const std::string& valor, const std::string& gnf, std::string& coo) {
  GravaMovimentoCaixa(kSangria, valor, gnf, coo);
}

void GravaSuprimento(const std::string& valor, const std::string& gnf, std::string& coo) {
  GravaMovimentoCaixa(kSuprimento, valor, gnf, coo);
}

}  // namespace MBancoMFD
