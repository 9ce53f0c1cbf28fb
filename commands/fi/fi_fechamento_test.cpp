// Coupon closing through the fake printer: the discount or surcharge on the total, payments
// and their bookkeeping, the closing message, cancellation and transfers between forms.
#include <gtest/gtest.h>

#include "commands/fi/fi_fixture.h"
#include "commands/pagamentos.h"

namespace testkit {
namespace {

class FiFechamento : public FiFixture {};

// The first field character encodes the type and form regardless of case: A% gives 2, a$ gives 3,
// D% gives 0 and D$ gives 1. A percentage then takes four digits and eight zeros, and money takes
// twelve digits of cents.
TEST_F(FiFechamento, DiscountOrSurchargeOnTheTotal) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  const struct {
    const char* tipo;
    const char* forma;
    const char* valor;
    std::string campo;
  } cases[] = {
      {"A", "%", "5,00", "20500" + std::string(8, '0')},
      {"a", "$", "1,25", "3000000000125"},
      {"D", "%", "10", "00010" + std::string(8, '0')},
      {"D", "$", "0", "1000000000000"},
      {"D", "$", "1.234,56", "1000000123456"},  // thousands grouped
      {"d", "%", "12,5", "01250" + std::string(8, '0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.campo);
    p.ClearLog();
    // EmFechamento is reset before each case, so reading "1" afterwards proves that this call
    // wrote it.
    kestro::GravaEstado("EmFechamento", "0");
    EXPECT_EQ(Kestro_FI_IniciaFechamentoCupom(c.tipo, c.forma, c.valor), 1);
    EXPECT_EQ(p.NonStatusCommands(), std::vector<std::string>{Esc(0xF1, c.campo)});
    EXPECT_EQ(Estado("EmFechamento"), "1");
  }
  // An empty form is refused with -2.
  EXPECT_EQ(Kestro_FI_IniciaFechamentoCupom("A", "", "1"), -2);
}

TEST_F(FiFechamento, PaymentsAddUpOnceTheyAreTaken) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  // The seeded 2000 shows that payments add on: 2000 + 1000 + 550 gives 3550.
  kestro::GravaEstado("ValorRecebido", "2000");  // earlier coupons of the day
  ASSERT_EQ(Kestro_FI_EfetuaFormaPagamento("Dinheiro", "10,00"), 1);
  // A refused payment is not counted.
  fiscal().RefuseNext(Esc(0xF2), "19");
  EXPECT_EQ(Kestro_FI_EfetuaFormaPagamento("cartao", "99,99"), 1);
  ASSERT_EQ(Kestro_FI_EfetuaFormaPagamentoDescricaoForma("CARTAO", "5,50", "VISA"), 1);
  EXPECT_EQ(Sent(p, 0xF2), (std::vector<std::string>{Esc(0xF2, "A000000001000\xFF"),
                                                      Esc(0xF2, "B000000009999\xFF"),
                                                      Esc(0xF2, "B000000000550VISA\xFF")}));
  EXPECT_EQ(Estado("FPag01"), "1000");
  EXPECT_EQ(Estado("FPag02"), "550");
  EXPECT_EQ(Estado("ValorRecebido"), "3550");
  // Cartao allows a linked voucher: the amount of its payment is kept for it.
  EXPECT_EQ(Estado("ValorPagamentoVinculado"), "000000000550");
  char pago[16] = {};
  // The paid value is 1000 + 550 cents, written as 14 digits.
  EXPECT_EQ(Kestro_FI_ValorPagoUltimoCupom(pago), 1);
  EXPECT_STREQ(pago, "00000000001550");
}

TEST_F(FiFechamento, AZeroPaymentCountsWhatRemains) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  // A zero payment sends a zero field but counts the 1234 cents the printer reports as due.
  fiscal().SetDue(1234);
  ASSERT_EQ(Kestro_FI_EfetuaFormaPagamento("Dinheiro", "0"), 1);
  EXPECT_EQ(Sent(p, 0xC6), std::vector<std::string>{Esc(0xC6, "00A0")});
  EXPECT_EQ(Sent(p, 0xF2), std::vector<std::string>{Esc(0xF2, "A000000000000\xFF")});
  EXPECT_EQ(Estado("FPag01"), "1234");
  // An empty amount is refused with -2.
  EXPECT_EQ(Kestro_FI_EfetuaFormaPagamento("Dinheiro", ""), -2);
}

// No name is the "Dinheiro" form; a name that is not programmed goes as index 0 ('@') for the
// printer to decide, and counts only when the printer takes it, in no form's value.
TEST_F(FiFechamento, AFormNotProgrammedIsLeftToThePrinter) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  ASSERT_EQ(Kestro_FI_EfetuaFormaPagamento("", "1,00"), 1);
  EXPECT_EQ(Sent(p, 0xF2).back(), Esc(0xF2, "A000000000100\xFF"));
  EXPECT_EQ(Estado("FPag01"), "100");

  p.ClearLog();
  EXPECT_EQ(Kestro_FI_EfetuaFormaPagamento("Cheque Pre", "2,00"), 1);  // refused (":E19")
  EXPECT_EQ(Sent(p, 0xF2), std::vector<std::string>{Esc(0xF2, "@000000000200\xFF")});
  // The refusal sets bit 0x01 of ST2 and leaves every total as it was.
  EXPECT_EQ(kestro::Status().ST2 & 0x01, 0x01);
  EXPECT_EQ(Estado("FPag01"), "100");
  EXPECT_EQ(Estado("ValorRecebido"), "100");

  FiscalRegisters r = fiscal().registers();
  // With this answer the fake accepts an '@' payment. The 200 then reaches ValorRecebido (100 +
  // 200 = 300) but no form's FPag total.
  r.raw[Esc(0xF2, "@")] = ":Y00\r";
  fiscal().SetRegisters(r);
  ASSERT_EQ(Kestro_FI_EfetuaFormaPagamento("Cheque Pre", "2,00"), 1);
  EXPECT_EQ(Estado("ValorRecebido"), "300");
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(Estado(kestro::NomeFormaPagamento(i).c_str()), i == 1 ? "100" : "0");

  // Two names that are not programmed are no transfer from one form to itself.
  p.ClearLog();
  EXPECT_EQ(Kestro_FI_EstornoFormasPagamento("Inexistente", "Dinheiro", "1,00"), 1);
  EXPECT_EQ(Sent(p, 0xF8).size(), 1u);
  EXPECT_EQ(Sent(p, 0xF8)[0].substr(0, 4), Esc(0xF8, "@A"));
}

// A step the printer refuses ends the one-call closing: no further step is sent, and its
// result, status and extended error reach the caller.
TEST_F(FiFechamento, AClosingStopsAtTheStepThePrinterRefused) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  // StatusFuncao "1" turns the refusal into -27, while "0" returns 1. Either way only one F2 goes
  // out and no F3.
  for (const char* statusFuncao : {"1", "0"}) {
    SCOPED_TRACE(statusFuncao);
    Kestro_Registry_AlteraRegistry("StatusFuncao", statusFuncao);
    ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
    p.ClearLog();
    fiscal().RefuseNext(Esc(0xF2), "19");
    EXPECT_EQ(Kestro_FI_FechaCupom("Dinheiro", "D", "$", "0", "2,00", "OBRIGADO"),
              statusFuncao[0] == '1' ? -27 : 1);
    EXPECT_EQ(Sent(p, 0xF2).size(), 1u);
    EXPECT_TRUE(Sent(p, 0xF3).empty());
    int32_t ack = 0, st1 = 0, st2 = 0;
    EXPECT_EQ(Kestro_FI_RetornoImpressora(&ack, &st1, &st2), 1);
    EXPECT_EQ(st2 & 0x01, 0x01);
    EXPECT_EQ(Extendido(), "19");
    EXPECT_EQ(Estado("FPag01"), "0");
    EXPECT_EQ(Estado("EmFechamento"), "1");
    // Cancelling clears the open coupon before the next pass.
    ASSERT_EQ(Kestro_FI_CancelaCupom(), 1);
  }
  // The closing start refused: neither the payment nor the message.
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  p.ClearLog();
  fiscal().RefuseNext(Esc(0xF1), "07");
  // StatusFuncao was left at "0" by the loop, so the refused start still returns 1.
  EXPECT_EQ(Kestro_FI_FechaCupom("Dinheiro", "D", "$", "0", "2,00", ""), 1);
  EXPECT_EQ(p.NonStatusCommands(), std::vector<std::string>{Esc(0xF1, "1000000000000")});
  EXPECT_EQ(Extendido(), "07");
  // The summary closing alike.
  p.ClearLog();
  fiscal().RefuseNext(Esc(0xF2), "19");
  EXPECT_EQ(Kestro_FI_FechaCupomResumido("Dinheiro", ""), 1);
  EXPECT_TRUE(Sent(p, 0xF3).empty());
  EXPECT_EQ(Extendido(), "19");
}

TEST_F(FiFechamento, ClosingMessageAndConsumer) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AbreCupom("123.456.789-09"), 1);
  ASSERT_EQ(Kestro_FI_EfetuaFormaPagamento("Dinheiro", "15,50"), 1);
  p.ClearLog();
  ASSERT_EQ(Kestro_FI_TerminaFechamentoCupom("VOLTE SEMPRE"), 1);
  const auto cmds = p.NonStatusCommands();
  ASSERT_EQ(cmds.size(), 2u);
  // The CPF given at opening arrives after 168 spaces and is padded to 84 (14 + 70).
  EXPECT_EQ(cmds[0], Esc(0xC9, std::string(168, ' ') + "123.456.789-09" + std::string(70, ' ')));
  EXPECT_EQ(cmds[1], Esc(0xF3, std::string(48, '-') + "\nVOLTE SEMPRE\n\xFF"));
  EXPECT_EQ(Estado("EmFechamento"), "0");
  EXPECT_EQ(Estado("ValorUltimoCupom"), "000000001550");

  // Without the dashed line; an empty message still closes.
  Kestro_Registry_AlteraRegistry("SeparaMsgPromo", "0");
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  p.ClearLog();
  ASSERT_EQ(Kestro_FI_FechaCupom("Dinheiro", "D", "$", "0", "2,00", ""), 1);
  // Without the separator, an empty message is a bare newline. No C9 goes out because this coupon
  // has no CPF.
  EXPECT_EQ(Sent(p, 0xF3), std::vector<std::string>{Esc(0xF3, "\n\xFF")});
  EXPECT_TRUE(Sent(p, 0xC9).empty());
  EXPECT_EQ(Sent(p, 0xF1).size(), 1u);

  p.ClearLog();
  ASSERT_EQ(Kestro_FI_IdentificaConsumidor("Ana", "Rua A", "1"), 1);
  // Each field is 84 wide: 3 + 81, 5 + 79 and 1 + 83.
  EXPECT_EQ(Sent(p, 0xC9), std::vector<std::string>{Esc(0xC9, "Ana" + std::string(81, ' ') + "Rua A" +
                                                                  std::string(79, ' ') + "1" +
                                                                  std::string(83, ' '))});
}

TEST_F(FiFechamento, SummaryClosingPaysTheAmountDue) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  fiscal().SetDue(890);
  ASSERT_EQ(Kestro_FI_FechaCupomResumido("Cartao", "OBRIGADO"), 1);
  EXPECT_EQ(Sent(p, 0xF1), std::vector<std::string>{Esc(0xF1, "1000000000000")});
  // Cartao is index 2, so 'B', and the amount due is 890 cents.
  EXPECT_EQ(Sent(p, 0xF2), std::vector<std::string>{Esc(0xF2, "B000000000890\xFF")});
  EXPECT_EQ(Estado("ValorUltimoCupom"), "000000000890");
}

TEST_F(FiFechamento, CancellationAndTransfers) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  fiscal().SetCoo(321);
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  ASSERT_EQ(Kestro_FI_EstornoFormasPagamento("Dinheiro", "Cartao", "3,00"), 1);
  EXPECT_EQ(Sent(p, 0xF8), std::vector<std::string>{Esc(0xF8, "AB000321000000000300")});
  p.ClearLog();
  // Two spellings of one form are a transfer to itself and send nothing.
  EXPECT_EQ(Kestro_FI_EstornoFormasPagamento("Cartao", "CARTAO", "3,00"), -1);
  EXPECT_TRUE(p.NonStatusCommands().empty());

  ASSERT_EQ(Kestro_FI_CancelaCupom(), 1);
  EXPECT_EQ(Estado("PodeCancelar"), "0");
  // An answer without ":C": the cancellation is not confirmed (ST2 bit 0x04).
  Kestro_Registry_AlteraRegistry("StatusFuncao", "0");
  kestro::GravaEstado("PodeCancelar", "1");
  FiscalRegisters r = fiscal().registers();
  // The cancel answer lacks ":C". With StatusFuncao "0" the export returns 1 and ST2 is exactly
  // 0x04. PodeCancelar stays "1", so the next try, under "1", gives -27.
  r.raw[Esc(0xCE)] = ":Y00\r";
  fiscal().SetRegisters(r);
  EXPECT_EQ(Kestro_FI_CancelaCupom(), 1);
  EXPECT_EQ(kestro::Status().ST2, 0x04);
  EXPECT_EQ(Estado("PodeCancelar"), "1");
  Kestro_Registry_AlteraRegistry("StatusFuncao", "1");
  EXPECT_EQ(Kestro_FI_CancelaCupom(), -27);
}

TEST_F(FiFechamento, AdditionalCouponByModel) {
  const struct {
    FakeModel model;
    const char* produto;
    int result;
    std::vector<std::string> sent;
  } cases[] = {
      {FakeModel::QM190, "QM190", 1, {Esc(0xD2)}},
      {FakeModel::QM270, "QM270", 1, {Esc(0x82)}},
      {FakeModel::QM4400, "QM4400", -11, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.produto);
    FakePrinter& p = Ecf(c.model, c.produto);
    // QM190 sends D2 and QM270 sends 0x82, while QM4400 gives -11 and sends nothing.
    EXPECT_EQ(Kestro_FI_EmitirCupomAdicional(), c.result);
    EXPECT_EQ(p.NonStatusCommands(), c.sent);
    // The fixture is torn down and set up again so each model starts from clean state.
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace testkit
