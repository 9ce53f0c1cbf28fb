// Quadrel end to end on the sample capture in the old layout (no sync marks): a damaged value in
// a record of fixed form, whose next type stands where its fields end, was read in step. It costs
// that record's document alone; reading goes on. A stamp after the next record's opening is such
// a value, as on the marked layout.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDamageOldLayoutFixedForm : public testkit::QuadrelSemMarcasBase {};

TEST_F(QuadrelDamageOldLayoutFixedForm, ADamagedValueCostsItsRecordAlone) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  // The reading's time stamp (':58', 39 digits) opens the records, then the supply voucher of
  // COO 101 ('570', 29 digits), then the first coupon.
  constexpr size_t kCarimbo = 213, kSuprimento = 255;
  ASSERT_EQ(um.substr(kCarimbo, 3), ":58");
  ASSERT_EQ(um.substr(kSuprimento, 3), "570");
  ASSERT_EQ(um.substr(kSuprimento + 3 + 29, 5), "02601");

  struct Caso {
    const char* nome;
    size_t byte;
    int bit;
    std::string aviso;
    std::set<int> perdidos;
  };
  const std::string em = " em QM510_12345678.1, byte ";
  const std::vector<Caso> casos = {
      // No document: nothing is lost but the day's totals.
      {"the reading stamp beyond 2031", kCarimbo + 3, 0,
       "data alem de 2031" + em + std::to_string(kCarimbo + 3) + " (registro 058)", {}},
      {"a letter in the voucher's stamp", kSuprimento + 5, 6,
       "dado nao numerico" + em + std::to_string(kSuprimento + 5) + " (registro 570)", {101}},
      // Hours later than the coupon after it, which follows the record before.
      {"the voucher's stamp after the next opening", kSuprimento + 8, 0,
       "documento COO 000101 retirado: data depois da do registro seguinte" + em + std::to_string(kSuprimento + 3),
       {101}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(testkit::BitVirado(um, c.byte, c.bit), dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << c.aviso << "\n" << saida;
    EXPECT_EQ(saida.find("registros ignorados"), std::string::npos) << saida;
    // Every line written is one of the sound run's; every other document is written.
    const std::set<int> escritos = testkit::CoosEscritos(som);
    for (const int coo : coosSom) EXPECT_EQ(escritos.count(coo), c.perdidos.count(coo) ? 0u : 1u) << "COO " << coo;
  }
}

}  // namespace
