// Quadrel end to end on the sample capture in the old layout (no sync marks), a text end of the
// second member turned into the control byte 0x7F. In a consumer's name it costs that coupon
// alone: the texts after it are read in step. Where the texts are found out of place instead,
// the text end put back where that alone reads the rest in step costs the document it ends
// alone, told at its byte.
#include <gtest/gtest.h>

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

TEST_F(QuadrelDamageOldLayoutControlByte, TheTextsOutOfPlaceAreToldAtTheDamagedByte) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();
  // Right after the header's texts (the supply's text); a unit's end; a coupon's message's end.
  const struct {
    size_t byte;
    const char* registro;
    int coo;
  } casos[] = {{256, "570", 101}, {1280, "026", 114}, {1408, "026", 114}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(RodaMembros(um, testkit::BitVirado(dois, c.byte, 7)), 2) << saida;
    EXPECT_NE(saida.find(std::string("ATENCAO: registro ") + c.registro +
                         " retirado: fim de texto danificado em QM510_12345678.2, byte " + std::to_string(c.byte)),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("nao puderam ser alinhados"), std::string::npos) << saida;
    testkit::SoOPerdido(coosSom, som, somPorArquivo, c.coo, testkit::DiaDaAmostra35(c.coo));
  }
}

}  // namespace
