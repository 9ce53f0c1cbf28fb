// Apportioning of subtotal adjustments and the payment and cash-move rows, on the real
// template: the worked surcharge example, the percentage by printer flag, a discount that
// only ICMS rows take, the first-adjustment mark, and the withdrawal's two rows.
#include "engine/database/rateio.h"

#include <gtest/gtest.h>

#include "engine/builders/documentos_teste.h"
#include "engine/database/banco_dados.h"
#include "engine/database/pagamentos.h"
#include "engine/database/totals_snapshots.h"
#include "engine/variaveis.h"

namespace {

using namespace documentos_teste;
using namespace MBancoMFD;
using Linha = std::vector<std::string>;

// BancoMFD open as a run holds it, rates at 33,33 (T), 33,33 (T), 33,34 (S) grown from a
// snapshot of zeros.
class RateioTest : public DocumentosTest {
 protected:
  void SetUp() override {
    DocumentosTest::SetUp();
    AbreBancoDados("qm510/mfd/MFD.mdb");
    // Taken before the rows below are set, so each base, totalizer and fiscal total counts wholly
    // as growth since the document began.
    SalvaTotais1();
    Estado().TruncaValores = 0;
    auto& banco = Estado().BancoDados;
    // The '0500' rate becomes the one S row, and its 33,34 matches TotalISSQN; the other two rows
    // make up the 66,66 of TotalICMS.
    banco.Execute("UPDATE Aliquotas SET Tipo = 'S' WHERE Aliquota = '0500'");
    banco.Execute("UPDATE Aliquotas SET BaseCalculo = '33,33' WHERE Aliquota <> '0500'");
    banco.Execute("UPDATE Aliquotas SET BaseCalculo = '33,34' WHERE Aliquota = '0500'");
    banco.Execute("UPDATE TotalizadoresFiscais SET TotalICMS = '66,66', TotalBaseCalculoICMS = '66,66', "
                  "TotalISSQN = '33,34', TotalBaseCalculoISSQN = '33,34'");
  }
  void TearDown() override {
    FechaBancoDados();
    DocumentosTest::TearDown();
  }
};

TEST_F(RateioTest, SurchargeByAmountPutsTheRemainderOnTheRowThatGrewMost) {
  // Tipo "3" takes the percentage from 100,00 and 110,00, so percentual is not read. 10% of 33,33
  // is 3,33 and 10% of 33,34 is also 3,33, 9,99 in all. The 0,01 left goes to index 2, the 33,34
  // row, giving 36,68.
  RateiaAcrescimo("100,00", "3", "ignored", "110,00");
  FechaBancoDados();
  EXPECT_EQ(Coluna("Select * From Aliquotas", "BaseCalculo"), (Linha{"36,66", "36,66", "36,68"}));
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais",
                   {"TotalBaseCalculoICMS", "TotalICMS", "AcrescimoICMS", "TotalBaseCalculoISSQN", "TotalISSQN",
                    "AcrescimoISS"}),
            (std::vector<Linha>{{"73,32", "73,32", "6,66", "36,68", "36,68", "3,34"}}));
  // Index 2 is the third Aliquotas row, the one that grew most.
  EXPECT_EQ(Estado().IndiceMaiorRateio, "2");
}

TEST_F(RateioTest, DiscountFallsOnIcmsRowsUnlessThePrinterSpreadsItOverAll) {
  // 10,00 off 100,00: with flag 2 other than "1" only the two ICMS rows share it.
  Estado().TotalICMSInicial = "0,00";
  std::string valor = "10,00";
  // With tipo "1", 100,00 and 90,00, the 10,00 is spread over the ICMS growth since
  // TotalICMSInicial: 66,66 - 0,00.
  GravaDescontoAcrescimoCupom("000123", "1", "100,00", valor, "90,00", "10,00");
  EXPECT_EQ(valor, "15,001500150");  // 10,00 of the ICMS growth of 66,66
  FechaBancoDados();
  // 15,0015% of 33,33 is 5,00, so each T row drops to 28,33 and the S row keeps 33,34.
  EXPECT_EQ(Coluna("Select * From Aliquotas", "BaseCalculo"), (Linha{"28,33", "28,33", "33,34"}));
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais", {"TotalICMS", "DescontoIcms", "TotalISSQN", "DescontoISSQN"}),
            (std::vector<Linha>{{"56,66", "10,00", "33,34", "0,00"}}));
}

TEST_F(RateioTest, DiscountOverAllRowsWhenFlagTwoIsOne) {
  // FlagsECF[1] holds flag 2. With "1" the discount spreads over every rate, so the percentage is
  // 10,00 of the whole 100,00.
  Estado().FlagsECF[1] = "1";
  std::string valor = "10,00";
  GravaDescontoAcrescimoCupom("000123", "1", "100,00", valor, "90,00", "10,00");
  EXPECT_EQ(valor, "10,000000000");
  FechaBancoDados();
  // 3,333 each; the remainder of 0,01 on the row that grew most.
  EXPECT_EQ(Coluna("Select * From Aliquotas", "BaseCalculo"), (Linha{"30,00", "30,00", "30,00"}));
  // The ICMS rows give 3,33 each, 6,66 in all. The S row gives 3,33 plus the remainder, 3,34,
  // which leaves TotalISSQN at 30,00.
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais", {"DescontoIcms", "DescontoISSQN", "TotalISSQN"}),
            (std::vector<Linha>{{"6,66", "3,34", "30,00"}}));
}

// One row of the table below: flag 2 and the ICMS total kept at the coupon's opening, then the
// subtotal, value and total passed in, and the text expected.
struct CasoPercentual {
  const char* Flag;
  const char* TotalICMSInicial;
  const char* Subtotal;
  const char* Valor;
  const char* Total;
  const char* Esperado;
};

TEST_F(RateioTest, PercentageByPrinterFlag) {
  // Traced: 20,00 of 200,00 is 10%. With flag 0, 20,00 of the ICMS growth 66,66 - 16,66 = 50,00 is
  // 40%. A zero growth or a zero subtotal gives 0 and does not throw. A total above the subtotal
  // returns valor as written.
  const CasoPercentual casos[] = {
      {"1", "0,00", "200,00", "20,00", "180,00", "10,000000000"},
      {"0", "16,66", "200,00", "20,00", "180,00", "40,000000000"},  // ICMS grew by 50,00
      {"0", "66,66", "200,00", "20,00", "180,00", "0,000000000"},   // no ICMS growth
      {"0", "0,00", "200,00", "5,5", "220,00", "5,5"},               // a surcharge: as given
      {"1", "0,00", "0,00", "1,00", "0,00", "0,000000000"},
  };
  for (const auto& c : casos) {
    Estado().FlagsECF[1] = c.Flag;
    Estado().TotalICMSInicial = c.TotalICMSInicial;
    EXPECT_EQ(CalculaPercentual(c.Subtotal, "0", c.Valor, c.Total), c.Esperado) << c.Flag << " " << c.Subtotal;
  }
}

TEST_F(RateioTest, ZeroAdjustmentIsRecordedWithoutMovingTotalsAndTheFirstMarkStays) {
  Estado().BancoDados.Execute("INSERT INTO CupomFiscal (COO) VALUES ('000123')");
  Estado().TodoTruncCupom = "N";
  std::string zero = "0,00";
  // A zero discount sets no mark, so the surcharge that follows is the first adjustment and its
  // "A" stays through the later discount.
  GravaDescontoAcrescimoCupom("000123", "0", "100,00", zero, "100,00", "0,00");
  std::string acrescimo = "1,00";
  GravaDescontoAcrescimoCupom("000123", "3", "100,00", acrescimo, "101,00", "1,00");
  std::string desconto = "2,00";
  GravaDescontoAcrescimoCupom("000123", "1", "101,00", desconto, "99,00", "2,00");
  FechaBancoDados();
  // SubTotal and TotalLiquido are the last call's; discount and surcharge fill separate columns,
  // so neither overwrites the other.
  EXPECT_EQ(Linhas("Select * From CupomFiscal", {"OrdemDA", "TodoTrunc", "SubTotal", "TotalLiquido", "DescontoPC",
                                                 "TipoDesconto", "DescontoST", "TipoAcrescimo", "AcrescimoST"}),
            (std::vector<Linha>{{"A", "N", "101,00", "99,00", "0,00", "1", "2,00", "3", "1,00"}}));
}

TEST_F(RateioTest, OrderMarkIsClearedOnlyByItsOwnKind) {
  auto& banco = Estado().BancoDados;
  banco.Execute("INSERT INTO CupomFiscal (COO, OrdemDA) VALUES ('000001', 'D'), ('000002', 'A')");
  banco.Execute("INSERT INTO ComprovanteNaoFiscal (COO, OrdemDA) VALUES ('000003', 'D')");
  GravaOrdemDA(false, "1", "000001", "");  // a surcharge's kind leaves "D"
  GravaOrdemDA(false, "D", "000002", "");
  GravaOrdemDA(false, "0", "000003", "");  // the voucher of the COO
  GravaOrdemDA(false, "0", "000099", "");  // no document: nothing
  banco.Execute("INSERT INTO CupomFiscal (COO) VALUES ('000004'), ('000005')");
  GravaOrdemDA(true, "D", "000004", "0,004");  // zero once rounded
  GravaOrdemDA(true, "A", "000005", "1,00");
  FechaBancoDados();
  // The rows are 000001, 000002, 000004 and 000005. A clearing call of another kind leaves the
  // mark, and one of the mark's kind blanks it to " ". A setting call with a zero amount blanks
  // it, and one with an amount writes its kind.
  EXPECT_EQ(Coluna("Select * From CupomFiscal", "OrdemDA"), (Linha{"D", "A", " ", "A"}));
  EXPECT_EQ(Coluna("Select * From ComprovanteNaoFiscal", "OrdemDA"), (Linha{" "}));
}

TEST_F(RateioTest, CancelledSubtotalAdjustmentNeedsItsDocument) {
  Estado().BancoDados.Execute("INSERT INTO ComprovanteNaoFiscal (COO, TotalLiquido) VALUES ('000003', '9,00')");
  // The voucher's TotalLiquido is rewritten to 10,00, the third argument.
  GravaCancelamentoDescontoSubTotal("A", "1,00", "10,00", "000003");
  // The cancellation row for 000099 is already written when the missing document throws, as the
  // COO list below shows.
  EXPECT_THROW(GravaCancelamentoDescontoSubTotal("D", "1,00", "10,00", "000099"), dao::Error);
  FechaBancoDados();
  EXPECT_EQ(Valor("Select * From ComprovanteNaoFiscal", "TotalLiquido"), "10,00");
  EXPECT_EQ(Coluna("Select * From CancelamentoDescontoSubTotal", "COO"), (Linha{"000003", "000099"}));
}

}  // namespace
