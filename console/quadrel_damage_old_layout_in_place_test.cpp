// Quadrel end to end on the sample capture in the old layout (no sync marks, no printer data
// per day): a byte that is no digit is the damaged byte itself, so what lies before it was read
// as written. A coupon damaged past its type costs that coupon, not the one before it nor the
// day's reduction; a header field so damaged puts that field in doubt, not every document.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDamageOldLayoutInPlace : public testkit::QuadrelSemMarcasBase {};

TEST_F(QuadrelDamageOldLayoutInPlace, ANonDigitCostsWhatItTouches) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());

  // Day 1: the supply (COO 101), coupons 102-106, each one record opening "02601" and its time
  // stamp, then the withdrawal, the report and the reduction (109).
  const size_t c102 = um.find("0260103", um.find(":58"));
  const size_t c103 = um.find("0260103", c102 + 7);
  const size_t c104 = um.find("0260103", c103 + 7);
  const size_t c106 = um.find("0260103", um.find("0260103", c104 + 7) + 7);
  ASSERT_NE(c106, std::string::npos);
  // The header's fields: model code (5), flags (7), ECF number (3), COO at 15 ... the rates
  // from 65, five digits each, the user's CRO at 194; 213 digits in all.
  ASSERT_EQ(um.substr(213, 3), ":58");
  const int z1 = 109;

  struct Caso {
    const char* nome;
    size_t byte;
    std::set<int> perdidos;
    std::string aviso;
  };
  const auto naoNumerico = [](size_t byte, const char* onde) {
    return "dado nao numerico em QM510_12345678.1, byte " + std::to_string(byte) + onde;
  };
  const std::vector<Caso> casos = {
      // Coupon 102 stays: the record after it read its type whole, a coupon's, no cancellation.
      {"a coupon's first item", c103 + 23, {103}, naoNumerico(c103 + 23, " (registro 026)")},
      {"a coupon's opening time stamp", c103 + 10, {103}, naoNumerico(c103 + 10, " (registro 026)")},
      {"a coupon's last item", c104 - 40, {103}, naoNumerico(c104 - 40, " (registro 026)")},
      // Its other type digits read "26", which no cancelling type ends in.
      {"a coupon's type", c103, {103},
       "tipo de registro desconhecido 'p26' em QM510_12345678.1, byte " + std::to_string(c103)},
      // The day's last coupon: the reduction after it states the count, and stays.
      {"the day's last coupon", c106 + 30, {106}, naoNumerico(c106 + 30, " (registro 026)")},
      {"a rate in the header", 97, {}, naoNumerico(97, " (cabecalho): em duvida aliquota 7")},
      {"the user's CRO in the header", 194, {}, naoNumerico(194, " (cabecalho): em duvida CRO do usuario")},
      // The code no model's, the capture's name tells it.
      {"the header's model code", 0, {}, naoNumerico(0, " (cabecalho): codigo de modelo pelo nome da captura e pelo numero de serie")},
      // The COO numbers every document: the first reduction states it, and the count up to
      // it proves the header's where it reads so at its digits read.
      {"the header's COO", 20, {}, naoNumerico(20, " (cabecalho): campos conferidos")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(testkit::BitVirado(um, c.byte, 6), dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("registro anterior foi retirado"), std::string::npos) << saida;
    // Every line written is one of the sound run's.
    const std::set<int> escritos = testkit::CoosEscritos(som);
    for (int coo : coosSom) {
      EXPECT_EQ(escritos.count(coo), c.perdidos.count(coo) ? 0u : 1u) << coo << "\n" << saida;
    }
    if (c.perdidos.count(z1) == 0) {
      EXPECT_EQ(saida.find("sem arquivo do dia"), std::string::npos) << saida;
      EXPECT_EQ(Arquivos("QZ").size(), 3u) << saida;
    }
    EXPECT_EQ(saida.find("cancelamento seguinte"), std::string::npos) << saida;
  }
}

}  // namespace
