// The document records of the detail tape read from streams made by the capture writer,
// through the real stream readers, into a memory sink: items, key listing lines, kept state.
#include "mfd/documentos_mfd.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mfd/cabecalhos_documento.h"
#include "mfd/estado_decodificador.h"
#include "mfd/fluxo_mfd.h"
#include "mfd/guarda_textos.h"
#include "testing/itens_teste.h"
#include "testing/capture_records_documentos.h"
#include "testing/saida_memoria.h"

namespace kestro::mfd {
namespace {

using Item = std::pair<int32_t, std::string>;

using testkit::Campos;

// 01/01/2010 10:00:00 in seconds since 01/01/2000.
constexpr uint64_t kCarimbo = 315655200;

// Maps each three-digit record type to the reader that consumes the rest of that record. Types 32
// and 33 share Registro32. Type 3 maps to a reader that reads nothing, so such a record uses up
// only its type digits. The static map is built on the first call and then shared by every test.
const std::map<int, LeitorRegistro>& Leitores() {
  static const std::map<int, LeitorRegistro> leitores{
      {31, Registro31}, {32, Registro32}, {33, Registro32}, {35, Registro35}, {37, Registro37},
      {38, Registro38}, {39, Registro39}, {41, Registro41}, {42, Registro42}, {43, Registro43},
      {45, Registro45}, {46, Registro46}, {47, Registro47}, {57, Registro57}, {58, Registro58},
      {3, [](Decodificador&) {}}};
  return leitores;
}

// Each test builds a capture, calls Decodifica to run the readers over it into saida, then checks
// the sink's items and listing through the helpers below. gtest makes a fresh fixture for each
// test, so rodada starts at zero every time.
class Documentos : public ::testing::Test {
 protected:
  // The state is reset first, then the name tables are filled. The captures use totalizers 3 to 5,
  // payment forms 1, 2, 3 and 21, and reports 1 and 2, so those indexes give the names the
  // expected lines hold. Indexes left unset, such as totalizer 99 or payment form 99, show an
  // empty name.
  void SetUp() override {
    testkit::PreparaEstado(saida);
    Kestro_MFD_IniciaTitulos();
    Kestro_MFD_IniciaGuardaTextos();
    Kestro_MFD_IniciaGuardaTextos64K();
    IniciaDocumentos();
    auto& dd = EstadoMFD().Dados;
    dd.LeituraIni = "00000001";
    dd.LeituraFim = "00999999";
    dd.NomesTotalizadores[3] = "RECARGA";
    dd.NomesTotalizadores[4] = "TAXA ENTREGA";
    dd.NomesTotalizadores[5] = "DOACAO";
    dd.NomesFormasPagamento[1] = "Dinheiro";
    dd.NomesFormasPagamento[2] = "Cartao";
    dd.NomesFormasPagamento[3] = "Cheque";
    dd.NomesFormasPagamento[21] = "TROCO";
    dd.NomesRelatorios[1] = "Gerencial X";
    dd.NomesRelatorios[2] = "FECHAMENTO";
    dd.GTInicioDia = "000000000000100000";
    dd.CodigoImpressora = "QM510";
    dd.Versao = "010000";
    dd.NumeroECF = "001";
    dd.TabelaGT = "ABCDEFGHIJ";
    dd.NumeroSerie = "QM0510000000000001";
  }

  // Reads the records back as the decoder's loop does: type, marks, reader.
  void Decodifica(const testkit::CaptureWriter& w) {
    // Numbering the files by rodada gives each decode in one test its own pair, c0.bin and t0.bin,
    // then c1.bin and t1.bin, for tests that decode more than once.
    const std::string n1 = "c" + std::to_string(rodada) + ".bin";
    const std::string n2 = "t" + std::to_string(rodada) + ".bin";
    ++rodada;
    w.Grava(".", n1, n2);
    Decodificador d("", n1, n2);
    FechaArquivosDecodificacao(d, false);  // as a decode starts: no stream left from an earlier test
    DefineFimDaEntrada(false);
    auto& e = EstadoMFD();
    for (;;) {
      // The type is three digits, so "039" gives 39 through stoi. An empty result means the
      // streams ran out and ends the loop.
      const std::string tipoTexto = d.Digitos(3);
      if (tipoTexto.empty()) break;
      const int tipo = std::stoi(tipoTexto);
      e.TipoRegistro = tipo;
      // The withdrawal and supply marks are cleared on every type but 39, so a mark reaches a
      // cancellation only when no other record lies between them. A type-3 record in between
      // clears it, so the third cancellation in the withdrawal test hands no 390 item.
      if (tipo != 39) e.MarcaSangria = e.MarcaSuprimento = 0;
      const auto it = Leitores().find(tipo);
      // A type with no reader fails the test, reports the type number and returns from Decodifica
      // before the rest is read.
      ASSERT_NE(it, Leitores().end()) << tipo;
      it->second(d);
      // A reader can flag the end of input, which stops the loop before the type digits run out.
      if (FimDaEntrada()) break;
    }
    FechaArquivosDecodificacao(d, true);
  }

  // The item codes in the order the sink received them, for checking the sequence each document
  // hands over.
  std::vector<int32_t> Codigos() const {
    std::vector<int32_t> c;
    for (const auto& i : saida.itens) c.push_back(i.first);
    return c;
  }
  // Keeps the receive order, so ItensDe(39)[1] is the second item of code 39.
  std::vector<Item> ItensDe(int32_t codigo) const {
    std::vector<Item> v;
    for (const auto& i : saida.itens)
      if (i.first == codigo) v.push_back(i);
    return v;
  }
  // Finds the text followed by the listing's CRLF anywhere, so it proves that some line ends with
  // the text. A longer line with more text before it also matches, so expected lines carry their
  // leading spaces.
  bool TemLinha(const std::string& linha) const {
    return saida.listagem.find(linha + "\r\n") != std::string::npos;
  }

  // With DUMP_LISTAGEM set, writes each test's listing to /tmp/r9/ under the test's name. Without
  // it, does nothing.
  void TearDown() override {
    if (std::getenv("DUMP_LISTAGEM") != nullptr) {
      FILE* f = std::fopen((std::string("/tmp/r9/") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt").c_str(), "wb");
      std::fwrite(saida.listagem.data(), 1, saida.listagem.size(), f);
      std::fclose(f);
    }
  }
  // Memory sink: itens holds the handed (code, text) pairs in order, listagem holds the listing
  // with CRLF line ends, and roteiro holds the counters handed back when a withdrawal or supply is
  // booked.
  testkit::SaidaMemoria saida;
  // The decode round of the current test, used to name its files.
  int rodada = 0;
};

// ---- credit and debit vouchers ----

TEST_F(Documentos, VoucherCopyAndReprintKeepTheirLinesAndCounters) {
  // Four documents: a voucher of three installments, a copy (33) and a reprint (35) of it, then a
  // second voucher of one installment with no free text.
  testkit::CaptureWriter w(false);
  testkit::CapturaCCD ccd;
  ccd.carimbo = kCarimbo;
  ccd.forma = 2;
  ccd.cnpj = "12345678901";
  ccd.nome = "FULANO";
  ccd.endereco = "RUA A, 1";
  ccd.cooVinculado = 41;
  ccd.compra = 15000;
  ccd.pagamento = 15000;
  ccd.parcelas = 3;
  ccd.textos = {"AUTORIZACAO 123456"};
  ccd.duracao = 20;
  testkit::EscreveCCD(w, ccd);
  testkit::EscreveCopiaCCD(w, 33, kCarimbo + 60, "", "", "", 5);
  testkit::EscreveRepeticaoCCD(w, 35, kCarimbo + 120, 5);
  // A voucher of one installment writes and keeps no installments line.
  ccd.parcelas = 1;
  ccd.textos.clear();
  testkit::EscreveCCD(w, ccd);
  Decodifica(w);

  // Each document hands its own code, then 995 with its end time. The first voucher's stamp,
  // 10:00:00, plus a duration of 20 s gives 10:00:20.
  EXPECT_EQ(Codigos(), (std::vector<int32_t>{31, 995, 33, 995, 33, 995, 31, 995}));
  EXPECT_EQ(saida.itens[0].second, Campos({"01/01/2010 10:00:00", "000001", "000001", "0001"}));
  // The copy, 60 s later, steps the counters from 000001 to 000002. The second voucher then takes
  // 000003 with its own stamp.
  EXPECT_EQ(saida.itens[2].second, Campos({"01/01/2010 10:01:00", "000002", "000002", "0002"}));
  // The reprint steps nothing: the copy's counters, the current CDC.
  EXPECT_EQ(saida.itens[4].second, Campos({"01/01/2010 10:02:00", "000002", "000002", "0002"}));
  EXPECT_EQ(saida.itens[6].second, Campos({"01/01/2010 10:00:00", "000003", "000003", "0003"}));
  EXPECT_EQ(saida.itens[1].second, Campos({"10:00:20"}));

  // Fixes the line's byte length at 48 before the line is counted.
  const std::string parcelas = "Número de Parcelas:                            3";
  EXPECT_EQ(parcelas.size(), 48u);
  EXPECT_TRUE(TemLinha(parcelas));
  EXPECT_TRUE(TemLinha("Valor da Compra  R$                       150,00"));
  EXPECT_TRUE(TemLinha("COO do documento vinculado:               000041"));
  // The name of form 2 from SetUp, Cartao, printed in the spaced underscore form.
  EXPECT_TRUE(TemLinha("                 _C_a_r_t_a_o_"));
  EXPECT_TRUE(TemLinha("                  REIMPRESSAO                   "));
  EXPECT_TRUE(TemLinha("                    1ª VIA"));
  // The installments line three times (voucher, copy, reprint), never for the second voucher.
  size_t vezes = 0;
  // Each search resumes one past the last hit, so every occurrence counts once.
  for (size_t p = 0; (p = saida.listagem.find(parcelas, p)) != std::string::npos; ++p) ++vezes;
  EXPECT_EQ(vezes, 3u);
  // The free text: the voucher and the reprint.
  vezes = 0;
  for (size_t p = 0; (p = saida.listagem.find("AUTORIZACAO 123456", p)) != std::string::npos; ++p) ++vezes;
  EXPECT_EQ(vezes, 2u);
  // After decoding, the kept installments line belongs to the second voucher, which has none.
  EXPECT_EQ(DocumentosMFD().ccd.linhaParcelas, "");
}

// The reversal hands 31 like a voucher. The repetitions written with 32 and 35 hand 33 each.
TEST_F(Documentos, ReversalCopyThenReprintShowsSecondCopy) {
  testkit::CaptureWriter w(false);
  testkit::CapturaEstornoCCD est;
  est.carimbo = kCarimbo;
  est.cnpj = "98765432100";
  est.nome = "CICRANO";
  est.endereco = "AV B, 2";
  est.cooEstornado = 77;
  est.valor = 2550;
  est.textos = {"ESTORNO AUTORIZADO"};
  est.duracao = 3;
  testkit::EscreveEstornoCCD(w, est);
  testkit::EscreveRepeticaoCCD(w, 32, kCarimbo + 30, 4);
  testkit::EscreveRepeticaoCCD(w, 35, kCarimbo + 60, 4);
  Decodifica(w);

  EXPECT_EQ(Codigos(), (std::vector<int32_t>{31, 995, 33, 995, 33, 995}));
  // Copy and reprint of a reversal: three fields, no counter stepped.
  EXPECT_EQ(saida.itens[2].second, Campos({"01/01/2010 10:00:30", "000001", "000001"}));
  EXPECT_EQ(saida.itens[4].second, Campos({"01/01/2010 10:01:00", "000001", "000001"}));
  // Neither repetition steps CDC, which stays at the reversal's 1.
  EXPECT_EQ(EstadoMFD().Contadores.CDC, 1);
  EXPECT_TRUE(TemLinha("CNPJ/CPF Consumidor:98765432100"));
  EXPECT_TRUE(TemLinha("COO do CCD estornado:                     000077"));
  EXPECT_TRUE(TemLinha("COO do CCD estornado:                     000077"));
  // 2550 cents print as 25,50.
  EXPECT_TRUE(TemLinha("Valor Estornado R$:                        25,50"));
  EXPECT_TRUE(TemLinha("                      2ª VIA"));
  EXPECT_TRUE(TemLinha("                    REIMPRESSAO                 "));
  // The kept copy label is empty after the reprint.
  EXPECT_EQ(DocumentosMFD().ccd.via, "");
}

// No voucher comes before these repetitions. The reprint (35) hands no item, the copy (32) hands
// 33 and 995, and the cancellation after both must still decode its own fields.
TEST_F(Documentos, CopyAndReprintBeforeAnyVoucherKeepStreamsInStep) {
  testkit::CaptureWriter w(false);
  testkit::EscreveRepeticaoCCD(w, 35, kCarimbo, 9);
  testkit::EscreveCopiaCCD(w, 32, kCarimbo + 10, "111", "NOME", "END", 2);
  testkit::CapturaCancelaCNF c;
  c.carimbo = kCarimbo + 100;
  c.gnf = 5;
  c.coo = 6;
  c.valor = 5;
  testkit::EscreveCancelaCNF(w, c);
  Decodifica(w);

  // The reprint hands nothing; the copy counts as a document; the record after is read right.
  EXPECT_EQ(Codigos(), (std::vector<int32_t>{33, 995, 39, 39, 39, 995}));
  // The cancellation's COO 6 and value of 5 cents come out as 000006 and 0,05 with a zero
  // discount, which shows both streams stayed aligned.
  EXPECT_EQ(ItensDe(39)[1].second, Campos({"000006"}));
  EXPECT_EQ(ItensDe(39)[2].second, Campos({"0,05", "0,00"}));
  EXPECT_TRUE(TemLinha("Valor da operação  R$                       0,05"));
  // A cancelled discount of zero writes no line.
  EXPECT_FALSE(TemLinha("Valor do desconto cancelado  R$             0,00"));
}

// The first voucher's text goes into the store at offset 0. The second voucher carries only that
// offset and prints the same text, so the text appears twice.
TEST_F(Documentos, StoredFreeTextIsFoundByItsOffset) {
  testkit::CaptureWriter w(false);
  testkit::CapturaCCD ccd;
  ccd.carimbo = kCarimbo;
  ccd.textos = {"PRIMEIRO TEXTO GUARDADO"};
  testkit::EscreveCCD(w, ccd);
  ccd.textos.clear();
  ccd.textosGuardados = {0};
  testkit::EscreveCCD(w, ccd);
  Decodifica(w);
  size_t vezes = 0;
  for (size_t p = 0; (p = saida.listagem.find("PRIMEIRO TEXTO GUARDADO", p)) != std::string::npos; ++p) ++vezes;
  EXPECT_EQ(vezes, 2u);
}

// ---- non-fiscal voucher ----

struct CasoRateio {
  // One split case: item amounts and subtotal in cents, the adjustment type and amount, the
  // expected share of each item, the residue with its totalizer name, the letter D or A, and the
  // adjustment value shown.
  const char* nome;
  std::vector<uint64_t> itens;
  uint64_t subtotal;
  int tipo;
  uint64_t ajuste;
  uint64_t total;
  std::vector<std::string> partes;
  std::string residuo;
  std::string totalizadorResiduo;
  std::string letra;
  std::string valor;
};

// An adjustment's code-8 entries are two leading ones, one with the value, the count and the
// letter, then one share per item, then the residue. For three items of 10,00 with 10,00 off, each
// share is 3,33 and the residue of 0,01 makes up the 10,00.
TEST_F(Documentos, SubtotalAdjustmentIsSpreadOverTheItemsWithItsResidue) {
  const std::vector<CasoRateio> casos{
      {"desconto por valor", {5000, 3000, 2000}, 10000, 1, 1000, 9000, {"5,00", "3,00", "2,00"}, "0,00", "RECARGA", "D", "10,00"},
      {"dizima", {1000, 1000, 1000}, 3000, 1, 1000, 2000, {"3,33", "3,33", "3,33"}, "0,01", "RECARGA", "D", "10,00"},
      {"acrescimo percentual", {2000, 6000}, 8000, 2, 1000, 8800, {"2,00", "6,00"}, "0,00", "TAXA ENTREGA", "A", "8,00"},
  };
  // SCOPED_TRACE names the failing case. Items are cleared and a new writer is built for each
  // case, and totalizers count up from 3, so the items go to RECARGA, TAXA ENTREGA and DOACAO in
  // turn.
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    saida.itens.clear();
    testkit::CaptureWriter w(false);
    testkit::CNFAbre(w, kCarimbo);
    int totalizador = 3;
    for (uint64_t v : caso.itens) testkit::CNFItem(w, totalizador++, v);
    testkit::CNFSubtotal(w, caso.subtotal, caso.tipo, caso.ajuste, caso.total);
    testkit::CNFPagamento(w, 1, caso.total);
    testkit::CNFFecha(w, 10);
    Decodifica(w);

    const auto oito = ItensDe(8);
    // For three items: two leading entries, the value entry, three shares and the residue, seven
    // in all.
    ASSERT_EQ(oito.size(), 2 + 1 + caso.itens.size() + 1);
    // The count is the number of items plus one for the residue, so "4" for three items.
    const std::string n = std::to_string(caso.itens.size() + 1);
    EXPECT_EQ(oito[2].second, Campos({caso.valor, n, caso.letra}));
    const char* nomes[] = {"RECARGA", "TAXA ENTREGA", "DOACAO"};
    for (size_t i = 0; i < caso.partes.size(); ++i)
      EXPECT_EQ(oito[3 + i].second, Campos({nomes[i], caso.partes[i], caso.letra}));
    // In each case here, the residue carries the name of the largest item's totalizer, with
    // RECARGA taken first on a tie.
    EXPECT_EQ(oito.back().second, Campos({caso.totalizadorResiduo, caso.residuo, caso.letra}));
  }
}

// Two vouchers. The first has a 10,00 % discount on a 5,00 item, two payments of 10,00 and a
// closing message. The second has a name only and a zero subtotal adjustment.
TEST_F(Documentos, VoucherLinesCountersTotalPaymentsAndChange) {
  testkit::CaptureWriter w(false);
  testkit::CNFAbre(w, kCarimbo);
  testkit::CNFItem(w, 3, 500, 0, 1000);  // 10,00 % off 5,00
  testkit::CNFItem(w, 3, 1000);
  testkit::CNFPagamento(w, 1, 1000);
  testkit::CNFPagamento(w, 2, 1000, "PAGO EM DUAS FORMAS");
  testkit::CNFFecha(w, 10, "VOLTE SEMPRE");
  testkit::CNFAbre(w, kCarimbo + 100, "", "NOME SEM DOCUMENTO", "");
  testkit::CNFItem(w, 3, 700);
  testkit::CNFSubtotal(w, 700, 1, 0, 700);
  testkit::CNFPagamento(w, 1, 700);
  testkit::CNFFecha(w, 10);
  Decodifica(w);

  EXPECT_TRUE(TemLinha("001 RECARGA            CON:0001             5,00"));
  // 10,00 % of 5,00 is 0,50.
  EXPECT_TRUE(TemLinha("    desconto  000000010,00%                -0,50"));
  EXPECT_TRUE(TemLinha("002 RECARGA            CON:0002            10,00"));
  EXPECT_TRUE(TemLinha("001 RECARGA            CON:0003             7,00"));
  // The TOTAL line comes before the first payment only, with the items net of their adjustment.
  EXPECT_TRUE(TemLinha(" T_O_T_A_L_ _ _R_$_  _ _ _ _ _ _ _ _ _ 1_4_,_5_0"));
  EXPECT_TRUE(TemLinha("Dinheiro                                   10,00"));
  EXPECT_TRUE(TemLinha("PAGO EM DUAS FORMAS"));
  // Payments of 10,00 and 10,00 sum to 20,00 against the 14,50 total, so the change is 5,50, which
  // is also handed as item 13.
  EXPECT_TRUE(TemLinha("SOMA  R$                                   20,00"));
  EXPECT_TRUE(TemLinha("TROCO  R$                                   5,50"));
  EXPECT_TRUE(TemLinha("VOLTE SEMPRE"));
  EXPECT_EQ(ItensDe(13)[0].second, Campos({"5,50"}));
  // The second voucher is paid exactly, so its change item is 0,00.
  EXPECT_EQ(ItensDe(13)[1].second, Campos({"0,00"}));
  // With no document number or address, the first and third fields are empty.
  EXPECT_EQ(ItensDe(1)[1].second, Campos({"", "NOME SEM DOCUMENTO", ""}));
  EXPECT_EQ(ItensDe(2)[3].second, Campos({"0"}));
  EXPECT_EQ(ItensDe(2)[4].second, Campos({"0,50"}));
  EXPECT_EQ(ItensDe(2)[9].second, Campos({"00000000000"}));
  EXPECT_EQ(ItensDe(10)[1].second, Campos({"        10,00"}));
  // One subtotal line and one TOTAL line each for the second voucher.
  size_t totais = 0;
  // Counts both vouchers' TOTAL lines.
  for (size_t p = 0; (p = saida.listagem.find(" T_O_T_A_L_", p)) != std::string::npos; ++p) ++totais;
  EXPECT_EQ(totais, 2u);
}

// Items of 50,00, 30,00 with a 5,00 surcharge, and 20,00, the third cancelled. Then 8,50 off the
// 85,00 subtotal, payments of 50,00 on form 2 and 26,50 on form 1, 50,00 moved from form 2 to form
// 3, and the voucher cancelled.
TEST_F(Documentos, CancelledVoucherReplaysItsLinesAsUndoItems) {
  testkit::CaptureWriter w(false);
  testkit::CNFAbre(w, kCarimbo);
  testkit::CNFItem(w, 3, 5000);
  testkit::CNFItem(w, 4, 3000, 3, 500);  // surcharge 5,00 on the item
  testkit::CNFItem(w, 5, 2000);
  testkit::CNFCancelaItem(w, 3, 2000);
  testkit::CNFSubtotal(w, 8500, 1, 850, 7650);
  testkit::CNFPagamento(w, 2, 5000);
  testkit::CNFPagamento(w, 1, 2650);
  testkit::CNFTroca(w, 5000, 2, 3);
  testkit::CNFCancela(w);
  testkit::CNFFecha(w, 10);
  Decodifica(w);

  std::vector<Item> desfaz;
  for (const auto& i : saida.itens)
    if (i.first == 308 || i.first == 600 || i.first == 900 || i.first == 100 || i.first == 130) desfaz.push_back(i);
  // Item 3 was cancelled, so only items 001 and 002 are replayed. The 8,50 discount splits as 5,00
  // and 3,50, by 5000 and 3500 of 8500, with a residue of 0,00. The payments replay under their
  // forms after the exchange: 26,50 on 01 and 50,00 on 03.
  const std::vector<Item> esperado{
      {308, ""},
      {600, Campos({"001"})},
      {600, Campos({"50,00"})},
      {600, Campos({"002"})},
      {600, Campos({"30,00"})},
      {900, Campos({"8,50", "3", "D"})},
      {900, Campos({"RECARGA", "5,00", "D"})},
      {900, Campos({"TAXA ENTREGA", "3,50", "D"})},
      {900, Campos({"RECARGA", "0,00", "D"})},
      {100, Campos({"26,50", "01"})},
      {100, Campos({"50,00", "03"})},
  };
  EXPECT_EQ(desfaz, esperado);
  // The cancelled voucher's change item reads 0.
  EXPECT_EQ(ItensDe(13)[0].second, Campos({"0"}));
  EXPECT_TRUE(TemLinha("               C_A_N_C_E_L_A_D_O                "));
  // The cancellation of item 3 shows its 20,00 as negative.
  EXPECT_TRUE(TemLinha("cancelamento item: 003                    -20,00"));
  // The exchange lines come at the closing, before the consumer message.
  const size_t estornado = saida.listagem.find("Cartao          estornado");
  ASSERT_NE(estornado, std::string::npos);
  EXPECT_GT(estornado, saida.listagem.find("C_A_N_C_E_L_A_D_O"));
  // The cancelled non-fiscal voucher is counted once.
  EXPECT_EQ(EstadoMFD().Contadores.CanceladosNaoFiscais, 1);
}

// Items of 60,00 and 40,00, a 10,00 surcharge on the 100,00 subtotal, then that surcharge
// cancelled. Paid 100,00, cancelled, and closed with the text stored at offset 0.
TEST_F(Documentos, CancellingTheSubtotalAdjustmentUndoesItsShares) {
  testkit::CaptureWriter w(false);
  testkit::CNFAbre(w, kCarimbo);
  testkit::CNFItem(w, 3, 6000);
  testkit::CNFItem(w, 4, 4000);
  testkit::CNFSubtotal(w, 10000, 3, 1000, 11000);
  testkit::CNFCancelaSubtotal(w, true, 1000, 10000);
  testkit::CNFPagamento(w, 1, 10000);
  testkit::CNFCancela(w);
  testkit::CNFFechaGuardada(w, 10, 0);
  Decodifica(w);

  const auto nove = ItensDe(9);
  ASSERT_EQ(nove.size(), 5u);
  // A header with 10,00 and 100,00, then the count 3 with letter A, shares of 6,00 and 4,00 by 60
  // and 40 of 100, and a residue of 0,00.
  EXPECT_EQ(nove[0].second, Campos({"1", "10,00", "100,00"}));
  EXPECT_EQ(nove[1].second, Campos({"10,00", "3", "A"}));
  EXPECT_EQ(nove[2].second, Campos({"RECARGA", "6,00", "A"}));
  EXPECT_EQ(nove[3].second, Campos({"TAXA ENTREGA", "4,00", "A"}));
  EXPECT_EQ(nove[4].second, Campos({"RECARGA", "0,00", "A"}));
  EXPECT_TRUE(TemLinha("ACRESCIMO CANCELADO                       -10,00"));
  // The adjustment cancelled right after it is not replayed; closing 15 hands an empty change.
  EXPECT_TRUE(ItensDe(900).empty());
  EXPECT_EQ(ItensDe(13)[0].second, Campos({""}));
  EXPECT_EQ(DocumentosMFD().cnf.linhas[1].parteAcrescimo, "0,00");
}

// Sixty items of 1,00, more than the 49 the table holds. The cancellations of item 55 and of item
// 58's adjustment point past the table, and 5,90 comes off the 59,00 subtotal.
TEST_F(Documentos, VoucherBeyondItsLineTableStaysBounded) {
  testkit::CaptureWriter w(false);
  testkit::CNFAbre(w, kCarimbo);
  for (int i = 0; i < 60; ++i) testkit::CNFItem(w, 3, 100);
  testkit::CNFCancelaItem(w, 55, 100);
  testkit::CNFCancelaAjusteItem(w, 58, 0);
  testkit::CNFSubtotal(w, 5900, 1, 590, 5310);
  testkit::CNFPagamento(w, 99, 5310);  // a payment index outside the table
  testkit::CNFCancela(w);
  testkit::CNFFecha(w, 10);
  Decodifica(w);

  // 49 items fit the table: their shares, then the residue that takes the others' shares.
  const auto oito = ItensDe(8);
  // The 49 shares of 0,10 make 4,90, so the residue takes the rest of the 5,90: 1,00, the shares
  // of the ten live items outside the table.
  ASSERT_EQ(oito.size(), 2u + 1u + 49u + 1u);
  EXPECT_EQ(oito.back().second, Campos({"RECARGA", "1,00", "D"}));
  // One document gives one 995.
  EXPECT_EQ(ItensDe(995).size(), 1u);
  EXPECT_TRUE(TemLinha("                                           53,10"));
  // Two 600 entries, number and amount, for each of the 49 kept items.
  EXPECT_EQ(ItensDe(600).size(), 98u);

  // Totalizer indexes outside the name table and the use counters: no name, no counter.
  saida.itens.clear();
  testkit::CaptureWriter fora(false);
  testkit::CNFAbre(fora, kCarimbo);
  testkit::CNFItem(fora, 99, 100);
  testkit::CNFItem(fora, 21, 200);
  testkit::CNFSubtotal(fora, 300, 1, 30, 270);
  testkit::CNFFecha(fora, 10);
  Decodifica(fora);
  // Totalizer 99 has no name, so the item shows 99 with an empty name and the line shows CON:0000.
  EXPECT_EQ(ItensDe(2)[1].second, Campos({"99", ""}));
  EXPECT_TRUE(TemLinha("001                    CON:0000             1,00"));
  EXPECT_EQ(ItensDe(8).back().second, Campos({"", "0,00", "D"}));
}

// ---- cancellation, withdrawal and supply ----

TEST_F(Documentos, WithdrawalAndSupplyShowTheReturnedCounterAndMarkTheirCancellation) {
  // The sink hands back these counters in order, one as each withdrawal or supply is booked: 7,
  // then 12, then 8.
  saida.roteiro = {{"Sangria", "7"}, {"Suprimento", "12"}, {"Sangria", "8"}};
  testkit::CaptureWriter w(false);
  testkit::EscreveSangriaSuprimento(w, 42, kCarimbo, 5, 50, kCarimbo + 3600);
  testkit::CapturaCancelaCNF c;
  c.carimbo = kCarimbo + 10;
  c.valor = 50;
  testkit::EscreveCancelaCNF(w, c);
  testkit::EscreveSangriaSuprimento(w, 58, kCarimbo + 20, 5, 10000, kCarimbo);
  testkit::EscreveCancelaCNF(w, c);
  testkit::EscreveSangriaSuprimento(w, 41, kCarimbo + 30, 5, 100);
  w.Registro(3);
  testkit::EscreveCancelaCNF(w, c);
  Decodifica(w);

  // Codes 42 and 58 hand 41 and 57. A 390 item follows a cancellation only after a withdrawal or
  // supply, so the third cancellation, behind the type-3 record, hands none.
  EXPECT_EQ(Codigos(), (std::vector<int32_t>{41, 41, 995, 39, 39, 39, 995, 390, 57, 57, 995, 39, 39, 39, 995, 390,
                                             41, 41, 995, 39, 39, 39, 995}));
  EXPECT_EQ(ItensDe(41)[1].second, Campos({"         0,50"}));
  // 50 cents shows as 0,50, and the 390 names which kind was cancelled.
  EXPECT_EQ(ItensDe(390)[0].second, Campos({"0,50", "SANGRIA"}));
  EXPECT_EQ(ItensDe(390)[1].second, Campos({"0,50", "SUPRIMENTO"}));
  EXPECT_TRUE(TemLinha("001 Sangria        CON:0007                 0,50"));
  EXPECT_TRUE(TemLinha("002 Suprimento      CON:0012              100,00"));
  EXPECT_TRUE(TemLinha(" T_O_T_A_L_ _ _R_$_  _ _ _ _ _ _ _ _ 1_0_0_,_0_0"));
  // The withdrawal's return stamp, kCarimbo plus 3600 s, prints 11:00:00. The supply's stamp,
  // equal to kCarimbo, prints no RETORNO line.
  EXPECT_TRUE(TemLinha("FALTA ENERGIA - RETORNO: 01/01/2010 11:00:00"));
  EXPECT_EQ(saida.listagem.find("RETORNO: 01/01/2010 10:00:00"), std::string::npos);
  // All three scripted counters were taken.
  EXPECT_EQ(saida.Tomados(), 3);
}

// With no counters scripted, the supply line shows CON:0000, and the withdrawal after it still
// reads its own 0,99.
TEST_F(Documentos, ReleasedTotalsWaitLeavesTheCounterEmptyAndTheStreamsInStep) {
  testkit::CaptureWriter w(false);
  testkit::EscreveSangriaSuprimento(w, 57, kCarimbo, 5, 1234);
  testkit::EscreveSangriaSuprimento(w, 41, kCarimbo + 10, 5, 99);
  Decodifica(w);
  EXPECT_EQ(Codigos(), (std::vector<int32_t>{57, 57, 995, 41, 41, 995}));
  EXPECT_TRUE(TemLinha("002 Suprimento      CON:0000               12,34"));
  EXPECT_EQ(ItensDe(41)[1].second, Campos({"         0,99"}));
}

// ---- reversal of a payment means, management report, fiscal-memory reading ----

TEST_F(Documentos, PaymentMeansReversal) {
  // Two reversals: 15,00 of document 123 from form 1 to form 3, and 1,00 of document 124 from form
  // 99, outside the table, to form 2 with a complement text.
  testkit::CaptureWriter w(false);
  testkit::EscreveEstornoPagamento(w, kCarimbo, 5, 123, 1500, 1, 3);
  testkit::EscreveEstornoPagamento(w, kCarimbo, 5, 124, 100, 99, 2, "COMPLEMENTO");
  // A 45-character message whose last 40 characters are blank.
  EstadoMFD().Dados.TextoPromocional = std::string("PROMO") + std::string(40, ' ');
  Decodifica(w);
  EXPECT_EQ(Codigos(), (std::vector<int32_t>{43, 43, 43, 43, 995, 43, 43, 43, 43, 995}));
  // The document it names goes with the amount.
  EXPECT_EQ(saida.itens[1].second, Campos({"        15,00", "000123"}));
  // The two forms, 01 and 03, follow as items of their own.
  EXPECT_EQ(saida.itens[2].second, Campos({"01"}));
  EXPECT_EQ(saida.itens[3].second, Campos({"03"}));
  EXPECT_TRUE(TemLinha("COO do documento estornado:               000123"));
  EXPECT_TRUE(TemLinha("Dinheiro        estornado                  15,00"));
  EXPECT_TRUE(TemLinha("Cheque          efetivado                  15,00"));
  // Form 99 has no name, which leaves its name column blank.
  EXPECT_TRUE(TemLinha("                estornado                   1,00"));
  EXPECT_TRUE(TemLinha("COMPLEMENTO"));
  // The message's blank second half writes no line.
  EXPECT_TRUE(TemLinha("   PROMO" + std::string(40, ' ')));
  EXPECT_EQ(saida.listagem.find(std::string(48, ' ') + "\r\n"), std::string::npos);
}

// The CER counter counts per report index: index 1 gives 0001 then 0002, index 2 gives 0001 and
// index 99 gives 0000, while GRG steps for every report.
TEST_F(Documentos, ManagementReportCountsPerReportName) {
  auto& e = EstadoMFD();
  e.Dados.TextoPromocional = "MENSAGEM DA LOJA";
  testkit::CaptureWriter w(false);
  testkit::RGAbre(w, kCarimbo, 1);
  testkit::RGTexto(w, "LINHA UM\nLINHA DOIS");
  testkit::RGFecha(w, 10);
  testkit::RGAbre(w, kCarimbo + 100, 2);
  testkit::RGSemMensagem(w);
  testkit::RGFecha(w, 10);
  testkit::RGAbre(w, kCarimbo + 200, 1);
  testkit::RGTextoGuardado(w, 0);
  testkit::RGFaltaEnergia(w, kCarimbo + 7200);
  testkit::RGFecha(w, 30);
  testkit::RGAbre(w, kCarimbo + 300, 99);  // a report index outside the table
  testkit::RGFecha(w, 1);
  Decodifica(w);

  EXPECT_EQ(Codigos(), (std::vector<int32_t>{45, 45, 995, 45, 45, 995, 45, 45, 995, 45, 45, 995}));
  // The first item carries the report index as two digits.
  EXPECT_EQ(saida.itens[0].second, Campos({"01"}));
  EXPECT_EQ(saida.itens[1].second, Campos({"01/01/2010 10:00:00", "000001", "000001", "000001"}));
  EXPECT_TRUE(TemLinha("GRG:000001                 CER:0001"));
  EXPECT_TRUE(TemLinha("GRG:000002                 CER:0001"));
  EXPECT_TRUE(TemLinha("GRG:000003                 CER:0002"));
  EXPECT_TRUE(TemLinha("GRG:000004                 CER:0000"));
  // The names of reports 1 and 2 from SetUp, in the spaced form.
  EXPECT_TRUE(TemLinha("             G_e_r_e_n_c_i_a_l_  X_"));
  EXPECT_TRUE(TemLinha("              F_E_C_H_A_M_E_N_T_O_"));
  // The text stored by the first report is printed again by the third.
  size_t vezes = 0;
  for (size_t p = 0; (p = saida.listagem.find("LINHA DOIS", p)) != std::string::npos; ++p) ++vezes;
  EXPECT_EQ(vezes, 2u);
  // Sub-code 99 leaves out the message; the others show it.
  vezes = 0;
  for (size_t p = 0; (p = saida.listagem.find("MENSAGEM DA LOJA", p)) != std::string::npos; ++p) ++vezes;
  EXPECT_EQ(vezes, 3u);
  // The third report closes 30 s after the power came back.
  EXPECT_EQ(saida.itens[8].second, Campos({"12:00:30"}));
  EXPECT_TRUE(TemLinha("FALTA DE ENERGIA - RETORNO: 01/01/2010 12:00:00"));
}

// With Intervencao set, the first report's text is not stored, so the second report's text is the
// one that TrabalhoGuarda64K of "0" recovers. Decoding also clears the flag.
TEST_F(Documentos, ReportDuringAnInterventionDoesNotStoreItsText) {
  auto& e = EstadoMFD();
  e.Intervencao = 1;
  testkit::CaptureWriter w(false);
  testkit::RGAbre(w, kCarimbo, 1);
  testkit::RGTexto(w, "TEXTO DA INTERVENCAO");
  testkit::RGFecha(w, 10);
  testkit::RGAbre(w, kCarimbo + 10, 1);
  testkit::RGTexto(w, "TEXTO NORMAL");
  testkit::RGFecha(w, 10);
  Decodifica(w);
  EXPECT_EQ(e.Intervencao, 0);
  e.TrabalhoGuarda64K = "0";
  Kestro_MFD_RecuperaTexto64K();
  EXPECT_EQ(e.TrabalhoGuarda64K, "TEXTO NORMAL");
}

// Three readings: two of record 46, one simplified and one not, then one of record 47 with a power
// return at kCarimbo plus 600 s. Each ends 30 or 60 s after its stamp.
TEST_F(Documentos, FiscalMemoryReadingDocuments) {
  testkit::CaptureWriter w(false);
  testkit::EscreveLeituraMF(w, 46, kCarimbo, 30, true);
  testkit::EscreveLeituraMF(w, 46, kCarimbo, 30, false);
  testkit::EscreveLeituraMF(w, 47, kCarimbo, 60, true, kCarimbo + 600);
  Decodifica(w);
  EXPECT_EQ(Codigos(), (std::vector<int32_t>{46, 995, 46, 995, 46, 995}));
  EXPECT_EQ(saida.itens[0].second, Campos({"01/01/2010 10:00:00", "000000", "000001"}));
  EXPECT_EQ(saida.itens[1].second, Campos({"10:00:30"}));
  EXPECT_EQ(saida.itens[5].second, Campos({"10:01:00"}));
  size_t vezes = 0;
  for (size_t p = 0; (p = saida.listagem.find("S_I_M_P_L_I_F_I_C_A_D_A", p)) != std::string::npos; ++p) ++vezes;
  // Two of the readings are simplified, so the SIMPLIFICADA title prints twice.
  EXPECT_EQ(vezes, 2u);
  EXPECT_TRUE(TemLinha(" L_E_I_T_U_R_A_ _M_E_M_Ó_R_I_A_ _F_I_S_C_A_L_"));
  EXPECT_TRUE(TemLinha("FALTA ENERGIA - RETORNO: 01/01/2010 10:10:00"));
  // GNF stays at 0 through these readings.
  EXPECT_EQ(EstadoMFD().Contadores.GNF, 0);
}

}  // namespace
}  // namespace kestro::mfd
