// Quadrel end to end on the full set: a line of a coupon that names an item by its number
// (here a discount on the third item), the number misread as one of no item sold. The warning
// names the member and the digit that no other could have made a sold item's.
#include <gtest/gtest.h>

#include <string>

#include "testing/conjunto_completo.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelLinhaDeItem : public testkit::QuadrelConjuntoCompletoBase {};

TEST_F(QuadrelLinhaDeItem, AnItemNumberOfNoSoldItemIsToldAtItsDigit) {
  // The first day's second coupon (COO 104): three items, then a discount "06" on item 003.
  const testkit::DocumentoCapturado* cupom = nullptr;
  for (const auto& d : c.documentos)
    if (d.tipo == 26 && d.coo == 104) cupom = &d;
  ASSERT_NE(cupom, nullptr);
  const size_t linha = c.um.find("06003", cupom->inicio1);
  ASSERT_LT(linha, cupom->fim1);
  const size_t numero = linha + 2;
  struct Caso {
    size_t digito;
    int bit;
    const char* lido;
  };
  const Caso casos[] = {{0, 0, "103"}, {1, 0, "013"}, {2, 2, "007"}};
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.lido);
    EXPECT_EQ(RodaMembros(testkit::BitVirado(c.um, numero + k.digito, k.bit), c.dois), 2) << saida;
    EXPECT_NE(saida.find("COO 000104: Registro 026 com indice de item fora da tabela: " + std::string(k.lido) +
                         " em QM510_12345678.1, byte " + std::to_string(numero + k.digito)),
              std::string::npos)
        << saida;
    EXPECT_EQ(testkit::CoosEscritos(som).count(104), 0u);
  }
}

}  // namespace
