// Quadrel end to end on the sample capture in the old layout (no sync marks): a damaged value in
// a record of fixed form, whose next type stands where its fields end, was read in step. It costs
// that record's document alone; reading goes on. A stamp after the next record's opening is such
// a value, as on the marked layout. So with a record of sub-codes read to its closing, the next
// record's stamp in order after it.
#include <gtest/gtest.h>

#include <map>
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

TEST_F(QuadrelDamageOldLayoutFixedForm, AByteOfNoDigitInAReportReadToItsClosingCostsItAlone) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();
  // Each day's management report (COO 108, 117): type, opening sub-code, stamp, two lines, then
  // its closing and duration; the day's reduction follows it.
  const size_t r108 = um.find("04501", 213), r117 = um.find("04501", r108 + 5);
  ASSERT_NE(r117, std::string::npos);
  for (const size_t r : {r108, r117}) ASSERT_EQ(um.substr(r + 15, 18), "020213000001000201");

  struct Caso {
    const char* nome;
    size_t byte;
    int bit;
    int coo;
  };
  const std::vector<Caso> casos = {
      {"a stamp digit", r108 + 7, 4, 108},
      {"another stamp digit", r108 + 6, 3, 108},
      {"a stamp digit on day 2", r117 + 11, 4, 117},
      {"the opening sub-code", r117 + 3, 4, 117},
      {"the duration's last digit", r117 + 27, 4, 117},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(testkit::BitVirado(um, c.byte, c.bit), dois), 2) << saida;
    EXPECT_NE(saida.find("dado nao numerico em QM510_12345678.1, byte " + std::to_string(c.byte) + " (registro 045)"),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("registros ignorados"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao diz se o cancelou"), std::string::npos) << saida;
    testkit::SoOPerdido(coosSom, som, somPorArquivo, c.coo, testkit::DiaDaAmostra35(c.coo));
    EXPECT_EQ(Arquivos("QZ").size(), 3u) << saida;
  }
}

}  // namespace
