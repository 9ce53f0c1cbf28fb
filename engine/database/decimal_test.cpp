// Decimals across the change of representation: results that grow past 36 digits, come back
// under them, and operations that mix a large and a small number must stay exact.
#include "engine/database/decimal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/erro.h"

namespace {

// Le raises an error on a text that is not a number, so a bad literal in a case stops the test
// instead of comparing.
Decimal L(const char* texto) { return Decimal::Le(texto); }

// Each case computes its value only inside the loop below, and its name is printed beside a failed
// comparison.
struct Caso {
  const char* Nome;
  std::function<Decimal()> Calcula;
  const char* Esperado;  // TextoSimples
};

TEST(DecimalTest, ExactAcrossTheLargeRepresentation) {
  // Thirty-six nines is the largest magnitude that still fits the small representation
  // (kDigitosPequeno); adding 1 needs 37 digits.
  const std::string noves(36, '9');
  const std::string umSeguidoDeZeros = "1" + std::string(36, '0');
  // 35 nines plus 0,01 becomes 3500 hundredths plus 1, a 37-digit term; 0,5 minus 36 nines is
  // minus (36 nines less 0,5), that is 35 nines then "8,5".
  const std::string soma = noves.substr(1) + ",01", diferenca = "-" + noves.substr(1) + "8,5";
  const Caso casos[] = {
      {"SumCarriesPast36Digits", [&] { return L(noves.c_str()) + L("1"); }, umSeguidoDeZeros.c_str()},
      {"DifferenceComesBackUnder", [&] { return L(umSeguidoDeZeros.c_str()) - L("1"); }, noves.c_str()},
      {"ProductOverflowing128Bits",
       [] { return L("123456789012345678,901") * L("98765432109876543210,5"); },
       "12193263113702179522535131837728684651,6605"},
      {"FifteenSignificantOfALargeProduct",
       [] { return (L("123456789012345678,901") * L("98765432109876543210,5")).Significativos(15); },
       "12193263113702200000000000000000000000"},
      {"QuotientWithFortyDecimals", [] { return Decimal::Divide(L("1"), L("3"), 40); },
       "0,3333333333333333333333333333333333333333"},
      {"HalfToEvenOnALargeOddNumber",
       [] { return L("12345678901234567890123456789012345677,5").ArredondaPar(0); },
       "12345678901234567890123456789012345678"},
      {"HalfToEvenOnALargeEvenNumber",
       [] { return L("12345678901234567890123456789012345678,5").ArredondaPar(0); },
       "12345678901234567890123456789012345678"},
      {"LeadingZerosDoNotCount", [] { return L("-000000000000000000000000000000000000000012,50") * L("2"); }, "-25"},
      {"SumWhoseScaledTermPasses36Digits", [&] { return L(noves.substr(1).c_str()) + L("0,01"); },
       soma.c_str()},
      {"DifferenceWhoseScaledTermPasses36Digits", [&] { return L("0,5") - L(noves.c_str()); },
       diferenca.c_str()},
      {"FifteenSignificantLeavesFifteenDigits", [] { return L("999999999999999").Significativos(15); },
       "999999999999999"},
      {"FifteenSignificantRoundsSixteen", [] { return L("9999999999999995").Significativos(15); }, "10000000000000000"},
      {"FifteenSignificantWithDecimals", [] { return L("-123456789012,34567").Significativos(15); }, "-123456789012,346"},
      {"TinyNumberRoundsToZeroWithoutSign",
       [] { return L("-0,000000000000000000000000000000000000000000015").ArredondaMetade(2); }, "0"},
  };
  // TextoSimples gives one text per value whatever the number of decimals, so it is compared
  // directly with the expected text.
  for (const Caso& c : casos) EXPECT_EQ(c.Calcula().TextoSimples(), c.Esperado) << c.Nome;

  // Compara must order values even when one is held small and the other large.
  EXPECT_LT(L(noves.c_str()).Compara(L(umSeguidoDeZeros.c_str())), 0);
  EXPECT_GT(L("-1").Compara(L(("-" + umSeguidoDeZeros).c_str())), 0);
  EXPECT_LT(L(noves.substr(1).c_str()).Compara(L(soma.c_str())), 0);
  // The same value with a different number of decimals compares equal.
  EXPECT_EQ(L("12,5").Compara(L("12,500")), 0);
  EXPECT_LT(L("-12,51").Compara(L("-12,5")), 0);
  // Zero() needs grande_ empty and mag_ zero, so a zero difference of two 37-digit numbers must
  // come back to the small representation.
  EXPECT_TRUE((L(umSeguidoDeZeros.c_str()) - L(umSeguidoDeZeros.c_str())).Zero());
  // Texto writes no "-0", even for a negative zero read with decimals.
  EXPECT_EQ(L("-0,00").Texto(1, 2), "0,00");
  // A divisor of zero with decimals still raises ErroEngine.
  EXPECT_THROW(Decimal::Divide(L("1"), L("0,000"), 2), ErroEngine);
}

// Texts read on 64 bits (up to 19 characters) and beyond, to the same numbers.
TEST(DecimalTest, ReadsShortAndLongTextsAlike) {
  struct Leitura {
    const char *Texto, *Esperado;  // TextoSimples; nullptr: not a number
  };
  // Nineteen nines fit in 64 bits, twenty do not, so both paths of the reader are covered.
  const Leitura leituras[] = {
      {"  -0012,340 ", "-12,34"}, {"+5.", "5"}, {",5", "0,5"}, {"-0,00", "0"},
      {"9999999999999999999", "9999999999999999999"}, {"99999999999999999999", "99999999999999999999"},
      {"000000000000000000012,5", "12,5"}, {"-123456789012345678,9", "-123456789012345678,9"},
      {"", nullptr}, {" - ", nullptr}, {"1,2,3", nullptr}, {"12a", nullptr}, {",", nullptr},
      {"1 2", nullptr}, {"0000000000000000000000,1,", nullptr}};
  for (const Leitura& l : leituras) {
    Decimal d;
    // ASSERT stops at the first wrong verdict, so d is never read after a failed parse.
    ASSERT_EQ(Decimal::TentaLer(l.Texto, d), l.Esperado != nullptr) << l.Texto;
    if (l.Esperado != nullptr) {
      EXPECT_EQ(d.TextoSimples(), l.Esperado) << l.Texto;
    }
  }
}

}  // namespace
