// Quadrel end to end on the sample capture in the old layout (no sync marks): a time stamp's
// digit turned into another digit reads as a date. One its neighbours both contradict is the
// damaged one: its document goes alone, in step, and the records around it stay as written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDamageOldLayoutStamp : public testkit::QuadrelSemMarcasBase {};

TEST_F(QuadrelDamageOldLayoutStamp, AStampItsNeighboursContradictCostsItsDocument) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();

  // Day 1's management report (COO 108): its type, its opening sub-code, then its stamp; the
  // day's reduction follows it. The coupons open "02601" and their stamp: 102 to 106 on day 1,
  // 111 to 115 on day 2.
  const size_t relatorio = um.find("04501", 213);
  std::vector<size_t> cupons;
  for (size_t i = um.find("0260103", 213); i != std::string::npos; i = um.find("0260103", i + 7)) cupons.push_back(i + 5);
  ASSERT_NE(relatorio, std::string::npos);
  ASSERT_GE(cupons.size(), 7u);
  const size_t r108 = relatorio + 5, c105 = cupons[3], c106 = cupons[4], c112 = cupons[6];

  const auto fora = [](int coo, size_t carimbo) {
    char texto[40];
    std::snprintf(texto, sizeof texto, "documento COO %06d retirado: ", coo);
    return texto + std::string("data fora dos dias dos registros que o cercam em QM510_12345678.1, byte ") +
           std::to_string(carimbo);
  };
  const auto anterior = [](size_t carimbo) {
    return "data anterior a do registro anterior em QM510_12345678.1, byte " + std::to_string(carimbo) +
           " (registro 026)";
  };
  struct Caso {
    const char* nome;
    size_t byte;
    int bit;
    int coo;
    std::string aviso;
  };
  const std::vector<Caso> casos = {
      // Months or years later: the reduction after it would read as earlier than the report.
      {"the report's stamp, months later", r108 + 2, 0, 108, fora(108, r108)},
      {"the report's stamp, years later", r108 + 1, 2, 108, fora(108, r108)},
      {"a coupon's stamp, later", c105 + 1, 2, 105, fora(105, c105)},
      {"a coupon's stamp, later, on day 2", c112 + 2, 1, 112, fora(112, c112)},
      // Earlier than the record before it, while the record after it is in order with that one.
      {"a coupon's stamp, earlier", c105 + 1, 0, 105, anterior(c105)},
      {"a coupon's stamp, earlier by another digit", c105 + 1, 1, 105, anterior(c105)},
      {"a coupon's stamp, hours earlier", c106 + 4, 1, 106, anterior(c106)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(testkit::BitVirado(um, c.byte, c.bit), dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    // Nothing else lost, no day that never was.
    EXPECT_EQ(saida.find("registros ignorados"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("sem arquivo do dia"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao diz se o cancelou"), std::string::npos) << saida;
    testkit::SoOPerdido(coosSom, som, somPorArquivo, c.coo, testkit::DiaDaAmostra35(c.coo));
    EXPECT_EQ(Arquivos("QZ").size(), 3u) << saida;
  }
}

}  // namespace
