// Fiscal coupons through the builder's loop on the real template: every row, the day's
// totals and the amounts per rate told to the decoder, a cancelled coupon, the cancellation
// of subtotal adjustments, and control items arriving inside a coupon.
#include <gtest/gtest.h>

#include "engine/builders/documentos_teste.h"

namespace {

using namespace documentos_teste;
using Linha = std::vector<std::string>;

constexpr const char* kDataHora = "12/12/2026 10:00:00";

// Opening of COO 123 (CCF 45) and the item of the customer line.
std::vector<Item> Abertura(std::string cpf = "", std::string nome = "") {
  return {I(26, {""}), I(1, {kDataHora, "", "000045", "123"}), I(0, {cpf, nome})};
}

// An item sold: number, mark, slot, code, discount type and value, unit price, quantity, net.
std::vector<Item> Venda(const std::string& item, const std::string& marca, const std::string& slot,
                        const std::string& situacao, const std::string& tipo, const std::string& desconto,
                        const std::string& unitario, const std::string& quantidade, const std::string& liquido) {
  return {I(2, {item, marca}), I(0, {"789"}),      I(0, {"UN"}),         I(0, {"PRODUTO " + item}),
          I(0, {slot}),        I(0, {situacao}),   I(0, {tipo}),         I(0, {desconto}),
          I(0, {unitario, "2"}), I(0, {quantidade, "3"}), I(0, {liquido})};
}

std::vector<Item> Fechamento(const std::string& troco, const std::string& bruto) {
  return {I(15, {troco}), I(0, {bruto}), I(0, {"Obrigado", "12345678909", "FULANO", ""}), I(0, {"1234,56"})};
}

template <typename... V>
std::vector<Item> Junta(V... partes) {
  std::vector<Item> r;
  (r.insert(r.end(), partes.begin(), partes.end()), ...);
  return r;
}

class CupomTest : public DocumentosTest {};

TEST_F(CupomTest, CoupleOfItemsWithDiscountSurchargePaymentAndChange) {
  const auto itens = Junta(
      Abertura(),
      // 12,34 with a 10 % discount on the first rate; 0,333 x 3 marked "T" on the ISSQN rate.
      Venda("001", "", "1", "T18,00%", "0", "10", "12,34", "1,000", "11,11"),
      Venda("002", "T", "3", "S05,00%", "0", "0", "0,333", "3,000", "0,99"),
      std::vector<Item>{I(4, {"001"}), I(0, {"1"}), I(0, {"1,00"}), I(0, {"1,00"}),
                        // a surcharge of 1,11 on the subtotal 11,10
                        I(8, {"11,10", "N"}), I(0, {"3"}), I(0, {"1,11"}), I(0, {"12,21"}),
                        I(10, {"1"}), I(0, {" 20,00"}), I(0, {""})},
      Fechamento("7,79", "12,21"));
  EXPECT_EQ(Monta(itens), 0);
  EXPECT_TRUE(mensagens_.Textos.empty());

  EXPECT_EQ(Linhas("Select * From COO", {"COO", "Data", "Hora", "TipoDocumento", "CCF"}),
            (std::vector<Linha>{{"000123", "12/12/2026", "10:00:00", "26", "000045"}}));
  EXPECT_EQ(Linhas("Select * From CupomFiscal",
                   {"CCF", "COO", "CpfCliente", "NomeCliente", "TodoTrunc", "SubTotal", "TotalLiquido", "OrdemDA",
                    "TipoAcrescimo", "AcrescimoST", "Cancelado", "MensagemPromocional", "GT", "TotalBruto"}),
            (std::vector<Linha>{{"000045", "000123", "12345678909", "FULANO", "N", "11,10", "12,21", "A", "3",
                                 "1,11", "False", "Obrigado", "1234,56", "12,21"}}));
  EXPECT_EQ(Linhas("Select * From CupomItens", {"Item", "Trunc", "IdSituacao", "TipoSituacao", "TipoDesconto",
                                                "Desconto", "ValorUnitario", "Qtdade", "TotalLiquido", "COO"}),
            (std::vector<Linha>{{"001", "", "1", "T", "1", "2,23", "12,34", "1,000", "10,11", "000123"},
                                {"002", "T", "3", "S", "0", "0,00", "0,333", "3,000", "0,99", "000123"}}));
  EXPECT_EQ(Linhas("Select * From CupomItemDesconto", {"Item", "TipoDesconto", "Desconto", "ValorDesconto", "COO"}),
            (std::vector<Linha>{{"001", "1", "1,00", "1,00", "000123"}}));
  EXPECT_EQ(Linhas("Select * From CupomFormasPgm", {"IndiceFormasPgm", "Valor", "Informacao", "COO", "Cancelado"}),
            (std::vector<Linha>{{"1", " 20,00", "", "000123", "False"}}));

  // The surcharge's shares: 1,01 on the ICMS rate (10 % of 10,11), 0,10 on the ISSQN rate.
  EXPECT_EQ(Coluna("Select * From Aliquotas", "BaseCalculo"), (Linha{"11,12", "0,00", "1,09"}));
  EXPECT_EQ(Fiscal("VendaBrutaDiaria"), "14,44");  // 12,34 + 0,99 (cut) + 1,11
  EXPECT_EQ(Fiscal("TotalICMS"), "11,12");
  EXPECT_EQ(Fiscal("TotalBaseCalculoICMS"), "11,12");
  EXPECT_EQ(Fiscal("DescontoIcms"), "2,23");
  EXPECT_EQ(Fiscal("AcrescimoICMS"), "1,01");
  EXPECT_EQ(Fiscal("TotalISSQN"), "1,09");
  EXPECT_EQ(Fiscal("AcrescimoISS"), "0,10");
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Valor_Acumulado"), (Linha{"20,00", "0,00", "0,00", "7,79"}));

  using A = std::tuple<int32_t, std::string, std::string>;
  EXPECT_EQ(Fake().Aliq, (std::vector<A>{{0, "T18,00%", "11,12"}, {1, "S05,00%", "1,09"}}));
  EXPECT_EQ(Fake().PedidosSemItem, 0);
}

TEST_F(CupomTest, CancelledCouponGoesBackToItsOpeningAndBooksItsMovementAsCancelled) {
  const auto itens = Junta(
      Abertura("11122233344", "CLIENTE"),
      Venda("001", "", "1", "T18,00%", "0", "0", "5,00", "1,000", "5,00"),
      Venda("002", "", "2", "T12,00%", "0", "0", "7,50", "1,000", "7,50"),
      Venda("003", "", "1", "T18,00%", "0", "0", "2,00", "1,000", "2,00"),
      std::vector<Item>{I(6, {"003"}), I(0, {"2,00"}), I(10, {"1"}), I(0, {"20,00"}), I(0, {""}), I(11, {""})},
      std::vector<Item>{I(15, {"2,00"}), I(0, {"12,50"}), I(0, {"", "", "", ""}), I(0, {"555,00"})});
  EXPECT_EQ(Monta(itens), 0);

  EXPECT_EQ(Linhas("Select * From CupomFiscal",
                   {"Cancelado", "SubTotal", "TotalLiquido", "CpfCliente", "NomeCliente", "GT", "TotalBruto"}),
            (std::vector<Linha>{{"True", "12,50", "12,50", "11122233344", "CLIENTE", "555,00", "12,50"}}));
  EXPECT_EQ(Valor("Select * From CupomItens where Item = '003'", "Cancelado"), "S");
  EXPECT_EQ(Coluna("Select * From CupomFormasPgm", "Cancelado"), (Linha{"True"}));
  // Every total is back where the opening found it; the gross sale keeps counting, and the
  // coupon's ICMS movement (12,50 sold, 2,00 cancelled) is booked as cancelled.
  EXPECT_EQ(Coluna("Select * From Aliquotas", "BaseCalculo"), (Linha{"0,00", "0,00", "0,00"}));
  EXPECT_EQ(Fiscal("TotalICMS"), "0,00");
  EXPECT_EQ(Fiscal("VendaBrutaDiaria"), "14,50");
  EXPECT_EQ(Fiscal("CancelamentoIcms"), "14,50");
  EXPECT_EQ(Fiscal("CancelamentoISSQN"), "0,00");
  // The payment went back with the totals and the change of a cancelled coupon is not booked.
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Valor_Acumulado"), (Linha{"0,00", "0,00", "0,00", "0,00"}));
  EXPECT_TRUE(Fake().Aliq.empty());
}

TEST_F(CupomTest, CancelledSubtotalDiscountByValueReturnsToTheDiscountsSnapshot) {
  const auto itens = Junta(Abertura(), Venda("001", "", "1", "T18,00%", "0", "0", "10,00", "1,000", "10,00"),
                           std::vector<Item>{I(8, {"10,00", "N"}), I(0, {"1"}), I(0, {"1,00"}), I(0, {"9,00"})});
  auto comCancelamento = itens;
  comCancelamento.push_back(I(9, {"D"}));
  comCancelamento.push_back(I(0, {"1,00"}));
  comCancelamento.push_back(I(0, {"10,00"}));
  for (auto& i : Fechamento("", "10,00")) comCancelamento.push_back(i);
  EXPECT_EQ(Monta(comCancelamento), 0);
  EXPECT_TRUE(mensagens_.Textos.empty());
  EXPECT_EQ(Linhas("Select * From CancelamentoDescontoSubTotal", {"Desc_Acrescimo", "ValorCancelado", "NovoSubtotal", "COO"}),
            (std::vector<Linha>{{"D", "1,00", "10,00", "000123"}}));
  EXPECT_EQ(Linhas("Select * From CupomFiscal", {"OrdemDA", "TipoDesconto", "DescontoST", "TotalLiquido"}),
            (std::vector<Linha>{{" ", "1", "1,00", "10,00"}}));
  EXPECT_EQ(Fiscal("TotalICMS"), "10,00");
  EXPECT_EQ(Fiscal("DescontoIcms"), "0,00");
  EXPECT_EQ(Fiscal("CancelamentoIcms"), "0,00");
  EXPECT_EQ(Coluna("Select * From Aliquotas", "BaseCalculo"), (Linha{"10,00", "0,00", "0,00"}));
  EXPECT_EQ(Fake().Aliq, (std::vector<std::tuple<int32_t, std::string, std::string>>{{0, "T18,00%", "10,00"}}));
}

// A plain coupon of COO 122 before the one under test: the builder adds a later coupon's row
// only once the coupon ends or a line reads it back.
std::vector<Item> CupomAnterior() {
  return Junta(std::vector<Item>{I(26, {""}), I(1, {kDataHora, "", "000044", "122"}), I(0, {"", ""})},
               Venda("001", "", "1", "T18,00%", "0", "0", "1,00", "1,000", "1,00"), Fechamento("", "1,00"));
}

// The cancellation rewrites the coupon row's order mark: a discount given after it marks the
// row again and adds to the discounts the row holds.
TEST_F(CupomTest, SubtotalDiscountGivenAgainAfterItsCancellation) {
  const auto itens = Junta(CupomAnterior(), Abertura(),
                           Venda("001", "", "1", "T18,00%", "0", "0", "10,00", "1,000", "10,00"),
                           std::vector<Item>{I(8, {"10,00", "N"}), I(0, {"1"}), I(0, {"1,00"}), I(0, {"9,00"}),
                                             I(9, {"D"}), I(0, {"1,00"}), I(0, {"10,00"}),
                                             I(8, {"10,00", "N"}), I(0, {"1"}), I(0, {"0,50"}), I(0, {"9,50"})},
                           Fechamento("", "9,50"));
  EXPECT_EQ(Monta(itens), 0);
  EXPECT_TRUE(mensagens_.Textos.empty());
  EXPECT_EQ(Linhas("Select * From CupomFiscal", {"COO", "OrdemDA", "TipoDesconto", "DescontoST", "SubTotal",
                                                 "TotalLiquido", "GT"}),
            (std::vector<Linha>{{"000122", " ", "<null>", "<null>", "<null>", "<null>", "1234,56"},
                                {"000123", "D", "1", "1,50", "10,00", "9,50", "1234,56"}}));
}

// A coupon that ends without its closing by the decoder's abort keeps its row with what its
// lines had written; one the builder cannot take at a line (no payment means 9) is withdrawn,
// its lines left are passed over, and the build goes on to the decoder's end with the warning,
// the coupon before it kept.
struct Interrupcao {
  Item item;
  int32_t resultado;
  bool mantido;
};
class CupomInterrompidoTest : public DocumentosTest, public testing::WithParamInterface<Interrupcao> {};

TEST_P(CupomInterrompidoTest, KeepsTheRowAsItsLinesLeftIt) {
  const auto itens = Junta(CupomAnterior(), Abertura("12345678909", "FULANO"),
                           Venda("001", "", "1", "T18,00%", "0", "0", "10,00", "1,000", "10,00"),
                           std::vector<Item>{I(8, {"10,00", "S"}), I(0, {"1"}), I(0, {"1,00"}), I(0, {"9,00"}),
                                             GetParam().item, I(0, {"9,00"}), I(0, {""})});
  EXPECT_EQ(Monta(itens, GetParam().item.Codigo != 888), GetParam().resultado);
  ASSERT_EQ(mensagens_.Textos.size(), 1u);
  mensagens_.Textos.clear();
  std::vector<Linha> linhas{{"000122", "12345678909", "FULANO", "<null>", "<null>", "<null>", "<null>"}};
  if (GetParam().mantido) linhas.push_back({"000123", "12345678909", "FULANO", "S", "10,00", "9,00", "1,00"});
  EXPECT_EQ(Linhas("Select * From CupomFiscal",
                   {"COO", "CpfCliente", "NomeCliente", "TodoTrunc", "SubTotal", "TotalLiquido", "DescontoST"}),
            linhas);
  if (!GetParam().mantido) {
    EXPECT_EQ(Linhas("Select * From CupomItens", {"COO"}), (std::vector<Linha>{{"000122"}}));
  }
}

INSTANTIATE_TEST_SUITE_P(AbortAndError, CupomInterrompidoTest,
                         testing::Values(Interrupcao{I(888, {"\r\nDecodificacao abortada pelo usuario"}), 2, true},
                                         Interrupcao{I(10, {"9"}), 1, false}),
                         [](const testing::TestParamInfo<Interrupcao>& i) {
                           return std::string(i.param.item.Codigo == 888 ? "Abort" : "Error");
                         });

TEST_F(CupomTest, CancelledSubtotalSurchargeIsBookedAsCancelledPerTaxGroup) {
  const auto itens = Junta(Abertura(), Venda("001", "", "1", "T18,00%", "0", "0", "6,00", "1,000", "6,00"),
                           Venda("002", "", "3", "S05,00%", "0", "0", "4,00", "1,000", "4,00"),
                           std::vector<Item>{I(8, {"10,00", "N"}), I(0, {"3"}), I(0, {"1,00"}), I(0, {"11,00"}),
                                             I(9, {"A"}), I(0, {"1,00"}), I(0, {"10,00"})},
                           Fechamento("", "10,00"));
  EXPECT_EQ(Monta(itens), 0);
  EXPECT_EQ(Fiscal("CancelamentoIcms"), "0,60");
  EXPECT_EQ(Fiscal("CancelamentoISSQN"), "0,40");
  EXPECT_EQ(Fiscal("AcrescimoICMS"), "0,00");
  EXPECT_EQ(Fiscal("TotalICMS"), "6,00");
  EXPECT_EQ(Fiscal("TotalISSQN"), "4,00");
  EXPECT_EQ(Valor("Select * From CupomFiscal", "OrdemDA"), " ");
}

TEST_F(CupomTest, PartialCancellationsAndPaymentReversalInsideTheCoupon) {
  const auto itens = Junta(
      Abertura(), Venda("001", "", "1", "T18,00%", "0", "0", "2,00", "3,000", "6,00"),
      // The decoder gives a cancelled quantity as seven digits in thousandths.
      std::vector<Item>{I(7, {" 001 "}), I(0, {"0001000"}), I(0, {"2,00"}), I(7, {"001"}), I(0, {"0000500"}),
                        I(0, {"1,00"}), I(10, {"1"}), I(0, {"3,00"}), I(0, {""}), I(12, {"x"}),
                        I(14, {"3,00"}), I(0, {"1"}), I(0, {"3"})},
      Fechamento("", "6,00"));
  EXPECT_EQ(Monta(itens), 0);
  // A quantity as Qtdade holds one, a decimal text.
  EXPECT_EQ(Linhas("Select * From CupomItens", {"QtdadeCancelada", "ValorCancelado", "Cancelado", "TotalLiquido"}),
            (std::vector<Linha>{{"1,500", "3,00", "P", "3,00"}}));
  EXPECT_EQ(Fiscal("CancelamentoIcms"), "3,00");
  EXPECT_EQ(Fiscal("TotalICMS"), "3,00");
  EXPECT_EQ(Linhas("Select * From CupomFormasPgm", {"IndiceFormasPgm", "Valor", "Cancelado"}),
            (std::vector<Linha>{{"1", "3,00", "True"}, {"3", "3,00", "False"}}));
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Valor_Acumulado"), (Linha{"0,00", "0,00", "3,00", "0,00"}));
}

// A control item met inside a coupon ends it as it ends the run outside one; nothing is
// asked of a decoder that has stopped.
struct CasoControle {
  const char* Nome;
  std::vector<Item> Resto;  // after the opening
  int32_t Resultado;
  const char* Mensagem;
};

class ControleNoCupomTest : public DocumentosTest, public testing::WithParamInterface<CasoControle> {};

TEST_P(ControleNoCupomTest, EndsTheRunWithoutWaiting) {
  const auto& caso = GetParam();
  auto itens = Abertura();
  itens.insert(itens.end(), caso.Resto.begin(), caso.Resto.end());
  Fake().EsperaSemItem = std::chrono::milliseconds(0);
  EXPECT_EQ(Monta(itens, false), caso.Resultado);
  EXPECT_EQ(Fake().PedidosSemItem, 0);
  if (caso.Resultado == 2) {
    ASSERT_EQ(mensagens_.Textos.size(), 1u);
    EXPECT_NE(mensagens_.Textos[0].find(caso.Mensagem), std::string::npos) << mensagens_.Textos[0];
    EXPECT_EQ(Fake().Finalizacoes, 1);
  } else {
    EXPECT_TRUE(mensagens_.Textos.empty());
    EXPECT_EQ(Valor("Select * From DadosECF", "CRZIni"), "7");
  }
  // The rows stored before stay.
  EXPECT_EQ(Coluna("Select * From CupomFiscal", "COO"), (Linha{"000123"}));
}

const std::string kAbortado = "\r\nDecodificacao abortada pelo usuario";

INSTANTIATE_TEST_SUITE_P(
    Casos, ControleNoCupomTest,
    testing::Values(
        CasoControle{"AbortBetweenLines", {I(888, {kAbortado})}, 2,
                     "Banco MFD 123: Decodificacao abortada pelo usuario (888)"},
        CasoControle{"AbortInsideAnItem", {I(2, {"001", ""}), I(0, {"789"}), I(888, {kAbortado})}, 2,
                     "Banco MFD 123: Decodificacao abortada pelo usuario (888)"},
        CasoControle{"UnsupportedDocument", {I(10, {"1"}), I(997, {"42"})}, 2,
                     "Tipo de Documento (COD = 42) nao suportado.\r\nNao e possivel continuar. (997)"},
        CasoControle{"EndOfTheTape", {I(2, {"001", ""}), I(999, {"7", "8", "", ""})}, 0, ""}),
    [](const testing::TestParamInfo<CasoControle>& i) { return std::string(i.param.Nome); });

struct CasoAtras {
  const char* Nome;
  const char* Falha;  // what the trigger does for coupon 124's second item
  int32_t Resultado;
  const char* Mensagem;  // its start
};

class FalhaAtrasTest : public DocumentosTest, public testing::WithParamInterface<CasoAtras> {};

// Rows go in behind the builder: one that fails there is still reported with its own coupon
// and record, however far the builder has gone since; rows before it stay. A row refused for
// its values (a trigger's refusal) costs its coupon, withdrawn with a warning naming it; a
// database that fails otherwise ends the run, and the rows after it are not written.
TEST_P(FalhaAtrasTest, NamesItsCouponAndRecord) {
  const CasoAtras& c = GetParam();
  const std::string gatilho =
      std::string("CREATE TRIGGER Recusa BEFORE INSERT ON CupomItens WHEN NEW.COO = '000124' AND NEW.Item = '002' "
                  "BEGIN ") +
      c.Falha + "; END";
  Sql({gatilho.c_str()});
  const auto itens = Junta(
      Abertura(), Venda("001", "", "1", "T18,00%", "0", "0", "1,00", "1,000", "1,00"), Fechamento("0,00", "1,00"),
      std::vector<Item>{I(26, {""}), I(1, {kDataHora, "", "000046", "124"}), I(0, {"", ""})},
      Venda("001", "", "1", "T18,00%", "0", "0", "1,00", "1,000", "1,00"),
      Venda("002", "", "1", "T18,00%", "0", "0", "2,00", "1,000", "2,00"),
      Venda("003", "", "1", "T18,00%", "0", "0", "3,00", "1,000", "3,00"), Fechamento("0,00", "6,00"),
      // As the decoder opens a coupon: no field.
      std::vector<Item>{I(26, {}), I(1, {kDataHora, "", "000047", "125"}), I(0, {"", ""})},
      Venda("001", "", "1", "T18,00%", "0", "0", "1,00", "1,000", "1,00"), Fechamento("0,00", "1,00"));
  EXPECT_EQ(Monta(itens), c.Resultado);
  ASSERT_EQ(mensagens_.Textos.size(), 1u);
  // The row was asked for on the item's last line (code 0), as an immediate write fails.
  EXPECT_EQ(mensagens_.Textos[0].rfind(c.Mensagem, 0), 0u) << mensagens_.Textos[0];
  EXPECT_EQ(mensagens_.Textos[0].find("os seguintes nao foram lidos"), std::string::npos) << mensagens_.Textos[0];
  mensagens_.Textos.clear();
  const auto linhas = Linhas("Select * From CupomItens", {"COO", "Item"});
  if (c.Resultado == 2) {
    EXPECT_EQ(linhas, (std::vector<Linha>{{"000123", "001"}, {"000124", "001"}}));
    return;
  }
  // Coupon 124 is taken back whole, told before the builder takes up the next: 125 is written.
  EXPECT_EQ(linhas, (std::vector<Linha>{{"000123", "001"}, {"000125", "001"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FalhaAtrasTest,
    testing::Values(CasoAtras{"Refused", "SELECT RAISE(ABORT, 'linha recusada')", 1,
                              "\r\nATENCAO: Banco MFD 124: linha recusada (0): documento retirado"},
                    CasoAtras{"Failed", "SELECT abs(-9223372036854775807 - 1)", 2,
                              "\r\nBanco MFD 124: integer overflow (0)"}),
    [](const testing::TestParamInfo<CasoAtras>& i) { return std::string(i.param.Nome); });

}  // namespace
