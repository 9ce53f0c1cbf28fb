// Quadrel end to end: a payment reversal withdrawn for damage. The coupon it changed is the
// day's last fiscal coupon before it, written before it unchanged: that coupon goes with it,
// whatever the damage left of the name it states, and the coupons after it stay.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::EstornoRetiradoComSeuCupom;
using testkit::LinhasDosDocumentos;

class QuadrelEstornoRetirado : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelEstornoRetirado, TakesTheCouponItChangedAndNoLaterOne) {
  const testkit::ConjuntoCompleto c = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", c.quatro);
  ASSERT_EQ(RodaMembros(c.um, c.dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  // Offsets in the reversal's record: mark (7), type (3), time stamp (10), duration (7), then
  // the named COO. A byte lost or slipped in ahead of the name leaves it misread or empty.
  struct Caso {
    size_t offset;
    int inserido;  // -1: the byte is removed
  };
  const Caso casos[] = {{10, -1}, {16, 0xFF}, {16, '0'}, {30, -1}, {32, -1}};
  for (const int dia : {0, 1}) {
    const testkit::DocumentoCapturado& estorno = c.Primeiro(43, dia);
    std::set<int> depois;
    const int alterado = c.CupomEstornado(estorno, &depois);
    ASSERT_NE(alterado, 0);
    ASSERT_FALSE(depois.empty());
    for (const Caso& caso : casos) {
      SCOPED_TRACE("reversal COO " + std::to_string(estorno.coo) + ", offset " + std::to_string(caso.offset) +
                   (caso.inserido < 0 ? " removed" : " inserted " + std::to_string(caso.inserido)));
      std::string um = c.um;
      if (caso.inserido < 0) um.erase(estorno.inicio1 + caso.offset, 1);
      else um.insert(estorno.inicio1 + caso.offset, 1, static_cast<char>(caso.inserido));
      EXPECT_EQ(RodaMembros(um, c.dois), 2) << saida;
      EstornoRetiradoComSeuCupom(saida, som, alterado, depois);
    }
  }
}

}  // namespace
