// The other documents of the tape: those stored as a COO row only (27, 46) or with their
// credit or debit voucher counter (31, 33, 37); the cancellation of a coupon (29) and of a
// voucher (39, with 390 for a cancelled withdrawal or supply); the cash withdrawal (41) and
// supply (57) with the counter handed back to the decoder; the payment reversal (43) and
// the management report (45).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/builders/documentos_mfd.h"
#include "engine/builders/itens_documento.h"
#include "engine/database/decimal.h"
#include "engine/database/document_rows.h"
#include "engine/database/documento_coo.h"
#include "engine/database/item_reception.h"
#include "engine/database/money_texts.h"
#include "engine/database/pagamentos.h"
#include "engine/database/row_access.h"
#include "engine/database/totais_dia.h"
#include "engine/database/totals_snapshots.h"
#include "engine/erro.h"
#include "engine/kestrodec.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"
#include "mfd/documento_alterado.h"
#include "mfd/totalizadores_relatorio.h"

namespace MBancoMFD {

namespace {

// A document written before a payment reversal that changed it, withdrawn for that reversal:
// its rows go, and the day's totals, which counted it, are no longer the printer's (unless its
// reduction was read already).
void RetiraDocumentoEscrito(MontagemMFD& m, const DocumentoCOO& alvo, const char* porque, bool diaEncerrado,
                            int codigo = 43) {
  auto& banco = Estado().BancoDados;
  GravaCOOEmEspera();
  Estado().Tabela.Close();
  Estado().Tabela2.Close();
  for (const char* tabela : {"CupomItens", "CupomItemDesconto", "CupomItemDescontoCancelamento",
                             "CancelamentoDescontoSubTotal", "CupomFormasPgm", "CupomFiscal",
                             "ComprovanteNaoFiscalItens", "ComprovanteNaoFiscal"})
    banco.Execute(std::string("DELETE FROM ") + tabela + " WHERE IdCOO = ?", {dao::Value(alvo.Id)});
  banco.Execute("DELETE FROM COO WHERE Id = ?", {dao::Value(alvo.Id)});
  if (!diaEncerrado) m.DiaIncompleto = true;
  // Its lines leave the listing too; the day's report, when not read yet, is told its totals lack it.
  RetiraDaListagemDocumento(alvo.Id, diaEncerrado);
  AvisoDeMontagem("ATENCAO: Banco MFD " + CooDaMensagem(alvo.Coo) + ": documento retirado: " + porque + " (" +
                  std::to_string(codigo) + ")");
}

// How far back a COO lies from the document's own, on the counter's cycle (one ahead lies
// almost a cycle back).
int32_t Atras(const std::string& proprio, const std::string& coo) {
  constexpr int32_t kCiclo = 1000000;
  const auto numero = [](const std::string& t) { return static_cast<int32_t>(std::atol(t.c_str()) % kCiclo); };
  return (numero(proprio) - numero(coo) + kCiclo) % kCiclo;
}

// A cancellation or a payment reversal reaches only the last document of its kind read here
// (`ultimo`): naming one further back, or a document of another kind written here, its COO
// was misread. A name between them is of a document not written here (withdrawn already).
bool NomeMalLido(const std::string& proprio, const std::string& nomeado, const std::string& ultimo) {
  if (ultimo.empty() || nomeado == ultimo) return false;
  return Atras(proprio, nomeado) > Atras(proprio, ultimo) || DocumentoAtual(nomeado).Id != 0;
}

// The cancellation or reversal in hand named a document it cannot reach: it goes, and so does
// the document it did reach, written before it without the change.
void RetiraAlteracaoMalLida(MontagemMFD& m, const std::string& proprio, const std::string& nomeado,
                            const std::string& ultimo, const char* oque) {
  const int codigo = Estado().CodigoAtual;
  if (!VoltaAoInicioDocumento()) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
  RetiraDaListagem(MarcasDocumento(), false);
  m.VoltaAoInicio();
  m.DiaIncompleto = true;
  AvisoDeMontagem("ATENCAO: Banco MFD " + CooDaMensagem(proprio) + ": documento retirado: nomeia o COO " + nomeado +
                  ", que nao e o do ultimo " + oque + " (COO " + ultimo + ") (" + std::to_string(codigo) + ")");
  const DocumentoCOO alvo = DocumentoAtual(ultimo);
  const char* porque = codigo == 43 ? "o estorno de pagamento que o alterou foi mal lido"
                                    : "o cancelamento que o cancelou foi mal lido";
  if (alvo.Id != 0) RetiraDocumentoEscrito(m, alvo, porque, false, codigo);
  PulaRestoDocumento(m, IniciaNoLacoMFD);
}

const std::string& Campo(size_t i) { return Estado().Campos[i]; }
Decimal Num(const std::string& texto) { return Decimal::Le(texto); }

void GravaCabecalho() {
  const auto& c = Estado().Campos;
  GravaCOO(c[2], ExtraiData(c[0]), ExtraiHora(c[0]), std::to_string(Estado().CodigoAtual), c[1]);
}

// A document's COO taken from a follow-up item: read as a whole number, six digits.
std::string CooDoItem(const std::string& texto) {
  return CooSeisDigitos(Num(texto).Trunca(0).Abs().Texto(1, 0));
}

std::string Maiusculas(std::string texto) {
  std::transform(texto.begin(), texto.end(), texto.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  return texto;
}

// A cancellation whose document is not in the database (a capture read from a later COO, or
// a document the decoder withdrew): it is stored as a document of its own and changes nothing
// else; the run ends with a warning, not an error.
void CanceladoAusente(int codigo, const std::string& coo, const char* oque, const std::string& cancelado) {
  AvisoDeMontagem("ATENCAO: Banco MFD " + CooDaMensagem(coo) + ": " + oque + " COO " + cancelado +
                  " nao esta na leitura; o cancelamento nao foi aplicado (" + std::to_string(codigo) + ")");
}

// 29: the cancellation of a fiscal coupon, the one its follow-up item names.
void CancelamentoCupom(MontagemMFD& m) {
  auto& banco = Estado().BancoDados;
  SeparaCampos(3);
  const std::string dataHora = Campo(0), ccf = Campo(1), coo = Campo(2);
  GravaCOOCupom(coo, ExtraiData(dataHora), ExtraiHora(dataHora), "29", ccf);
  TomaCampos(1);
  const std::string cancelado = CooDoItem(Campo(0));
  if (NomeMalLido(coo, cancelado, m.UltimoCupom))
    return RetiraAlteracaoMalLida(m, coo, cancelado, m.UltimoCupom, "cupom fiscal");
  bool achado = false;
  {
    // The latest coupon of that COO: after the counter's wrap the old one is not touched.
    auto linha = banco.OpenRecordset("Select top 1 * From CupomFiscal where CupomFiscal.COO = ? ORDER BY Id DESC",
                                     {cancelado});
    if (!linha.Eof()) {
      achado = true;
      linha.Edit();
      linha.Set("Cancelado", true);
      linha.Update();
    }
  }
  {
    auto linha = banco.OpenRecordset("Select * From CupomFiscal");
    linha.AddNew();
    linha.Set("CCF", ccf);
    linha.Set("COO", CooSeisDigitos(coo));
    linha.Update();
  }
  if (!achado) return CanceladoAusente(29, coo, "cupom fiscal", cancelado);
  const std::string icms = MovimentoDesdeAbertura(kMovimentoICMS);
  const std::string iss = MovimentoDesdeAbertura(kMovimentoISSQN);
  RestauraTotais1();
  SomaCampo("TotalizadoresFiscais", "CancelamentoIcms", icms);
  SomaCampo("TotalizadoresFiscais", "CancelamentoISSQN", iss);
  CancelaFormasPagamento(cancelado);
}

// 39: the cancellation of a non-fiscal voucher.
void CancelamentoComprovante(MontagemMFD& m) {
  SeparaCampos(3);
  const std::string coo = Campo(2);
  GravaCabecalho();
  TomaCampos(1);
  const std::string cancelado = CooDoItem(Campo(0));
  if (NomeMalLido(CooSeisDigitos(coo), cancelado, m.UltimoNaoFiscal))
    return RetiraAlteracaoMalLida(m, coo, cancelado, m.UltimoNaoFiscal, "comprovante nao fiscal");
  m.CaixaDesfeito = !m.CooCaixaSalvo.empty() && cancelado == m.CooCaixaSalvo;
  TomaCampos(2);
  const std::string valor = Campo(0), desconto = Campo(1);
  if (AbreDocumento("ComprovanteNaoFiscal", cancelado).Eof()) {
    m.CaixaDesfeito = true;  // nor does its 390 take a totalizer back
    return CanceladoAusente(39, coo, "comprovante nao fiscal", cancelado);
  }
  RestauraTotais1();
  SomaCampo("AcumuladoresNaoFiscal", "CancNaoFiscal", SomaValores(valor, desconto));
  {
    auto linha = AbreDocumento("ComprovanteNaoFiscal", cancelado);
    linha.Edit();
    linha.Set("Cancelado", true);
    linha.Update();
  }
  CancelaFormasPagamento(cancelado);
}

// 390: the totalizer of a cancelled withdrawal or supply, by its name. When the cancellation
// before it went back to the snapshot that withdrawal or supply took, its amount is already
// out of the totalizer and counted as cancelled: taking it again would count it twice.
void TotalizadorCancelado(bool jaDesfeito) {
  SeparaCampos(2);
  if (jaDesfeito) return;
  const std::string valor = Apara(Campo(0)), sigla = Maiusculas(Campo(1));
  SomaCampo("AcumuladoresNaoFiscal", "CancNaoFiscal", valor);
  auto linha = Estado().BancoDados.OpenRecordset("Select * From TotalizadorNaoFiscal");
  for (; !linha.Eof(); linha.MoveNext()) {
    const dao::Value s = linha.Get("Sigla");
    if (s.IsNull() || Maiusculas(s.AsText()) != sigla) continue;
    const std::string atual = linha.Text("ValorAcumulado");
    linha.Edit();
    linha.Set("ValorAcumulado", SubtraiValores(atual, valor));
    linha.Update();
    return;
  }
}

// 41 and 57: a cash withdrawal or supply, its totalizer and the counter handed back.
void MovimentoCaixa(MontagemMFD& m) {
  auto& estado = Estado();
  const bool sangria = estado.CodigoAtual == 41;
  SalvaTotais1();
  SeparaCampos(3);
  m.CooCaixaSalvo = CooSeisDigitos(Campo(2));
  m.UltimoNaoFiscal = m.CooCaixaSalvo;
  GravaCabecalho();
  TomaCampos(1);
  const std::string valor = Campo(0);
  const std::string gnf = Campo(1);
  std::string coo = Campo(2);
  if (sangria) GravaSangria(valor, gnf, coo);
  else GravaSuprimento(valor, gnf, coo);
  // The withdrawal totalizer is the first row (the lowest Id, its row id), the supply the
  // second, as the day's totals hold them.
  std::string con;
  {
    auto& linhas = Totais().Linhas(TabelaDia::TotalizadorNaoFiscal);
    const size_t posicao = sangria ? 0 : 1;
    if (linhas.size() <= posicao) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
    LinhaDia& linha = linhas[posicao];
    con = (Num(linha[ColunaDia::Con].Texto()).Trunca(0) + Decimal::DeInteiro(1)).TextoSimples();
    ValorDia& acumulado = linha[ColunaDia::ValorNaoFiscal];
    const std::string novo = SomaValores(acumulado.Texto(), Apara(valor));
    linha[ColunaDia::Con].Define(con);
    acumulado.Define(novo);
  }
  // The decoder prints the counter as the document's CON and waits for exactly these pairs.
  const std::vector<kestro::ParTotalizador> pares{{"", con}};
  static_assert(kestro::kParesSangriaSuprimento == 1);
  if (pares.size() != static_cast<size_t>(kestro::kParesSangriaSuprimento)) FalhaArgumentoInvalido();
  auto entrega = Requer(KestroDec().Totalizadores, "setKestro_MFD_Totalizadores_Disponibiliza");
  for (const auto& par : pares) entrega(par.Rotulo.c_str(), par.Valor.c_str());
  m.ParesDevidos = false;
}

// Whether a document written took payments a reversal could have moved.
bool TemPagamentos(const DocumentoCOO& documento) {
  Estado().Tabela.Close();
  auto linhas = Estado().BancoDados.OpenRecordset("Select Top 1 Id From CupomFormasPgm where IdCOO = ?",
                                                  {dao::Value(documento.Id)});
  return !linhas.Eof();
}

// 43: a payment reversed on the document in hand.
void EstornoPagamento(MontagemMFD& m) {
  SeparaCampos(3);
  GravaCabecalho();
  const std::string proprio = CooSeisDigitos(Campo(2));
  // The amount, and the COO of the document it names when the decoder hands it: the
  // document read last is not always that one.
  TomaItem(Estado());
  const std::string& linha = Estado().Linha;
  const size_t campos = std::count(linha.begin(), linha.begin() + static_cast<std::ptrdiff_t>(std::min(linha.find('\0'), linha.size())),
                                   kSeparadorCampo);
  SeparaCampos(campos >= 2 ? 2 : 1);
  const std::string valor = Apara(Campo(0));
  const std::string nomeado = campos >= 2 ? Apara(Campo(1)) : std::string();
  const std::string coo = nomeado.empty() ? m.CooAtual : CooSeisDigitos(nomeado);
  if (!nomeado.empty() && NomeMalLido(proprio, coo, m.UltimoCupom))
    return RetiraAlteracaoMalLida(m, proprio, coo, m.UltimoCupom, "cupom fiscal");
  if (GravaEstornoDocumento(valor, coo)) return;
  // Misread (the document or the means it names): the document it changed is written without
  // the change. That is the one named when it took payments, else the last fiscal coupon.
  DocumentoCOO alvo = DocumentoAtual(coo);
  if ((alvo.Id == 0 || !TemPagamentos(alvo)) && !m.UltimoCupom.empty()) alvo = DocumentoAtual(m.UltimoCupom);
  if (alvo.Id != 0) RetiraDocumentoEscrito(m, alvo, "o estorno de pagamento que o alterou foi mal lido", false);
}

// 45: a management report, counted on its title's row.
void RelatorioGerencial(MontagemMFD& m) {
  SeparaCampos(1);
  const std::string posicao = Campo(0);
  TomaCampos(4);
  const std::string dataHora = Campo(0), gnf = Campo(1), coo = Campo(2), grg = Campo(3);
  GravaCOORelatorio(coo, ExtraiData(dataHora), ExtraiHora(dataHora), "45", gnf, gnf);
  m.CooAtual = coo;
  GravaGRG(grg);
  // The report's counter moves in memory: reading the table would first wait for every row
  // still being written behind.
  auto& relatorios = Totais().Linhas(TabelaDia::RelatorioGerencial);
  const int16_t linha = LeInteiro16(posicao);
  const size_t indice = linha > 1 ? static_cast<size_t>(linha - 1) : 0;
  if (indice >= relatorios.size()) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
  ValorDia& cer = relatorios[indice][ColunaDia::CER];
  cer.Define((Num(cer.Texto()).Trunca(0) + Decimal::DeInteiro(1)).TextoSimples());
}

}  // namespace

namespace {

// A payment reversal withdrawn: the document it reversed was written before it unreversed,
// which is not the document the printer recorded. It is the one the decoder names: the day's
// last fiscal coupon before the reversal, or the one the reversal names. Told of it after later
// coupons, the builder's last coupon is no such document: with none named, none goes.
void RetiraEstornado(MontagemMFD& m, const std::string& nomeado, bool diaEncerrado) {
  // A named document not written here (withdrawn already) leaves nothing to withdraw.
  DocumentoCOO alvo;
  if (!nomeado.empty()) alvo = DocumentoAtual(CooSeisDigitos(nomeado));
  if (alvo.Id == 0 && !nomeado.empty()) return;
  if (alvo.Id == 0) {
    AvisoDeMontagem("ATENCAO: Banco MFD " + CooDaMensagem(m.CooAtual) +
                    ": um estorno de pagamento retirado nao diz qual documento alterou (43)");
    return;
  }
  RetiraDocumentoEscrito(m, alvo, "o estorno de pagamento que o alterou foi retirado", diaEncerrado);
}

// A payment reversal withdrawn whose name was misread: the document it changed is the day's
// document before it with a payment by the means it reversed of at least its amount. One
// alone is that document; with several, none of them is shown unchanged, and all go.
void RetiraEstornadoPeloValor(MontagemMFD& m, const std::string& proprio, const std::string& valor,
                              const std::string& meio, bool diaEncerrado) {
  const auto centavos = [](const std::string& t) {
    int64_t v = 0;
    for (char c : t)
      if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
    return v;
  };
  auto& banco = Estado().BancoDados;
  GravaCOOEmEspera();
  Estado().Tabela.Close();
  // The day starts after the last reduction before the reversal.
  std::string inicio = "000000";
  {
    auto z = banco.OpenRecordset("Select Max(COO) As Ultimo From COO where TipoDocumento = '2' and COO < ?",
                                 {dao::Value(proprio)});
    if (!z.Eof() && !z.Get("Ultimo").IsNull()) inicio = z.Text("Ultimo");
  }
  std::vector<DocumentoCOO> alvos;
  auto linhas = banco.OpenRecordset(
      "Select COO, IdCOO, Valor From CupomFormasPgm where IndiceFormasPgm = ? and Cancelado = 0 and COO > ? and "
      "COO < ? ORDER BY Id",
      {dao::Value(meio), dao::Value(inicio), dao::Value(proprio)});
  for (; !linhas.Eof(); linhas.MoveNext()) {
    if (centavos(linhas.Text("Valor")) < centavos(valor)) continue;
    const DocumentoCOO d = DocumentoDaLinha(linhas, "IdCOO");
    if (d.Id != 0 && std::none_of(alvos.begin(), alvos.end(), [&](const DocumentoCOO& a) { return a.Id == d.Id; }))
      alvos.push_back(d);
  }
  linhas.Close();
  if (alvos.empty()) {
    AvisoDeMontagem("ATENCAO: Banco MFD " + CooDaMensagem(proprio) +
                    ": um estorno de pagamento retirado nao diz qual documento alterou (43)");
    return;
  }
  for (const DocumentoCOO& alvo : alvos)
    RetiraDocumentoEscrito(m, alvo,
                           alvos.size() == 1 ? "o estorno de pagamento que o alterou foi retirado"
                                             : "um estorno de pagamento retirado, de COO mal lido, pode te-lo alterado",
                           diaEncerrado);
}

}  // namespace

void RetiraDocumentoAlterado(MontagemMFD& m) {
  const std::string& linha = Estado().Linha;
  const auto campos = std::count(linha.begin(), linha.begin() + static_cast<std::ptrdiff_t>(std::min(linha.find('\0'), linha.size())),
                                 kSeparadorCampo);
  SeparaCampos(campos >= 6 ? 6 : campos >= 4 ? 4 : campos >= 3 ? 3 : campos >= 2 ? 2 : 1);
  if (Apara(Campo(0)) == kestro::kAlteradoPorTextos) {
    // Let go before the next record's texts showed its own last ones slipped.
    if (campos < 2) return;
    const DocumentoCOO alvo = DocumentoAtual(CooSeisDigitos(Apara(Campo(1))));
    if (alvo.Id != 0)
      RetiraDocumentoEscrito(m, alvo, "seus ultimos textos podem ter deslizado", campos >= 3 && Apara(Campo(2)) == "Z",
                             campos >= 4 ? std::atoi(Campo(3).c_str()) : 26);
    return;
  }
  if (Apara(Campo(0)) == kestro::kAlteradoPorEstornoPerdido) {
    // No reversal was read: records lost after the coupon may have held one.
    if (campos < 2) return;
    const DocumentoCOO alvo = DocumentoAtual(CooSeisDigitos(Apara(Campo(1))));
    if (alvo.Id != 0)
      RetiraDocumentoEscrito(m, alvo, "pode ter sido alterado por um estorno de pagamento perdido",
                             campos >= 3 && Apara(Campo(2)) == "Z");
    return;
  }
  const bool porNaoFiscal = Apara(Campo(0)) == kestro::kAlteradoPorNaoFiscal;
  if (porNaoFiscal || Apara(Campo(0)) == kestro::kAlteradoPorParcial) {
    // A value misread, as its day's reduction shows: its day not summed yet.
    if (campos < 2) return;
    const DocumentoCOO alvo = DocumentoAtual(CooSeisDigitos(Apara(Campo(1))));
    if (alvo.Id != 0)
      RetiraDocumentoEscrito(m, alvo,
                             porNaoFiscal ? "seu valor discorda do total nao fiscal da reducao Z"
                                          : "um item seu discorda dos totais parciais da reducao Z",
                             false, campos >= 4 ? std::atoi(Campo(3).c_str()) : porNaoFiscal ? 57 : 26);
    return;
  }
  const int tipo = std::atoi(Campo(0).c_str());
  if (tipo == 43 && campos >= 6)
    return RetiraEstornadoPeloValor(m, Apara(Campo(3)), Apara(Campo(4)), Apara(Campo(5)), Apara(Campo(2)) == "Z");
  if (tipo == 43)
    return RetiraEstornado(m, campos >= 2 ? Apara(Campo(1)) : std::string(), campos >= 3 && Apara(Campo(2)) == "Z");
  const int16_t aberto = m.CodigoAbertura;
  // A voucher's cancellation cancels a voucher, a withdrawal or a supply; a coupon's a coupon.
  const bool doTipo = tipo == 39 ? (aberto == 38 || aberto == 41 || aberto == 57)
                                 : (tipo == 29 || tipo == 30) && aberto == 26;
  if (doTipo && VoltaAoInicioDocumento()) {
    RetiraDaListagem(MarcasDocumento(), false);
    m.VoltaAoInicio();
    m.DiaIncompleto = true;
    // Named by its own COO where its first item states it: CooAtual may be an earlier one's.
    AvisoDeMontagem("ATENCAO: Banco MFD " + CooDaMensagem(m.CooProprio.empty() ? m.CooAtual : m.CooProprio) +
                    ": documento retirado: o cancelamento seguinte, retirado, nao diz se o cancelou (" +
                    std::to_string(tipo) + ")");
    return;
  }
  AvisoDeMontagem("ATENCAO: Banco MFD " + CooDaMensagem(m.CooAtual) +
                  ": um cancelamento retirado nao diz qual documento cancelou (" + std::to_string(tipo) + ")");
}

void RetiraCanceladoPorMalLido(MontagemMFD& m) {
  const int16_t antes = m.CodigoAnterior;
  const std::string& coo = antes == 26 ? m.UltimoCupom : m.UltimoNaoFiscal;
  if ((antes != 26 && antes != 38 && antes != 41 && antes != 57) || coo.empty()) return;
  const DocumentoCOO alvo = DocumentoAtual(coo);
  if (alvo.Id != 0)
    RetiraDocumentoEscrito(m, alvo, "o registro seguinte, mal lido, pode ser o seu cancelamento", false,
                           Estado().CodigoAtual);
}

void TrataOutroDocumento(MontagemMFD& m) {
  const bool caixaDesfeito = m.CaixaDesfeito;
  m.CaixaDesfeito = false;
  DentroDoDocumento(m, [&] {
    switch (Estado().CodigoAtual) {
      case 27:
      case 46:
        SeparaCampos(3);
        GravaCabecalho();
        return;
      case 31:
      case 33:
      case 37:
        SeparaCampos(4);
        GravaCabecalho();
        GravaCDC(Estado().Campos[3]);
        return;
      case 29: return CancelamentoCupom(m);
      case 39: return CancelamentoComprovante(m);
      case 390: return TotalizadorCancelado(caixaDesfeito);
      case 41:
      case 57: return MovimentoCaixa(m);
      case 43: return EstornoPagamento(m);
      case 45: return RelatorioGerencial(m);
      default: RegistroNaoTratado();
    }
  });
}

}  // namespace MBancoMFD
