// The other documents through the builder's loop on the real template: COO-only documents,
// coupon and voucher cancellations, withdrawals and supplies with their one pair handed back,
// payment reversals and management reports.
#include <gtest/gtest.h>

#include "engine/builders/documentos_teste.h"
#include "mfd/totalizadores_relatorio.h"

namespace {

using namespace documentos_teste;
using Linha = std::vector<std::string>;
using Par = std::pair<std::string, std::string>;

constexpr const char* kDataHora = "12/12/2026 12:00:00";

class OutrosTest : public DocumentosTest {};

TEST_F(OutrosTest, DocumentsStoredAsTheirCooRow) {
  EXPECT_EQ(Monta({I(27, {kDataHora, "000010", "000200"}), I(46, {kDataHora, "000011", "000201"}),
                   I(31, {kDataHora, "000012", "000202", "000005"})}),
            0);
  EXPECT_EQ(Linhas("Select * From COO", {"COO", "TipoDocumento", "GNF", "CDC", "Hora"}),
            (std::vector<Linha>{{"000200", "27", "000010", "<null>", "12:00:00"},
                                {"000201", "46", "000011", "<null>", "12:00:00"},
                                {"000202", "31", "000012", "000005", "12:00:00"}}));
}

TEST_F(OutrosTest, WithdrawalAndSupplyHandBackTheirCounterAndJoinTheirItem) {
  Sql({"UPDATE TotalizadorNaoFiscal SET Con = '4' WHERE Sigla = 'Sangria'"});
  EXPECT_EQ(Monta({I(41, {kDataHora, "000046", "300"}), I(0, {" 50,00"}),
                   I(57, {kDataHora, "000047", "301"}), I(0, {"30,00"})}),
            0);
  // One pair each, as many as the decoder's report takes after a withdrawal or a supply.
  ASSERT_EQ(kestro::kParesSangriaSuprimento, 1);
  EXPECT_EQ(Fake().Totais, (std::vector<Par>{{"", "5"}, {"", "1"}}));
  EXPECT_EQ(Linhas("Select * From TotalizadorNaoFiscal", {"Sigla", "Con", "ValorAcumulado"}),
            (std::vector<Linha>{{"Sangria", "5", "50,00"}, {"Suprimento", "1", "30,00"}, {"Recarga", "0", "0,00"}}));
  EXPECT_EQ(Linhas("Select * From ComprovanteNaoFiscal", {"COO", "GNF", "CpfCliente", "NomeCliente", "TotalBruto", "TotalLiquido"}),
            (std::vector<Linha>{{"000300", "000046", "0", " ", "50,00", "50,00"},
                                {"000301", "000047", "0", " ", "30,00", "30,00"}}));
  // The item rows carry the voucher's six-digit COO, so the two join.
  EXPECT_EQ(Linhas("Select * From ComprovanteNaoFiscalItens",
                   {"Item", "IndiceTolizador", "Totalizador", "ValorRecebimento", "TipoDesconto", "DescontoItem",
                    "AcrescimoItem", "COO"}),
            (std::vector<Linha>{{"001", "01", "Sangria", " 50,00", "0", "0", "0", "000300"},
                                {"001", "02", "Suprimento", "30,00", "0", "0", "0", "000301"}}));
  EXPECT_EQ(Coluna("Select * From COO", "TipoDocumento"), (Linha{"41", "57"}));
}

TEST_F(OutrosTest, CancelledWithdrawalGoesBackToItsSnapshotAndIsNotUndoneTwice) {
  EXPECT_EQ(Monta({I(41, {kDataHora, "000046", "300"}), I(0, {"50,00"}),
                   I(39, {kDataHora, "000048", "302"}), I(0, {"300"}), I(0, {"50,00", "5,00"}),
                   I(995, {"12:00:07"}), I(390, {"50,00", "SANGRIA"})}),
            0);
  EXPECT_EQ(Linhas("Select * From TotalizadorNaoFiscal where Sigla = 'Sangria'", {"Con", "ValorAcumulado"}),
            (std::vector<Linha>{{"1", "0,00"}}));
  EXPECT_EQ(Valor("Select * From AcumuladoresNaoFiscal", "CancNaoFiscal"), "55,00");
  EXPECT_EQ(Valor("Select * From ComprovanteNaoFiscal where COO = '000300'", "Cancelado"), "True");
}

// A cancellation whose voucher is not in the database (the decoder withdrew it, or the
// reading began after it) is stored as a document and changes nothing else: a warning, not
// the end of the run, and its 390 takes no totalizer back.
TEST_F(OutrosTest, CancellationOfAVoucherNotThereWarnsAndChangesNothing) {
  Sql({"UPDATE TotalizadorNaoFiscal SET ValorAcumulado = '80,00' WHERE Sigla = 'Sangria'"});
  EXPECT_EQ(Monta({I(39, {kDataHora, "000048", "302"}), I(0, {"300"}), I(0, {"50,00", "5,00"}),
                   I(995, {"12:00:07"}), I(390, {"50,00", "SANGRIA"})}),
            1);
  EXPECT_EQ(mensagens_.Textos, (std::vector<std::string>{"\r\nATENCAO: Banco MFD 302: comprovante nao fiscal COO "
                                                          "000300 nao esta na leitura; o cancelamento nao foi "
                                                          "aplicado (39)"}));
  EXPECT_EQ(Coluna("Select * From COO", "COO"), (Linha{"302"}));
  EXPECT_EQ(Valor("Select * From TotalizadorNaoFiscal where Sigla = 'Sangria'", "ValorAcumulado"), "80,00");
  EXPECT_EQ(Valor("Select * From AcumuladoresNaoFiscal", "CancNaoFiscal"), "0,00");
}

TEST_F(OutrosTest, CancelledTotalizerIsFoundByItsNameWhateverItsCase) {
  Sql({"UPDATE TotalizadorNaoFiscal SET ValorAcumulado = '80,00' WHERE Sigla = 'Sangria'"});
  EXPECT_EQ(Monta({I(390, {" 50,00 ", "SANGRIA"}), I(390, {"7,00", "OUTRO"})}), 0);
  EXPECT_EQ(Coluna("Select * From TotalizadorNaoFiscal", "ValorAcumulado"), (Linha{"30,00", "0,00", "0,00"}));
  EXPECT_EQ(Valor("Select * From AcumuladoresNaoFiscal", "CancNaoFiscal"), "57,00");
}

// Code 29 marks the coupon its follow-up item names, the latest one of that COO.
struct CasoCancelamento {
  const char* Nome;
  std::vector<const char*> Cupons;  // COOs of the coupons in the table, in order
  const char* Cancelado;            // the follow-up item's COO
  std::vector<std::string> Marcas;  // Cancelado of those coupons afterwards
  int32_t Resultado = 0;            // 1: the coupon is not there, a warning
};

class CancelamentoCupomTest : public DocumentosTest, public testing::WithParamInterface<CasoCancelamento> {};

TEST_P(CancelamentoCupomTest, MarksTheNamedCoupon) {
  const auto& caso = GetParam();
  for (const char* coo : caso.Cupons) {
    const std::string cupom = std::string("INSERT INTO CupomFiscal (COO) VALUES ('") + coo + "')";
    const std::string pagamento = std::string("INSERT INTO CupomFormasPgm (IndiceFormasPgm, Valor, COO) VALUES ('1', '1,00', '") + coo + "')";
    Sql({cupom.c_str(), pagamento.c_str()});
  }
  EXPECT_EQ(Monta({I(29, {kDataHora, "000050", "000777"}), I(0, {caso.Cancelado})}), caso.Resultado);
  auto marcas = Coluna("Select * From CupomFiscal", "Cancelado");
  // The cancellation document adds its own row.
  ASSERT_EQ(marcas.size(), caso.Cupons.size() + 1);
  EXPECT_EQ(Linhas("Select * From CupomFiscal where COO = '000777'", {"CCF", "Cancelado"}),
            (std::vector<Linha>{{"000050", "False"}}));
  marcas.pop_back();
  EXPECT_EQ(marcas, caso.Marcas);
  EXPECT_EQ(Linhas("Select * From COO", {"COO", "TipoDocumento", "CCF"}),
            (std::vector<Linha>{{"000777", "29", "000050"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CancelamentoCupomTest,
    testing::Values(CasoCancelamento{"NotTheHighestCoo", {"000010", "000020"}, "10", {"True", "False"}},
                    CasoCancelamento{"AfterTheCounterWrapped", {"999999", "000001"}, "000001", {"False", "True"}},
                    CasoCancelamento{"SameCooTwice", {"000005", "000006", "000005"}, "5", {"False", "False", "True"}},
                    CasoCancelamento{"NoSuchCoupon", {"000010"}, "11", {"False"}, 1}),
    [](const testing::TestParamInfo<CasoCancelamento>& i) { return std::string(i.param.Nome); });

TEST_F(OutrosTest, CancelledCouponMovementGoesToTheCancellationTotals) {
  // A coupon's opening took snapshot 1; the 29 that follows puts its movement back.
  EXPECT_EQ(Monta({I(26, {""}), I(1, {kDataHora, "", "000045", "123"}), I(0, {"", ""}),
                   I(2, {"001", ""}), I(0, {"1"}), I(0, {"UN"}), I(0, {"X"}), I(0, {"1"}), I(0, {"T18,00%"}),
                   I(0, {"0"}), I(0, {"10"}), I(0, {"11,00", "2"}), I(0, {"1,000", "3"}), I(0, {"9,90"}),
                   I(10, {"2"}), I(0, {"9,90"}), I(0, {""}),
                   I(15, {""}), I(0, {"11,00"}), I(0, {"", "", "", ""}), I(0, {"1,00"}),
                   I(29, {kDataHora, "000046", "124"}), I(0, {"123"})}),
            0);
  EXPECT_EQ(Linhas("Select * From CupomFiscal", {"COO", "Cancelado"}),
            (std::vector<Linha>{{"000123", "True"}, {"000124", "False"}}));
  EXPECT_EQ(Fiscal("TotalICMS"), "0,00");
  EXPECT_EQ(Fiscal("DescontoIcms"), "0,00");
  EXPECT_EQ(Fiscal("CancelamentoIcms"), "11,00");  // 9,90 sold and 1,10 discounted
  EXPECT_EQ(Coluna("Select * From CupomFormasPgm", "Cancelado"), (Linha{"True"}));
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Valor_Acumulado"), (Linha{"0,00", "0,00", "0,00", "0,00"}));
}

TEST_F(OutrosTest, ManagementReportThenPaymentReversalOnIt) {
  // Payments tied to the report's COO row (the first of the table), and one of COO 399.
  Sql({"UPDATE FormasPagamento SET Valor_Acumulado = '4,00' WHERE Descricao = 'Dinheiro'",
       "INSERT INTO CupomFormasPgm (IndiceFormasPgm, Valor, COO, IdCOO) VALUES ('1', '10,00', '000400', 1), "
       "('1', '10,00', '000400', 1), ('1', '10,00', '000399', NULL)"});
  EXPECT_EQ(Monta({I(45, {"2"}), I(0, {kDataHora, "000060", "000400", "000007"}),
                   I(43, {kDataHora, "000061", "000401"}), I(0, {"10,00"}), I(0, {"1"}), I(0, {"3"})}),
            0);
  EXPECT_EQ(Linhas("Select * From COO", {"COO", "TipoDocumento", "GNF", "GRG"}),
            (std::vector<Linha>{{"000400", "45", "000060", "000007"}, {"000401", "43", "000061", "<null>"}}));
  EXPECT_EQ(Coluna("Select * From RelatorioGerencial", "CER"), (Linha{"0", "1"}));
  EXPECT_EQ(Linhas("Select * From CupomFormasPgm", {"IndiceFormasPgm", "COO", "Cancelado"}),
            (std::vector<Linha>{{"1", "000400", "False"},
                                {"1", "000400", "True"},
                                {"1", "000399", "False"},
                                {"3", "000400", "False"}}));
  // A total taken below zero keeps its sign.
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Valor_Acumulado"), (Linha{"-6,00", "0,00", "10,00", "0,00"}));
}

// A reversal of a means the document was not paid by (damage left out the payment, or changed
// the means): stored as a document, no total moved, a warning and not the end of the run.
TEST_F(OutrosTest, AReversalOfAMeansNotPaidWarnsAndWithdrawsTheDocumentItChanged) {
  Sql({"UPDATE FormasPagamento SET Valor_Acumulado = '4,00' WHERE Descricao = 'Dinheiro'",
       "INSERT INTO CupomFormasPgm (IndiceFormasPgm, Valor, COO, IdCOO) VALUES ('1', '10,00', '000400', 1)"});
  EXPECT_EQ(Monta({I(45, {"2"}), I(0, {kDataHora, "000060", "000400", "000007"}),
                   I(43, {kDataHora, "000061", "000401"}), I(0, {"10,00"}), I(0, {"2"}), I(0, {"3"})}),
            1);
  // Misread, the reversal leaves the document it names, which took payments, written without
  // the change the printer made: that document goes.
  EXPECT_EQ(mensagens_.Textos, (std::vector<std::string>{"\r\nATENCAO: Banco MFD 400: o documento nao tem pagamento "
                                                          "pelo meio 2; o estorno nao foi aplicado",
                                                          "\r\nATENCAO: Banco MFD 400: documento retirado: o estorno de "
                                                          "pagamento que o alterou foi mal lido (43)"}));
  EXPECT_EQ(Coluna("Select * From COO", "COO"), (Linha{"000401"}));
  EXPECT_EQ(Coluna("Select * From CupomFormasPgm", "Cancelado"), Linha{});
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Valor_Acumulado"), (Linha{"4,00", "0,00", "0,00", "0,00"}));
}

// A document the database cannot take after it moved a day total in memory (a reversal to a
// means past the last): its rows and that move are taken back, the warning names the document,
// the decoder is not ended, and the documents after it are built on the totals as they were.
TEST_F(OutrosTest, AWithdrawnDocumentTakesBackItsTotalsAndTheBuildGoesOn) {
  Sql({"UPDATE FormasPagamento SET Valor_Acumulado = '10,00' WHERE Descricao = 'Dinheiro'",
       "INSERT INTO CupomFormasPgm (IndiceFormasPgm, Valor, COO, IdCOO) VALUES ('1', '10,00', '000400', 1)"});
  EXPECT_EQ(Monta({I(45, {"2"}), I(0, {kDataHora, "000060", "000400", "000007"}),
                   I(43, {kDataHora, "000061", "000401"}), I(0, {"10,00"}), I(0, {"1"}), I(0, {"9"}),
                   I(995, {"12:00:09"}),
                   I(45, {"2"}), I(0, {kDataHora, "000062", "000402", "000008"}), I(995, {"12:00:11"})}),
            1);
  ASSERT_EQ(mensagens_.Textos.size(), 1u);
  EXPECT_NE(mensagens_.Textos[0].find("ATENCAO: Banco MFD 401: No current record. (0): documento retirado"),
            std::string::npos)
      << mensagens_.Textos[0];
  EXPECT_EQ(mensagens_.Textos[0].find("os seguintes"), std::string::npos) << mensagens_.Textos[0];
  EXPECT_EQ(Fake().Finalizacoes, 0);
  EXPECT_EQ(Linhas("Select * From COO", {"COO", "HoraFinal"}),
            (std::vector<Linha>{{"000400", "<null>"}, {"000402", "12:00:11"}}));
  EXPECT_EQ(Coluna("Select * From CupomFormasPgm", "Cancelado"), (Linha{"False"}));
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Valor_Acumulado"), (Linha{"10,00", "0,00", "0,00", "0,00"}));
  EXPECT_EQ(Coluna("Select * From RelatorioGerencial", "CER"), (Linha{"0", "2"}));
}

TEST_F(OutrosTest, ManagementReportCountersMoveOnTheirRowAndAPositionPastTheLastFails) {
  EXPECT_EQ(Monta({I(45, {"2"}), I(0, {kDataHora, "000060", "000400", "000007"}), I(45, {"2"}),
                   I(0, {kDataHora, "000061", "000401", "000008"}), I(45, {"0"}),
                   I(0, {kDataHora, "000062", "000402", "000009"})}),
            0);
  EXPECT_EQ(Coluna("Select * From RelatorioGerencial", "CER"), (Linha{"1", "2"}));
  // The report is withdrawn: the build ends with the warning, the rows before it stay.
  EXPECT_EQ(Monta({I(45, {"3"}), I(0, {kDataHora, "000063", "000403", "000010"})}), 1);
  ASSERT_EQ(mensagens_.Textos.size(), 1u);
  EXPECT_NE(mensagens_.Textos[0].find("Banco MFD 403: No current record. (0): documento retirado"), std::string::npos)
      << mensagens_.Textos[0];
  EXPECT_EQ(Coluna("Select * From RelatorioGerencial", "CER"), (Linha{"1", "2"}));
  EXPECT_EQ(Coluna("Select * From COO", "COO"), (Linha{"000400", "000401", "000402"}));
}

// A document that owes the decoder totals (a reduction, an X reading, a withdrawal or supply)
// and that the database refuses: it alone is withdrawn, the decoder gets the pairs it waits
// for (neutral ones: the document's listing is not kept) and is not ended, and the build goes
// on. A withdrawn withdrawal still counts, so the next one's counter is the printer's; a
// withdrawn reduction still ends its day.
TEST_F(OutrosTest, ADocumentOwingTotalsIsWithdrawnAloneAndTheDecoderGetsItsPairs) {
  using kestro::TipoRelatorio;
  const auto depois = I(27, {kDataHora, "000090", "000500"});
  struct Caso {
    const char* nome;
    std::initializer_list<const char*> sql;
    std::vector<Item> itens;
    const char* aviso;
    std::vector<Par> inicio;  // the pairs handed first (Z/X: checked as a sequence instead)
    int relatorio;            // -1: none; else the report type the pairs must fill
  };
  const std::vector<Caso> casos = {
      {"a withdrawal whose amount cannot be read", {},
       {I(41, {kDataHora, "000046", "300"}), I(0, {"5X,00"}), I(41, {kDataHora, "000047", "301"}), I(0, {"20,00"})},
       "ATENCAO: Banco MFD 300: ", {{"", "1"}, {"", "2"}}, -1},
      {"a withdrawal with no totalizer row", {"DELETE FROM TotalizadorNaoFiscal"},
       {I(41, {kDataHora, "000046", "300"}), I(0, {"50,00"})},
       "ATENCAO: Banco MFD 300: No current record. (0): documento retirado", {{"", ""}}, -1},
      {"a reduction whose day totals are not there", {"DELETE FROM TotalizadoresFiscais"},
       {I(2, {"05/11/2009 22:00:00", "000030", "000300", "0042", "05/11/2009"})},
       "documento retirado; reducao Z: sem arquivo do dia", {}, static_cast<int>(TipoRelatorio::Z)},
      {"an X reading whose day totals are not there", {"DELETE FROM TotalizadoresFiscais"},
       {I(48, {kDataHora, "000021", "000124"}), I(48, {"00:00:05", "00:10:00", "01:00:00", "0100"})},
       "ATENCAO: Banco MFD 124: ", {}, static_cast<int>(TipoRelatorio::X)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TearDown();  // each case on a fresh database and fake decoder
    SetUp();
    Sql(c.sql);
    std::vector<Item> itens = c.itens;
    itens.push_back(depois);
    EXPECT_EQ(Monta(itens), 1);
    EXPECT_EQ(Fake().Finalizacoes, 0);
    ASSERT_FALSE(mensagens_.Textos.empty());
    EXPECT_NE(mensagens_.Textos[0].find(c.aviso), std::string::npos) << mensagens_.Textos[0];
    EXPECT_NE(mensagens_.Textos[0].find("documento retirado"), std::string::npos) << mensagens_.Textos[0];
    EXPECT_EQ(mensagens_.Textos[0].find("os seguintes"), std::string::npos) << mensagens_.Textos[0];
    if (c.relatorio < 0) {
      EXPECT_EQ(Fake().Totais, c.inicio);
    } else {
      std::vector<kestro::ParTotalizador> pares;
      for (const auto& [rotulo, valor] : Fake().Totais) pares.push_back({rotulo, valor});
      EXPECT_EQ(kestro::ConfereSequenciaRelatorio(static_cast<TipoRelatorio>(c.relatorio), pares), "");
      EXPECT_FALSE(pares.empty());
    }
    // The document after it is stored; the withdrawn one left no row.
    const auto coo = Coluna("Select * From COO", "COO");
    ASSERT_FALSE(coo.empty());
    EXPECT_EQ(coo.back(), "000500");
    mensagens_.Textos.clear();
  }
}

// After a withdrawn withdrawal, the next one's counter and the day's amount: the printer's
// count, the amounts that could be read.
TEST_F(OutrosTest, AWithdrawnWithdrawalIsCountedButItsAmountIsNot) {
  EXPECT_EQ(Monta({I(41, {kDataHora, "000046", "300"}), I(0, {"5X,00"}), I(41, {kDataHora, "000047", "301"}),
                   I(0, {"20,00"})}),
            1);
  mensagens_.Textos.clear();
  EXPECT_EQ(Linhas("Select * From TotalizadorNaoFiscal where Sigla = 'Sangria'", {"Con", "ValorAcumulado"}),
            (std::vector<Linha>{{"2", "20,00"}}));
  EXPECT_EQ(Coluna("Select * From COO", "COO"), (Linha{"301"}));
}

// A reduction withdrawn still ends its day: the next day's totals start at zero.
TEST_F(OutrosTest, AWithdrawnReductionStillEndsItsDay) {
  Sql({"UPDATE FormasPagamento SET Valor_Acumulado = '10,00' WHERE Descricao = 'Dinheiro'",
       "DELETE FROM AcumuladoresNaoFiscal"});
  EXPECT_EQ(Monta({I(2, {"05/11/2009 22:00:00", "000030", "000300", "0042", "05/11/2009"})}), 1);
  mensagens_.Textos.clear();
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Valor_Acumulado"), (Linha{"0", "0", "0", "0"}));
  EXPECT_TRUE(Coluna("Select * From RZ", "CRZ").empty());
}

}  // namespace
