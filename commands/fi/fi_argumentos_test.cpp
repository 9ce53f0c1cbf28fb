// Arguments that are not what their field holds, through the fake printer: each is refused
// with -2 before anything reaches the printer, and no state value of the coupon changes.
#include <gtest/gtest.h>

#include "commands/estado_cupom_fixture.h"
#include "commands/fi/fi_fixture.h"

namespace testkit {
namespace {

class FiArgumentos : public FiFixture {};

TEST_F(FiArgumentos, RefusedWithNothingSentAndNothingBooked) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  ASSERT_EQ(Kestro_FI_VendeItem("1", "DESCRICAO LONGA DO ITEM", "FF", "I", "5", 2, "4,00", "$", "0"), 1);
  ASSERT_EQ(Kestro_FI_IniciaFechamentoCupom("D", "$", "0"), 1);
  ASSERT_EQ(Kestro_FI_EfetuaFormaPagamento("Dinheiro", "5,00"), 1);
  const std::string vinteDigitos = "99999999999999999999,00";
  kestro::GravaEstado("ValorPagamentoVinculado", "000000000500");  // a voucher has an amount
  ConfereRecusas(p, {
      // A programmed rate is for good: no other rate than the one asked for.
      {"rate with three decimals", [] { return Kestro_FI_ProgramaAliquota("18,555", 0); }},
      {"rate above 99,99", [] { return Kestro_FI_ProgramaAliquota("12345", 0); }},
      {"rate without digits", [] { return Kestro_FI_ProgramaAliquota("abc", 0); }},
      {"rate with a sign", [] { return Kestro_FI_ProgramaAliquota("-5", 1); }},
      // "000" is the previous item; the others would cancel another one.
      {"item without digits", [] { return Kestro_FI_CancelaItemGenerico("abc"); }},
      {"item of four digits", [] { return Kestro_FI_CancelaItemGenerico("1234"); }},
      {"item with a sign", [] { return Kestro_FI_CancelaItemGenerico("-3"); }},
      {"item 0", [] { return Kestro_FI_CancelaItemGenerico("0"); }},
      {"whole units with a separator",
       [] { return Kestro_FI_VendeItem("1", "DESCRICAO LONGA", "FF", "I", "1,5", 2, "1,00", "$", "0"); }},
      // An amount with a sign, stray characters or too wide for its twelve digits.
      {"payment with a sign", [] { return Kestro_FI_EfetuaFormaPagamento("Dinheiro", "-5,00"); }},
      {"payment without digits", [] { return Kestro_FI_EfetuaFormaPagamento("Dinheiro", "abc"); }},
      {"payment too wide",
       [&] { return Kestro_FI_EfetuaFormaPagamento("Dinheiro", vinteDigitos.c_str()); }},
      {"payment with two decimal commas",
       [] { return Kestro_FI_EfetuaFormaPagamentoDescricaoForma("Dinheiro", "5,00,0", "X"); }},
      {"payment with thousands grouped by two",
       [] { return Kestro_FI_EfetuaFormaPagamento("Dinheiro", "1.23,45"); }},
      {"closing paying a sign",
       [] { return Kestro_FI_FechaCupom("Dinheiro", "D", "$", "0", "-5,00", ""); }},
      {"transfer of a sign", [] { return Kestro_FI_EstornoFormasPagamento("Dinheiro", "Cartao", "-3"); }},
      {"receipt of stray characters",
       [] { return Kestro_FI_RecebimentoNaoFiscal("03", "5,00 reais", "Dinheiro"); }},
      {"supply without digits", [] { return Kestro_FI_Suprimento("abc", "Dinheiro"); }},
      // The discount or surcharge on the total: an amount, or a percentage up to 99,99.
      {"closing discount with a sign", [] { return Kestro_FI_IniciaFechamentoCupom("D", "$", "-1,00"); }},
      {"closing amount too wide",
       [&] { return Kestro_FI_IniciaFechamentoCupom("A", "$", vinteDigitos.c_str()); }},
      {"closing percentage without digits",
       [] { return Kestro_FI_IniciaFechamentoCupom("A", "%", "abc"); }},
      {"closing percentage of 100", [] { return Kestro_FI_IniciaFechamentoCupom("D", "%", "100,00"); }},
      {"closing with a discount of stray characters",
       [] { return Kestro_FI_FechaCupom("Dinheiro", "D", "%", "5%", "5,00", ""); }},
      // A linked voucher for another amount, or for the last payment's.
      {"voucher of a sign", [] { return Kestro_FI_AbreComprovanteNaoFiscalVinculado("Cartao", "-5,00", "7"); }},
      {"voucher without digits",
       [] { return Kestro_FI_AbreComprovanteNaoFiscalVinculado("Cartao", "abc", ""); }},
      // Prices and discounts of items: a leading '-' marks a surcharge, nothing else is taken.
      {"price with a sign",
       [] { return Kestro_FI_VendeItem("1", "DESCRICAO LONGA", "FF", "I", "1", 2, "-1,00", "$", "0"); }},
      {"item discount of stray characters",
       [] { return Kestro_FI_VendeItem("1", "DESCRICAO LONGA", "FF", "I", "1", 2, "1,00", "$", "0,50x"); }},
      {"item percentage of 100",
       [] { return Kestro_FI_VendeItem("1", "DESCRICAO LONGA", "FF", "I", "1", 2, "1,00", "%", "100,0"); }},
      {"department surcharge with a sign",
       [] { return Kestro_FI_VendeItemDepartamento("55", "BALA", "FF", "0,99", "1", "-1,00", "0", 7, "pc"); }},
      {"three-decimal percentage with a sign",
       [] { return Kestro_FI_VendeItemTresDecimais("42", "OLEO", "3", "1", "3,999", "D", "-1,5"); }},
      {"three-decimal price of stray characters",
       [] { return Kestro_FI_VendeItemTresDecimais("42", "OLEO", "3", "1", "R$ 3,99", "D", "0"); }},
  });
}

// Amounts as people write them: the last separator is the decimal one, a point before it
// groups thousands, digits alone are cents already.
TEST_F(FiArgumentos, AmountsAsTheyAreWritten) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  for (const auto& [valor, campo] : {std::pair{"1.234,56", "000000123456"},
                                     std::pair{"1234.5", "000000123450"},
                                     std::pair{",5", "000000000050"},
                                     std::pair{"750", "000000000750"}}) {
    SCOPED_TRACE(valor);
    ASSERT_EQ(Kestro_FI_EfetuaFormaPagamento("Dinheiro", valor), 1);
    EXPECT_EQ(Sent(p, 0xF2).back(), Esc(0xF2, std::string("A") + campo + "\xFF"));
  }
  EXPECT_EQ(Estado("FPag01"), "247706");
}

}  // namespace
}  // namespace testkit
