// Arguments that are not what their field holds, through the QM4400 fake: each is refused
// before anything reaches the printer (-2, or -3 for a tax rate that names no slot), no state
// value of the coupon changes, and a query without an output delivers nothing.
#include <gtest/gtest.h>

#include <functional>

#include "commands/estado_cupom_fixture.h"
#include "commands/fi4400/fi4400_fixture.h"

namespace testkit {
namespace {

// Fi4400Fixture supplies the QM4400 fake; this class only gives these tests a name.
class Fi4400Argumentos : public Fi4400Fixture {};

// The setup leaves a coupon with a payment taken, marked open and with a voucher amount stored, so
// a refusal that changed any of it would show.
TEST_F(Fi4400Argumentos, RefusedWithNothingSentAndNothingBooked) {
  FakePrinter& p = Ecf();
  qm4400().SetDocumentState('1');
  // ASSERT stops the test if the setup payment fails, since the refusals below are only meaningful
  // against a coupon in that state.
  ASSERT_EQ(Kestro_FI4400_EfetuaFormaPagamento("Dinheiro", "5,00"), 1);
  kestro::fi4400::Flags().abertoAutomatico = true;  // the coupon is open: no state query
  kestro::GravaEstado("ValorPagamentoVinculado", "000000000500");  // a voucher has an amount
  // Each case gives a label, a call and the code it must return, checked by ConfereRecusas against
  // p. -3 is expected only where the tax rate names slot 17 or 0; every other bad text is -2. The
  // counters case passes 9 before 2, the day case 31/02/2024, and cases marked through FI call the
  // Kestro_FI_ export for the same refusal there.
  ConfereRecusas(p, {
      {"rate with three decimals", [] { return Kestro_FI4400_ProgramaAliquota("18,555", 0); }, -2},
      {"rate above 99,99", [] { return Kestro_FI4400_ProgramaAliquota("12345", 0); }, -2},
      {"rate without digits, through FI", [] { return Kestro_FI_ProgramaAliquota("abc", 1); }, -2},
      {"item without digits", [] { return Kestro_FI4400_CancelaItemGenerico("abc"); }, -2},
      {"item of four digits", [] { return Kestro_FI4400_CancelaItemGenerico("1234"); }, -2},
      {"item with a sign, through FI", [] { return Kestro_FI_CancelaItemGenerico("-3"); }, -2},
      {"item 0", [] { return Kestro_FI4400_CancelaItemGenerico("0"); }, -2},
      {"whole units with a separator",
       [] { return Kestro_FI4400_VendeItem("1", "A", "FF", "I", "1,5", 2, "100", "$", "0"); }, -2},
      {"no slot 17", [] { return Kestro_FI4400_VendeItem("1", "A", "17", "I", "1", 2, "100", "$", "0"); },
       -3},
      {"slot 0, through FI",
       [] { return Kestro_FI_VendeItem("1", "A", "0", "I", "1", 2, "100", "$", "0"); }, -3},
      {"payment with a sign", [] { return Kestro_FI4400_EfetuaFormaPagamento("Dinheiro", "-5,00"); }, -2},
      {"payment without digits, through FI",
       [] { return Kestro_FI_EfetuaFormaPagamento("Dinheiro", "abc"); }, -2},
      {"payment too wide",
       [] { return Kestro_FI4400_EfetuaFormaPagamento("Dinheiro", "99999999999999999999,00"); }, -2},
      {"transfer of a sign",
       [] { return Kestro_FI4400_EstornoFormasPagamento("Dinheiro", "Cartao", "-3"); }, -2},
      {"receipt of a sign", [] { return Kestro_FI4400_RecebimentoNaoFiscal("03", "-5", "Dinheiro"); }, -2},
      {"counters without digits",
       [] { return Kestro_FI4400_LeituraMemoriaFiscalReducao("abc", "xyz"); }, -2},
      {"counters the wrong way round",
       [] { return Kestro_FI4400_LeituraMemoriaFiscalSerialReducao("9", "2"); }, -2},
      {"no such day", [] { return Kestro_FI4400_LeituraMemoriaFiscalData("31/02/2024", "01/03/2024"); },
       -2},
      {"closing discount with a sign",
       [] { return Kestro_FI4400_IniciaFechamentoCupom("D", "$", "-1,00"); }, -2},
      {"closing percentage of stray characters, through FI",
       [] { return Kestro_FI_IniciaFechamentoCupom("A", "%", "5%"); }, -2},
      {"voucher of a sign",
       [] { return Kestro_FI4400_AbreComprovanteNaoFiscalVinculado("Cartao", "-5,00", "7"); }, -2},
      {"voucher without digits, through FI",
       [] { return Kestro_FI_AbreComprovanteNaoFiscalVinculado("Cartao", "abc", ""); }, -2},
      {"price with a sign",
       [] { return Kestro_FI4400_VendeItem("1", "A", "FF", "I", "1", 2, "-100", "$", "0"); }, -2},
      {"item percentage of 100",
       [] { return Kestro_FI4400_VendeItem("1", "A", "FF", "I", "1", 2, "100", "%", "100,0"); }, -2},
      {"discount on an item of stray characters",
       [] { return Kestro_FI4400_DescontoSobreItemVendido("2", "$", "1,50-"); }, -2},
      {"department discount of stray characters",
       [] { return Kestro_FI4400_VendeItemDepartamento("7891", "SAL", "FF", "1", "1", "", "1 real", 0, "un"); },
       -2},
      {"cheque amount with a sign", [] { return Kestro_FI4400_SelecionaValorChequeH("-150,00"); }, -2},
      {"cheque printed for stray characters",
       [] { return Kestro_FI4400_ImprimirCheque("341", "SANTOS", "01/02/2024", "JOAO", "R$ 150", "h"); },
       -2},
  });
}

// A query whose caller gave nowhere to write delivers nothing: -2, as the FI family says.
TEST_F(Fi4400Argumentos, QueriesWithoutAnOutput) {
  // The fake printer whose log each case checks.
  FakePrinter& p = Ecf();
  // A local table of label and call; each call passes nullptr where its output buffer goes.
  const struct {
    const char* nome;
    std::function<int()> chamada;
  } cases[] = {
      {"NumeroCupom", [] { return Kestro_FI4400_NumeroCupom(nullptr); }},
      {"SubTotal, through FI", [] { return Kestro_FI_SubTotal(nullptr); }},
      {"GrandeTotal", [] { return Kestro_FI4400_GrandeTotal(nullptr); }},
      {"NumeroSerie", [] { return Kestro_FI4400_NumeroSerie(nullptr); }},
      {"NumeroCaixa", [] { return Kestro_FI4400_NumeroCaixa(nullptr); }},
      {"DataHoraReducao", [] {
         // DataHoraReducao has two outputs: the time buffer is real, so the -2 must come from the
         // missing date output alone.
         char hora[8];
         return Kestro_FI4400_DataHoraReducao(nullptr, hora);
       }},
      {"LerAliquotasComIndice", [] { return Kestro_FI4400_LerAliquotasComIndice(nullptr); }},
      {"VersaoFirmware", [] { return Kestro_FI4400_VersaoFirmware(nullptr); }},
      {"FlagsFiscais, through FI", [] { return Kestro_FI_FlagsFiscais(nullptr); }},
      {"VerificaModoOperacao", [] { return Kestro_FI4400_VerificaModoOperacao(nullptr); }},
      {"VerificaEpromConectada", [] { return Kestro_FI4400_VerificaEpromConectada(nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nome);
    // Cleared per case so an empty Received proves this call sent nothing, not only the first one.
    p.ClearLog();
    // Expected with nothing sent: the missing buffer is refused before any printer talk.
    EXPECT_EQ(c.chamada(), -2);
    EXPECT_EQ(p.Received(), "");
  }
  // With Retorno "1" the value goes to RETORNO.TXT: no buffer is needed.
  Kestro_Registry_AlteraRegistry("Retorno", "1");
  // The same export that refused nullptr in the loop now returns 1, so Retorno is set only after
  // the loop to leave the cases above untouched.
  EXPECT_EQ(Kestro_FI4400_NumeroSerie(nullptr), 1);
}

}  // namespace
}  // namespace testkit
