// Quadrel end to end on the sample shape (only the day's reduction states counters): a byte
// lost from or added to a fiscal coupon's type or opening sub-code moves its opening one place
// nearer or farther. Read there, its lines, its closing at the mark, its opening's time stamp
// and its texts between the marks' offsets still prove one coupon, so only that coupon is lost:
// not the coupons after it in its day nor the later days.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelCupomTipoDeslocado : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelCupomTipoDeslocado, AByteLostOrAddedInACouponsTypeCostsThatCouponOnly) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  // The first day: supply 101, coupons 102 to 106, withdrawal 107, report 108, reduction 109.
  // Its second coupon, COO 103.
  const int coo = 103;
  size_t marca = 0;
  for (int cupons = 0; cupons < 2;) {
    marca = um.find("\x16\x16\x16", marca + 7);
    ASSERT_NE(marca, std::string::npos);
    if (um.compare(marca + 7, 3, "026") == 0) ++cupons;
  }
  ASSERT_EQ(um.substr(marca + 7, 5), "02601");
  ASSERT_EQ(coosSom.count(coo), 1u);
  const size_t tipo = marca + 7;
  const auto sem = [&um](size_t i) { return std::string(um).erase(i, 1); };
  const auto com = [&um](size_t i, char c) { return std::string(um).insert(i, 1, c); };
  struct Caso {
    const char* nome;
    std::string um;
  };
  const Caso casos[] = {
      {"type's first digit lost", sem(tipo)},
      {"type's 2 lost", sem(tipo + 1)},
      {"type's 6 lost", sem(tipo + 2)},
      {"opening sub-code's 1 lost", sem(tipo + 4)},
      {"a 0xFF added before the type", com(tipo, '\xff')},
      {"a digit added inside the type", com(tipo + 2, '0')},
      {"a 0xFF added inside the type", com(tipo + 1, '\xff')},
      {"a digit added inside the opening sub-code", com(tipo + 4, '7')},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    EXPECT_NE(saida.find("QM510_12345678.1"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao conferido"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << saida;
    // Every other document as the printer recorded it, no line of no sound run.
    const std::set<int> escritos = testkit::CoosEscritos(todas);
    for (int n : coosSom) EXPECT_EQ(escritos.count(n), n == coo ? 0u : 1u) << "COO " << n;
    const auto dias = testkit::LinhasPorArquivo();
    for (const char* dia : {"QZ145678.BCA", "QZ145678.CCA"}) {
      ASSERT_EQ(dias.count(dia), 1u) << dia;
      EXPECT_EQ(dias.at(dia), som.at(dia)) << dia;
    }
  }
}

}  // namespace
