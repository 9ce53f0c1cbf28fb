// Closing a restaurant coupon through the restaurant printer on a pseudo-terminal: the
// closing start with its service charge, payments and their bookkeeping, the consumer and
// the closing message, the one-call closings, cancellation, receipts, withdrawals, supplies.
#include <gtest/gtest.h>

#include "commands/estado_cupom_fixture.h"
#include "commands/fir/fir_fixture.h"
#include "link/terminal_server.h"

namespace testkit {
namespace {

class FirFechamento : public FirFixture {
 protected:
  // A table's coupon open, the printer's log empty.
  FakePrinter& CupomAberto(FakePrinter& p, uint64_t devido) {
    fiscal().SetCoo(321);
    fiscal().SetDue(devido);
    EXPECT_EQ(Kestro_FIR_AbreCupomRestaurante("7"), 1);
    Recebidos(p, 1);
    p.ClearLog();
    return p;
  }
};

const std::string kBrancos84(84, ' ');

TEST_F(FirFechamento, OneCallClosingKeepsTheAmountDue) {
  FakePrinter& p = CupomAberto(Restaurante(), 2000);
  ASSERT_EQ(Kestro_FIR_FechaCupomRestaurante("Dinheiro", "A", "%", "10,00", "20,00", "II", "1,50",
                                             "OBRIGADO"),
            1);
  EXPECT_EQ(p.NonStatusCommands(),
            (std::vector<std::string>{
                Esc(0xCC, "2100000000000" "0" "000000000150"),
                Esc(0xF0),  // the programmed tables, read once
                Esc(0xED),
                Esc(0xCD, "A000000002000\xFF"),
                Esc(0x86, kBrancos84 + kBrancos84 + kBrancos84),
                Esc(0xCE, std::string(48, '-') + "\nOBRIGADO\n\xFF"),
            }));
  EXPECT_EQ(Sent(p, 0xCC)[0].size(), 28u);
  EXPECT_EQ(Estado("EmFechamento"), "0");
  EXPECT_EQ(Estado("COO"), "000321");
  EXPECT_EQ(Estado("FPag01"), "2000");
  EXPECT_EQ(Estado("ValorRecebido"), "2000");
  // The coupon's total, as the closing start was answered, not its number.
  EXPECT_EQ(Estado("ValorUltimoCupom"), "000000002000");

  // A message alone, with nothing started: no amount is known.
  ASSERT_EQ(Kestro_FIR_TerminaFechamentoCupom("X"), 1);
  EXPECT_EQ(Estado("ValorUltimoCupom"), "0");
}

TEST_F(FirFechamento, ClosingStartFields) {
  FakePrinter& p = Restaurante();
  const struct {
    const char* tipo;
    const char* forma;
    const char* valor;
    const char* aliquota;
    int resultado;
    std::string campos;  // empty: nothing sent
  } casos[] = {
      {"D", "$", "1,25", "2", 1, "1000000000125" "2"},
      {"D", "$", "1.234,56", "II", 1, "1000000123456" "0"},  // thousands grouped
      {"a", "$", "1,25", "FF", 1, "3000000000125" "0"},
      // A slot named as in the menu, or a rate with decimals: no index of its own, and the
      // charge is not dropped silently.
      {"D", "%", "5", "T3", 0, ""},
      {"D", "%", "5", "18,00", 0, ""},
      {"D", "%", "5", "1800", 1, "0000500000000" "3"},   // the third programmed rate
      {"D", "%", "5", "2500", 0, ""},                    // not programmed
      {"D", "%", "5", "17", 0, ""},                      // one digit: it would be rate 1
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.aliquota);
    p.ClearLog();
    std::string aliquota = c.aliquota;
    EXPECT_EQ(Kestro_FIR_IniciaFechamentoCupomComServico(c.tipo, c.forma, c.valor, aliquota.data(),
                                                         "0"),
              c.resultado);
    Recebidos(p, c.campos.empty() ? 0 : 1);
    if (c.campos.empty()) {
      EXPECT_TRUE(Sent(p, 0xCC).empty());
    } else {
      EXPECT_EQ(Sent(p, 0xCC), std::vector<std::string>{Esc(0xCC, c.campos + "000000000000")});
      EXPECT_EQ(Estado("EmFechamento"), "1");
    }
  }
  p.ClearLog();
  EXPECT_EQ(Kestro_FIR_IniciaFechamentoCupomComServico("D", "$", "1", "II", nullptr), -2);
  EXPECT_TRUE(p.NonStatusCommands().empty());
}

TEST_F(FirFechamento, PaymentsCountOnceTakenAndAZeroOnePaysWhatRemains) {
  FakePrinter& p = CupomAberto(Restaurante(), 1234);
  ASSERT_EQ(Kestro_FIR_IniciaFechamentoCupom("D", "$", "0"), 1);
  // Refused: sent, not counted.
  fiscal().RefuseNext(Esc(0xCD), "19");
  EXPECT_EQ(Kestro_FIR_EfetuaFormaPagamento("Dinheiro", "99,99"), 1);
  EXPECT_EQ(Estado("FPag01"), "");
  EXPECT_EQ(Estado("ValorRecebido"), "");
  ASSERT_EQ(Kestro_FIR_EfetuaFormaPagamento("Dinheiro", "2,34"), 1);
  // A zero amount goes as zero; what remains (10,00) is counted.
  ASSERT_EQ(Kestro_FIR_EfetuaFormaPagamentoDescricaoForma("Cartao", "0", "VISA"), 1);
  EXPECT_EQ(Sent(p, 0xCD), (std::vector<std::string>{Esc(0xCD, "A000000009999\xFF"),
                                                      Esc(0xCD, "A000000000234\xFF"),
                                                      Esc(0xCD, "B000000000000VISA\xFF")}));
  EXPECT_EQ(Estado("FPag01"), "234");
  EXPECT_EQ(Estado("FPag02"), "1000");
  EXPECT_EQ(Estado("ValorRecebido"), "1234");
  EXPECT_EQ(Estado("ValorPagamentoVinculado"), "000000001000");

  // A description past the command buffer is refused before anything is sent.
  p.ClearLog();
  const std::string longa(300, 'x');
  EXPECT_EQ(Kestro_FIR_EfetuaFormaPagamentoDescricaoForma("Dinheiro", "1", longa.c_str()), -2);
  EXPECT_TRUE(p.NonStatusCommands().empty());
  EXPECT_EQ(Kestro_FIR_EfetuaFormaPagamento("Dinheiro", nullptr), -2);
}

// Amounts that are no amounts, refused before anything reaches the printer; and a payment
// the printer refuses ends the one-call closing with its result and status.
TEST_F(FirFechamento, BadAmountsAndARefusedPayment) {
  FakePrinter& p = CupomAberto(Restaurante(), 1234);
  ASSERT_EQ(Kestro_FIR_IniciaFechamentoCupom("D", "$", "0"), 1);
  ConfereRecusas(p, {
      {"a sign", [] { return Kestro_FIR_EfetuaFormaPagamento("Dinheiro", "-5,00"); }},
      {"no digits", [] { return Kestro_FIR_EfetuaFormaPagamento("Dinheiro", "abc"); }},
      {"too wide",
       [] { return Kestro_FIR_EfetuaFormaPagamento("Dinheiro", "99999999999999999999,00"); }},
      {"receipt of a sign", [] { return Kestro_FIR_RecebimentoNaoFiscal("3", "-1,00", "Dinheiro"); }},
      {"supply of stray characters", [] { return Kestro_FIR_Suprimento("R$ 5", "Dinheiro"); }},
      {"closing paying a sign",
       [] {
         return Kestro_FIR_FechaCupomRestaurante("Dinheiro", "D", "$", "0", "-5", "II", "0", "M");
       }},
      {"closing discount with a sign", [] { return Kestro_FIR_IniciaFechamentoCupom("D", "$", "-1,00"); }},
      {"closing percentage of 100", [] { return Kestro_FIR_IniciaFechamentoCupom("A", "%", "100,00"); }},
      {"service of stray characters",
       [] { return Kestro_FIR_IniciaFechamentoCupomComServico("D", "$", "0", "II", "5,00 reais"); }},
      {"closing with a discount of stray characters",
       [] {
         return Kestro_FIR_FechaCupomRestaurante("Dinheiro", "D", "%", "5%", "12,34", "II", "0", "M");
       }},
      {"closing with a service with a sign",
       [] {
         return Kestro_FIR_FechaCupomRestaurante("Dinheiro", "D", "$", "0", "12,34", "II", "-1", "M");
       }},
      {"menu price with a sign",
       [] { return Kestro_FIR_AdicionaProdutoCardapio("7", "-12,50", "2", "PIZZA"); }},
      {"menu price without digits", [] { return Kestro_FIR_AdicionaProdutoCardapio("7", "abc", "2", "PIZZA"); }},
  });

  Kestro_Registry_AlteraRegistry("StatusFuncao", "1");
  fiscal().RefuseNext(Esc(0xCD), "19");
  EXPECT_EQ(Kestro_FIR_FechaCupomRestaurante("Dinheiro", "D", "$", "0", "12,34", "II", "0", "M"),
            -27);
  EXPECT_EQ(Sent(p, 0xCD).size(), 1u);
  EXPECT_TRUE(Sent(p, 0xCE).empty());
  EXPECT_EQ(Extendido(), "19");
  EXPECT_EQ(kestro::Status().ST2 & 0x01, 0x01);
  EXPECT_EQ(Estado("EmFechamento"), "1");
}

TEST_F(FirFechamento, AShortDocumentRegisterGivesNothing) {
  FakePrinter& p = CupomAberto(Restaurante(), 1234);
  kestro::GravaEstado("COO", "000100");
  Registros([](FiscalRegisters& r) { r.raw[Esc(0xED)] = ":R00\r"; });
  // No amount to count, no COO, no receipt seen waiting.
  EXPECT_EQ(Kestro_FIR_EfetuaFormaPagamento("Dinheiro", "0"), 1);
  EXPECT_EQ(Sent(p, 0xCD), std::vector<std::string>{Esc(0xCD, "A000000000000\xFF")});
  EXPECT_EQ(Estado("FPag01"), "0");
  EXPECT_EQ(Estado("COO"), "000100");
  EXPECT_EQ(Kestro_FIR_RecebimentoNaoFiscal("3", "1,00", "Dinheiro"), 1);
  EXPECT_EQ(Sent(p, 0xCD).size(), 1u);
}

TEST_F(FirFechamento, ClosingMessageAndConsumer) {
  FakePrinter& p = Restaurante();
  const std::string longo = std::string(84, 'n') + "CORTADO";
  kestro::GravaEstado("CPF", std::string(84, '1') + "999");
  const struct {
    const char* separa;
    std::string mensagem;
  } casos[] = {
      {"1", std::string(48, '-') + "\nVOLTE SEMPRE\n\xFF"},
      {"0", "VOLTE SEMPRE\n\xFF"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.separa);
    Kestro_Registry_AlteraRegistry("SeparaMsgPromo", c.separa);
    p.ClearLog();
    ASSERT_EQ(Kestro_FIR_TerminaFechamentoCupom("VOLTE SEMPRE"), 1);
    // The consumer's document, cut to its field, goes third.
    EXPECT_EQ(p.NonStatusCommands(),
              (std::vector<std::string>{Esc(0x86, kBrancos84 + kBrancos84 + std::string(84, '1')),
                                        Esc(0xCE, c.mensagem)}));
  }
  p.ClearLog();
  ASSERT_EQ(Kestro_FIR_IdentificaConsumidor(longo.c_str(), "Rua A", ""), 1);
  EXPECT_EQ(p.NonStatusCommands(),
            std::vector<std::string>{Esc(0x86, std::string(84, 'n') + "Rua A" +
                                                   std::string(79, ' ') + kBrancos84)});
  // A failed identification stops before the message.
  fiscal().SetSilent(true);
  p.ClearLog();
  EXPECT_EQ(Kestro_FIR_TerminaFechamentoCupomID("M", "A", "B", "C"), 0);
  EXPECT_TRUE(Sent(p, 0xCE).empty());
}

TEST_F(FirFechamento, SummaryClosingPaysOnlyAnAnsweredAmount) {
  FakePrinter& p = CupomAberto(Restaurante(), 890);
  ASSERT_EQ(Kestro_FIR_FechaCupomRestauranteResumido("Cartao", "OBRIGADO"), 1);
  EXPECT_EQ(Sent(p, 0xCC), std::vector<std::string>{Esc(0xCC, "1000000000000" "0" "000000000000")});
  EXPECT_EQ(Sent(p, 0xCD), std::vector<std::string>{Esc(0xCD, "B000000000890\xFF")});
  EXPECT_EQ(Sent(p, 0xCE).size(), 1u);
  EXPECT_EQ(Estado("ValorUltimoCupom"), "000000000890");

  CupomAberto(p, 500);
  Registros([](FiscalRegisters& r) { r.raw[Esc(0xCC)] = ":Y00\r"; });
  EXPECT_EQ(Kestro_FIR_FechaCupomRestauranteResumido("Cartao", "OBRIGADO"), 1);
  EXPECT_EQ(Sent(p, 0xCC).size(), 1u);
  EXPECT_TRUE(Sent(p, 0xCD).empty());
  EXPECT_TRUE(Sent(p, 0xCE).empty());
  EXPECT_EQ(Estado("EmFechamento"), "1");
}

TEST_F(FirFechamento, Cancellation) {
  FakePrinter& p = CupomAberto(Restaurante(), 100);
  kestro::GravaEstado("PodeCancelar", "1");
  Registros([](FiscalRegisters& r) { r.raw[Esc(0xDB)] = ":T64\r"; });
  EXPECT_EQ(Kestro_FIR_CancelaCupom(), 1);
  EXPECT_EQ(Recebidos(p, 1), std::vector<std::string>{Esc(0xDB)});
  // The transport takes ":T64" as a refusal (0x01); the cancellation adds 4.
  EXPECT_EQ(kestro::Status().ST2, 0x01 + 4);
  EXPECT_EQ(kestro::Status().ST1 & 0x02, 0);
  EXPECT_EQ(Estado("PodeCancelar"), "1");

  Registros([](FiscalRegisters& r) { r.raw.clear(); });
  EXPECT_EQ(Kestro_FIR_CancelaCupom(), 1);
  EXPECT_EQ(Estado("PodeCancelar"), "0");
}

TEST_F(FirFechamento, ReceiptsWithdrawalsAndSupplies) {
  FakePrinter& p = Restaurante();
  // A receipt waiting for its payment is paid with the form given.
  ASSERT_EQ(Kestro_FIR_Suprimento("7,00", "Dinheiro"), 1);
  EXPECT_EQ(Recebidos(p, 5), (std::vector<std::string>{
                                 Esc(0xF0),
                                 Esc(0xD2, "B" + std::string(13, '0') + "000000000700\xFF"),
                                 Esc(0xED), Esc(0xED), Esc(0xCD, "A000000000700\xFF")}));
  EXPECT_EQ(Estado("ValorUltimoCupom"), "000000000700");
  EXPECT_EQ(Estado("FPag01"), "700");

  p.ClearLog();
  ASSERT_EQ(Kestro_FIR_RecebimentoNaoFiscal("3", "1,00", "Cartao"), 1);
  EXPECT_EQ(Sent(p, 0xD2),
            std::vector<std::string>{Esc(0xD2, "C" + std::string(13, '0') + "000000000100\xFF")});
  EXPECT_EQ(Sent(p, 0xCD), std::vector<std::string>{Esc(0xCD, "B000000000100\xFF")});
  EXPECT_EQ(Estado("FPag01"), "0");

  // Without its totaliser a withdrawal sends nothing.
  Registros([](FiscalRegisters& r) { r.totalizers[0] = ""; });
  kestro::ReiniciaCaches();
  p.ClearLog();
  EXPECT_EQ(Kestro_FIR_Sangria("5,00"), -25);
  EXPECT_TRUE(Sent(p, 0xD2).empty());
  EXPECT_EQ(Kestro_FIR_Sangria(nullptr), -2);
  EXPECT_EQ(Kestro_FIR_RecebimentoNaoFiscal("17", "1,00", ""), -2);
  EXPECT_TRUE(Sent(p, 0xD2).empty());

  // Two bytes of ESC 0xD2 are no receipt: the printer answers them as any other command.
  EXPECT_EQ(Kestro_DOS_EnviarCmdECF("\x1B\xD2", 2, "0", "1", "0"), 1);
  EXPECT_EQ(Sent(p, 0xD2), std::vector<std::string>{Esc(0xD2)});
  EXPECT_FALSE(fiscal().ReceiptWaiting());
}

TEST_F(FirFechamento, OperationsTheRestaurantPrinterLacks) {
  FakePrinter& p = Restaurante();
  ASSERT_EQ(Kestro_FIR_ZeraCardapio(), 1);
  for (int (*f)() : {Kestro_FIR_EstornoFormasPagamento, Kestro_FIR_FechaCupomContaDividida}) {
    p.ClearLog();
    EXPECT_EQ(f(), kOperacaoIndisponivel);
    EXPECT_EQ(Extendido(), "26");
    EXPECT_EQ(p.Received(), "");
  }
}

}  // namespace
}  // namespace testkit
