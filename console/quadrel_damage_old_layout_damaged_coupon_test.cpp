// Quadrel end to end on the sample capture in the old layout (no sync marks): a coupon whose
// opening was read whole, in step, and damaged after it (an item's field, a sub-code, a text
// end) was a coupon, no cancellation: it goes alone, and the coupon before it stays. A text end
// one bit off is put back where that alone reads the rest in step: the document it ends goes alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDamageOldLayoutDamagedCoupon : public testkit::QuadrelSemMarcasBase {};

TEST_F(QuadrelDamageOldLayoutDamagedCoupon, TheCouponBeforeStays) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();

  // The coupons open "0260103": 102 to 106 on day 1, 111 to 115 on day 2, 120 to 124 on day 3.
  std::vector<size_t> cupons;
  for (size_t i = um.find("0260103", 213); i != std::string::npos; i = um.find("0260103", i + 7)) cupons.push_back(i);
  ASSERT_EQ(cupons.size(), 15u);
  const auto cupom = [&](int coo) { return cupons[static_cast<size_t>(coo - 102 - 4 * ((coo - 102) / 9))]; };
  // Each item's unit is a text of its own in stream 2, ended by a byte 0xFF.
  std::vector<size_t> unidades;
  for (size_t i = dois.find("UN\xff"); i != std::string::npos; i = dois.find("UN\xff", i + 3)) unidades.push_back(i + 2);
  ASSERT_GE(unidades.size(), 24u);
  // Where each coupon's texts start: its consumer's three empty texts before its first item's code.
  std::vector<size_t> textos;
  for (size_t i = dois.find("\xff\xff\xff" "7891"); i != std::string::npos; i = dois.find("\xff\xff\xff" "7891", i + 3))
    textos.push_back(i);
  ASSERT_EQ(textos.size(), 15u);
  const auto textosDo = [&](int coo) { return textos[static_cast<size_t>(coo - 102 - 4 * ((coo - 102) / 9))]; };

  struct Caso {
    const char* nome;
    bool primeiro;  // the damage in the first member, otherwise in the second
    size_t byte;
    int bit;
    int coo;  // the damaged document
    bool fimDeTexto = false;  // a text end turned into another byte: put back, and told at it
  };
  const std::vector<Caso> casos = {
      {"an item's rate index", true, cupom(103) + 18, 0, 103},
      {"an item's rate index, day 3", true, cupom(121) + 60, 1, 121},
      {"a sub-code", true, cupom(104) + 57, 1, 104},
      {"a sub-code, day 2", true, cupom(113) + 142, 1, 113},
      {"a later sub-code", true, cupom(113) + 238, 1, 113},
      {"a sub-code, day 3", true, cupom(122) + 99, 1, 122},
      // A time-stamp digit read ':' with no time-stamp record's "58" after it: a digit in place.
      {"a time-stamp digit read ':'", true, cupom(102) + 9, 3, 102},
      {"a time-stamp digit read ':', another coupon", true, cupom(104) + 9, 3, 104},
      // The unit's end read as a character: the unit runs into the description.
      {"an item's unit end", false, unidades[4], 7, 103},
      {"an item's unit end, day 2", false, unidades[23], 7, 113},
      // A text end one bit off: the two texts read as one, every text after them a place early.
      {"the consumer's second text end", false, textosDo(104) + 1, 0, 104, true},
      {"the consumer's second text end, day 1 again", false, textosDo(103) + 1, 2, 103, true},
      {"the consumer's second text end, day 3", false, textosDo(121) + 1, 3, 121, true},
      {"the consumer's second text end, bit 6", false, textosDo(122) + 1, 6, 122, true},
      {"a coupon's last text end", false, textosDo(115) - 1, 0, 114, true},
      {"the supply's text end, before the first coupon", false, textosDo(102) - 1, 5, 101, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const int codigo = c.primeiro ? RodaMembros(testkit::BitVirado(um, c.byte, c.bit), dois)
                                  : RodaMembros(um, testkit::BitVirado(dois, c.byte, c.bit));
    EXPECT_EQ(codigo, 2) << saida;
    EXPECT_EQ(saida.find("nao diz se o cancelou"), std::string::npos) << saida;
    testkit::SoOPerdido(coosSom, som, somPorArquivo, c.coo, testkit::DiaDaAmostra35(c.coo));
    if (c.fimDeTexto) {
      EXPECT_NE(saida.find("retirado: fim de texto danificado em QM510_12345678.2, byte " + std::to_string(c.byte)),
                std::string::npos)
          << saida;
    }
  }
}

}  // namespace
