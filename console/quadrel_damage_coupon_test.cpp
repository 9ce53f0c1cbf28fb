// Quadrel end to end on the sample shape (no printer-data record in a day, so only the day's
// reduction states counters): a fiscal coupon whose type or opening sub-code is damaged is
// still a coupon by its bytes. Its lines of known sub-codes, its closing at the mark, its
// opening's time stamp and its texts between the marks' offsets show it, so it steps the COO
// and the CCF once, as the printer did: only that coupon is lost, not the coupons before it
// nor those of the later days.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelCupomDanificado : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelCupomDanificado, ACouponDamagedInItsTypeOrOpeningCostsThatCouponOnly) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  ASSERT_EQ(som.size(), 4u);
  const std::set<int> coosSom = testkit::Coos(todas);
  // The first day: supply 101, coupons 102 to 106, withdrawal 107, report 108, reduction 109.
  // A coupon inside the day, and the day's last one (what it leaves behind reaches the next day).
  for (const int cupom : {4, 5}) {
    const int coo = 101 + cupom;
    SCOPED_TRACE("COO " + std::to_string(coo));
    // The coupon's mark, then its type and its opening sub-code "01".
    size_t marca = 0;
    for (int cupons = 0; cupons < cupom;) {
      marca = um.find("\x16\x16\x16", marca + 7);
      ASSERT_NE(marca, std::string::npos);
      if (um.compare(marca + 7, 3, "026") == 0) ++cupons;
    }
    ASSERT_EQ(um.substr(marca + 7, 5), "02601");
    ASSERT_EQ(coosSom.count(coo), 1u);
    const auto bit = [&um](size_t i, int b) { return testkit::BitVirado(um, i, b); };
    struct Caso {
      const char* nome;
      std::string um;
    };
    const Caso casos[] = {
        {"type read as 036, a record that steps nothing", bit(marca + 8, 0)},
        {"type read as 027, a document of another kind", bit(marca + 9, 0)},
        {"type read as 024, a table's programming", bit(marca + 9, 1)},
        {"type read as an unknown 126", bit(marca + 7, 0)},
        {"type with a non-digit", bit(marca + 8, 4)},
        {"opening sub-code read 00", bit(marca + 11, 0)},
        {"opening sub-code read 11, a cancellation", bit(marca + 10, 0)},
        {"opening sub-code with a non-digit", bit(marca + 10, 4)},
    };
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.nome);
      EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
      // Named by the member and the damaged record's first byte.
      EXPECT_NE(saida.find("QM510_12345678.1"), std::string::npos) << saida;
      EXPECT_NE(saida.find(" " + std::to_string(marca + 7)), std::string::npos) << saida;
      EXPECT_EQ(saida.find("nao conferido"), std::string::npos) << saida;
      EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << saida;
      const std::set<int> escritos = testkit::CoosEscritos(todas);
      for (int n : coosSom) EXPECT_EQ(escritos.count(n), n == coo ? 0u : 1u) << "COO " << n;
      // The later days whole, their coupons with the CCF and the change the printer gave them.
      const auto linhas = testkit::LinhasPorArquivo();
      for (const char* dia : {"QZ145678.BCA", "QZ145678.CCA"}) {
        ASSERT_EQ(linhas.count(dia), 1u) << dia;
        EXPECT_EQ(linhas.at(dia), som.at(dia)) << dia;
      }
    }
  }
}

}  // namespace
