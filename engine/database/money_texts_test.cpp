// Money, quantity and date texts: the rounding and cutting tables, and a grid checked
// against exact integer arithmetic.
#include "engine/database/money_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/erro.h"
#include "engine/variaveis.h"

namespace {

using namespace MBancoMFD;

// TruncaValores lives in the shared Estado(), so it is reset before and after each test; a test
// that sets it then cannot change the next one.
class Money : public testing::Test {
 protected:
  void SetUp() override { Estado().TruncaValores = 0; }
  void TearDown() override { Estado().TruncaValores = 0; }
};

// Each case goes through both the text path and the Decimal path. Ties go to the even cent: 2,675
// gives 2,68 and 2,665 gives 2,66. 9,995 carries into 10,00, and -0,004 prints with no sign.
TEST_F(Money, RoundsHalfToEvenAtTheMasksDecimals) {
  struct Caso {
    const char *numero, *mascara, *esperado;
  };
  for (const Caso& c : {Caso{"2,675", "0.00", "2,68"}, Caso{"2,665", "0.00", "2,66"}, Caso{"2,6651", "0.00", "2,67"},
                        Caso{"2,6649", "0.00", "2,66"}, Caso{"-2,675", "0.00", "-2,68"}, Caso{"-2,665", "0.00", "-2,66"},
                        Caso{"0,005", "0.00", "0,00"}, Caso{"0,015", "0.00", "0,02"}, Caso{"9,995", "0.00", "10,00"},
                        Caso{"-0,004", "0.00", "0,00"}, Caso{"12", "0.00", "12,00"}, Caso{"5,349", "00.00", "05,35"},
                        Caso{"1,0005", "0.000", "1,000"}, Caso{"1,0015", "0.000", "1,002"},
                        // beyond nine decimals the number is first rounded to nine
                        Caso{"2,6749999999", "0.00", "2,68"}, Caso{"2,67499999", "0.00", "2,67"},
                        Caso{" 3,5 ", "0.00", "3,50"}}) {
    EXPECT_EQ(ArredondaValor(c.numero, c.mascara), c.esperado) << c.numero << " " << c.mascara;
    EXPECT_EQ(FormataValor(Decimal::Le(c.numero), c.mascara), c.esperado) << c.numero;
  }
  // 2,675 held as the nearest double lies just below the tie and still rounds as the tie.
  EXPECT_TRUE(Decimal::DeDouble(2.675, 30) < Decimal::Le("2,675"));
  EXPECT_EQ(FormataValor(2.675, "0.00"), "2,68");
  // 1,005 is a tie whose even neighbour is 1,00.
  EXPECT_EQ(FormataValor(1.005, "0.00"), "1,00");
  EXPECT_EQ(FormataValor(0.1 + 0.2, "0.00"), "0,30");
  // The empty text does not read as a number, and the call throws.
  EXPECT_THROW(ArredondaValor("", "0.00"), ErroEngine);
}

// Cutting goes toward zero: -2,679 gives -2,67, and -0,001 gives an unsigned 0,00.
TEST_F(Money, CutsWhileTruncaValoresIsSet) {
  Estado().TruncaValores = -1;
  struct Caso {
    const char *numero, *mascara, *esperado;
  };
  for (const Caso& c : {Caso{"2,675", "0.00", "2,67"}, Caso{"2,665", "0.00", "2,66"}, Caso{"12,349", "0.00", "12,34"},
                        Caso{"5,349", "00.00", "05,34"}, Caso{"-2,679", "0.00", "-2,67"}, Caso{"-0,001", "0.00", "0,00"},
                        Caso{"2,6799999999", "0.00", "2,68"}}) {  // nine decimals first, then the cut
    EXPECT_EQ(FormataValor(Decimal::Le(c.numero), c.mascara), c.esperado) << c.numero;
  }
  EXPECT_EQ(FormataValor(2.675, "0.00"), "2,67");
  // The text sum follows the flag as well: the same sum gives 10,00 when rounding in the next
  // test.
  EXPECT_EQ(SomaValores("9,995", "0"), "9,99");
  // ArredondaValor always rounds.
  EXPECT_EQ(ArredondaValor("2,675", "0.00"), "2,68");
}

// Every amount of three decimals between -50 and 50, and every product of a quantity of
// three decimals and a unit price of two, against half-to-even done on whole numbers.
TEST_F(Money, MatchesExactDecimalArithmeticOverAGrid) {
  // Half to even on whole numbers. q is cut toward zero and r is the remainder without its sign.
  // For -2675, q is -267, r is 5 and q is odd, so the result moves away from zero to -268; for
  // 2665, q is 266, which is even, and it stays.
  auto metadePar = [](long long milesimos) {  // to cents
    const long long q = milesimos / 10, r = std::llabs(milesimos % 10);
    long long c = q;
    if (r > 5 || (r == 5 && std::llabs(q) % 2 == 1)) c += milesimos < 0 ? -1 : 1;
    return c;
  };
  // Writes cents as "units,cents" with a leading minus: -75 gives "-0,75".
  auto texto = [](long long centavos) {
    const long long a = std::llabs(centavos);
    std::string s = std::to_string(a / 100) + "," + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
    return (centavos < 0 ? "-" : "") + s;
  };
  // Each of the 100001 values is checked twice: once as an inexact double m/1000, and once as the
  // exact Decimal m times 0,001.
  for (long long m = -50000; m <= 50000; ++m) {
    const long long centavos = metadePar(m);
    const std::string esperado = centavos == 0 ? "0,00" : texto(centavos);
    const double d = static_cast<double>(m) / 1000;
    ASSERT_EQ(FormataValor(d, "0.00"), esperado) << m;
    ASSERT_EQ(FormataValor(Decimal::DeInteiro(m) * Decimal::Le("0,001"), "0.00"), esperado) << m;
  }
  // The steps of 7 and 13 cover a spread of quantities and prices without trying every pair.
  for (long long q = 1; q <= 3000; q += 7) {
    for (long long p = 1; p <= 2000; p += 13) {
      // The product of thousandths and hundredths is in hundred-thousandths. For q=15 (0,015) and
      // p=100 (1,00) it is 1500: base 1, r 500, and base odd, so the result is 2 cents, "0,02".
      const long long produto = q * p;  // hundred-thousandths
      const long long r = produto % 1000, base = produto / 1000;
      long long centavos = base;
      if (r > 500 || (r == 500 && base % 2 == 1)) ++centavos;
      // The product of two inexact doubles must still round as the exact product does.
      const double d = (static_cast<double>(q) / 1000) * (static_cast<double>(p) / 100);
      ASSERT_EQ(FormataValor(d, "0.00"), texto(centavos)) << q << " x " << p;
    }
  }
}

// The number an amount's "0.00" text reads back as, made without the text: the same text
// and the same number, rounding or cutting.
TEST_F(Money, TwoDecimalValueReadsAsItsText) {
  // Covers blanks around the number, many decimals, a 39-digit integer part and a negative tie.
  const char* numeros[] = {"0",       "-0,004",     "2,675",        "2,665",  "-2,675",       "12",
                           "0,005",   "9,995",      "1234567,891",  "-0,001", "2,6749999999", "1,23456789012345678901",
                           "   12,50", "-1000000,5", "123456789012345678901234567890123456789,555"};
  // 0 rounds and -1 cuts.
  for (int16_t trunca : {0, -1}) {
    Estado().TruncaValores = trunca;
    for (const char* n : numeros) {
      const Decimal lido = Decimal::Le(n);
      // Each number is checked as read, as the same value carried with more decimals, and as a
      // hundredth of it.
      for (const Decimal& x : {lido, lido * Decimal::Le("1,000"), lido * Decimal::Le("0,01")}) {
        const std::string texto = FormataValor(x, "0.00");
        const Decimal valor = ValorDuasCasas(x);
        EXPECT_EQ(valor.Texto(1, 2), texto) << n << " " << trunca;
        EXPECT_TRUE(valor == Decimal::Le(texto)) << n << " " << trunca;
        // The value always carries exactly two decimals, even for whole or short inputs.
        EXPECT_EQ(valor.Casas(), 2) << n;
      }
    }
  }
}

TEST_F(Money, SumsDifferencesAndQuantities) {
  EXPECT_EQ(SomaValores("0,10", "0,20"), "0,30");
  EXPECT_EQ(SomaValores("9,995", "0"), "10,00");
  EXPECT_EQ(SomaValores("10,00", "2,5"), "12,50");
  EXPECT_EQ(SomaValores("-1,00", "0,25"), "-0,75");
  EXPECT_EQ(DiferencaValores("5,00", "7,50"), "2,50");
  EXPECT_EQ(DiferencaValores("7,50", "5,00"), "2,50");
  EXPECT_EQ(DiferencaValores(" 7,50 ", "5,00  "), "2,50");
  EXPECT_EQ(SomaQuantidades("1,2345", "0"), "1,234");
  EXPECT_EQ(SomaQuantidades("1", "2"), "3,000");
  EXPECT_EQ(SomaQuantidades("-1,23456", "0"), "-1,234");
  EXPECT_EQ(SomaSimples("0,5", "0,5"), "1");
  EXPECT_EQ(SomaSimples("1,5", "2,25"), "3,75");
  EXPECT_EQ(SomaSimples("1", "2"), "3");
  EXPECT_EQ(SomaSimples("0,1", "0,2"), "0,3");
  // Sums keep 15 significant digits.
  EXPECT_EQ(SomaSimples("123456789012345,6", "0"), "123456789012346");
  // Fifteen significant digits are enough to keep this sum exact.
  EXPECT_EQ(SomaValores("99999999999999,99", "0,01"), "100000000000000,00");
  EXPECT_EQ(TruncaValor(3.75, "0.000"), "3,750");
  EXPECT_EQ(TruncaValor(-1.23456, "0.000"), "-1,234");
  // Empty text, blanks, two commas and letters all throw, in either argument.
  for (const char* ruim : {"", " ", "1,2,3", "abc"}) {
    EXPECT_THROW(SomaValores(ruim, "1"), ErroEngine) << ruim;
    EXPECT_THROW(DiferencaValores("1", ruim), ErroEngine) << ruim;
  }
}

TEST_F(Money, DecimalArithmetic) {
  auto d = [](const char* t) { return Decimal::Le(t); };
  EXPECT_EQ((d("1,5") * d("2,25")).TextoSimples(), "3,375");
  EXPECT_EQ((d("-1,5") * d("2")).TextoSimples(), "-3");
  EXPECT_EQ((d("0,1") + d("0,2") - d("0,3")).TextoSimples(), "0");
  EXPECT_EQ(Decimal::Divide(d("10"), d("3"), 2).Texto(1, 2), "3,33");
  EXPECT_EQ(Decimal::Divide(d("2"), d("3"), 2).Texto(1, 2), "0,67");
  // -0,125 gives -0,13: Divide moves a tie away from zero, where ArredondaPar would go to the even
  // digit.
  EXPECT_EQ(Decimal::Divide(d("-1"), d("8"), 2).Texto(1, 2), "-0,13");
  EXPECT_EQ(Decimal::Divide(d("12,5"), d("0,25"), 0).Texto(1, 0), "50");
  // A zero divisor throws even when it is written with decimals.
  EXPECT_THROW(Decimal::Divide(d("1"), d("0,00"), 2), ErroEngine);
  // Negative zero equals zero and prints without a sign.
  EXPECT_TRUE(d("-0,00") == d("0"));
  EXPECT_EQ(d("-0,00").Texto(1, 2), "0,00");
  EXPECT_EQ(d("1.5").Texto(1, 2), "1,50");  // either mark is read
  // Significativos rounds rather than cuts: 123,456 keeps four digits as 123,5, and 987654 keeps
  // two as 990000.
  EXPECT_EQ(d("123,456").Significativos(4).TextoSimples(), "123,5");
  EXPECT_EQ(d("987654").Significativos(2).TextoSimples(), "990000");
}

TEST_F(Money, DecimalsDatesAndValues) {
  EXPECT_EQ(AjustaCasasDecimais("1,5", 3), "1,500");
  EXPECT_EQ(AjustaCasasDecimais("1,23456", 2), "1,23");
  EXPECT_EQ(AjustaCasasDecimais("7,00", 2), "7,00");
  EXPECT_EQ(AjustaCasasDecimais("12,345", 0), "12,");
  EXPECT_EQ(AjustaCasasDecimais("5", 3), "500");
  EXPECT_EQ(AjustaCasasDecimais("123", 2), "12");
  EXPECT_EQ(AjustaCasasDecimais("1,5", -5), "");
  EXPECT_EQ(InverteData("25122009"), "20091225");
  EXPECT_EQ(InverteData(""), "");
  EXPECT_EQ(InverteData("2512"), "1225");
  EXPECT_FALSE(TemValor("", "0000"));
  EXPECT_FALSE(TemValor("   ", ""));
  EXPECT_TRUE(TemValor("", "0001"));
  EXPECT_TRUE(TemValor("x", "0"));
}

}  // namespace
