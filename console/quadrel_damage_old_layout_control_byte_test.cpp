// Quadrel end to end on the sample capture in the old layout (no sync marks), a text end of the
// second member turned into the control byte 0x7F. In a consumer's name it costs that coupon
// alone: the texts after it are read in step. Where the texts are found out of place instead,
// the warning's range holds the damaged byte and no more than the texts leave in doubt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDamageOldLayoutControlByte : public testkit::QuadrelSemMarcasBase {};

TEST_F(QuadrelDamageOldLayoutControlByte, AControlByteInAConsumersNameCostsThatCouponAlone) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();
  const struct {
    size_t byte;  // the end of the coupon's consumer name (empty), opening it
    int coo;
  } casos[] = {{336, 103}, {448, 104}, {1600, 121}, {1712, 122}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.byte);
    ASSERT_EQ(dois.substr(c.byte - 1, 3), "\xff\xff\xff");
    EXPECT_EQ(RodaMembros(um, testkit::BitVirado(dois, c.byte, 7)), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: registro 026 retirado: nome do consumidor '?' com o byte de controle 0x7F em "
                         "QM510_12345678.2, byte " + std::to_string(c.byte)),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("nao puderam ser alinhados"), std::string::npos) << saida;
    testkit::SoOPerdido(coosSom, som, somPorArquivo, c.coo, testkit::DiaDaAmostra35(c.coo));
  }
}

TEST_F(QuadrelDamageOldLayoutControlByte, TheTextsOutOfPlaceAreToldAroundTheDamagedByte) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  // Right after the header's texts; a unit's end; a coupon's message's end.
  for (const size_t byte : {256u, 1280u, 1408u}) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(RodaMembros(um, testkit::BitVirado(dois, byte, 7)), 2) << saida;
    const std::string aviso = "textos de QM510_12345678.2 nao puderam ser alinhados, dano entre os bytes ";
    const size_t i = saida.find(aviso);
    ASSERT_NE(i, std::string::npos) << saida;
    char* fim = nullptr;
    const unsigned long de = std::strtoul(saida.c_str() + i + aviso.size(), &fim, 10);
    ASSERT_EQ(std::string(fim, 3), " e ") << saida;
    const unsigned long ate = std::strtoul(fim + 3, nullptr, 10);
    EXPECT_LE(de, byte);
    EXPECT_GE(ate, byte);
    // No wider than the texts of one coupon's items.
    EXPECT_LT(ate - de, 64u) << saida.substr(i, 120);
  }
}

}  // namespace
