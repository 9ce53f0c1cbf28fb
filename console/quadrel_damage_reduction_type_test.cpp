// Quadrel end to end on the sample shape (only the day's reduction states counters).
//
// A reduction's type with a byte lost or added is read as another type that ends long before
// the next sound mark. The stretch up to that mark, no text between the marks' offsets, is a
// reduction whole but for its type: its fields state the time stamp and the COO, CRZ and GNF the
// count reached. Counted as that reduction, the next reduction agrees, and only the reduction
// is lost: not the coupon before it, nor the later days.
//
// A `0` added before a coupon's type reads it as a reduction; a second damage inside the coupon
// leaves it unproved as a coupon. The stretch is one record far longer than a cancellation:
// the coupon before it stays.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelTipoDeReducao : public testkit::QuadrelE2EBase {};

struct Dano {
  const char* nome;
  std::string um;
  int coo;            // the document lost
  const char* sem;    // the day file it leaves without its reduction ("" if none)
};

// Each day: supply, coupons, withdrawal, report, reduction (day 1: COO 101, 102-106, 107, 108,
// 109; 9 a day).
TEST_F(QuadrelTipoDeReducao, AReductionsDamagedTypeCostsThatReductionOnly) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  const size_t reducao1 = testkit::InicioDoRegistro(um, "00201", 0);
  const size_t reducao2 = testkit::InicioDoRegistro(um, "00201", 1);
  ASSERT_NE(reducao1, std::string::npos);
  ASSERT_NE(reducao2, std::string::npos);
  const auto sem = [&um](size_t i) { return std::string(um).erase(i, 1); };
  const auto com = [&um](size_t i, char c) { return std::string(um).insert(i, 1, c); };
  const Dano casos[] = {
      {"day 1's: its first 0 lost (read as 020, a counters reset)", sem(reducao1), 109, "QZ145678.ACA"},
      {"day 1's: its second 0 lost", sem(reducao1 + 1), 109, "QZ145678.ACA"},
      {"day 1's: a digit added inside its type", com(reducao1 + 1, '7'), 109, "QZ145678.ACA"},
      {"day 2's: its first 0 lost", sem(reducao2), 118, "QZ145678.BCA"},
  };
  for (const Dano& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(coosSom.count(c.coo), 1u);
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    EXPECT_NE(saida.find("QM510_12345678.1"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao conferido"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("ate o fim da captura"), std::string::npos) << saida;
    // Every other document as the printer recorded it; the reduction's day has none to close
    // its file, the other days as they were.
    testkit::SoOPerdido(coosSom, todas, som, c.coo, c.sem);
    EXPECT_EQ(testkit::LinhasPorArquivo().count(c.sem), 0u) << c.sem;
  }
}

TEST_F(QuadrelTipoDeReducao, AZeroBeforeACouponsTypeWithASecondDamageCostsThatCouponOnly) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  // A `0` before the type, and a digit of the coupon's fields made no digit (bit 6).
  const auto dano = [&um](size_t tipo, size_t adiante) {
    return testkit::BitVirado(std::string(um).insert(tipo, 1, '0'), tipo + adiante, 6);
  };
  const size_t segundo1 = testkit::InicioDoRegistro(um, "026", 1);
  const size_t ultimo1 = testkit::InicioDoRegistro(um, "026", 4);
  const size_t primeiro2 = testkit::InicioDoRegistro(um, "026", 5);
  for (size_t t : {segundo1, ultimo1, primeiro2}) ASSERT_NE(t, std::string::npos);
  const Dano casos[] = {
      {"day 1's second coupon, its opening's stamp", dano(segundo1, 30), 103, ""},
      {"day 1's second coupon, an item", dano(segundo1, 80), 103, ""},
      {"day 1's last coupon, an item", dano(ultimo1, 80), 106, ""},
      {"day 2's first coupon (after a supply), an item", dano(primeiro2, 80), 111, ""},
  };
  for (const Dano& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(coosSom.count(c.coo), 1u);
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    EXPECT_NE(saida.find("QM510_12345678.1"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("pode ser o seu cancelamento"), std::string::npos) << saida;
    // Every other document as the printer recorded it, the other days' files as they were.
    testkit::SoOPerdido(coosSom, todas, som, c.coo, testkit::DiaDaAmostra35(c.coo));
    EXPECT_EQ(testkit::LinhasPorArquivo().count(testkit::DiaDaAmostra35(c.coo)), 1u);
  }
}

}  // namespace
