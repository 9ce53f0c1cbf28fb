// Quadrel end to end, a text end of stream 2 turned into another byte (texts run together) on
// the sample: the coupon whose texts hold it reads on past its mark, and the next record, read
// from that mark's offset, ends its texts on its own mark. The mark was right: only the damaged
// coupon goes, and the texts after it are read from the mark.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelFimDeTextoDanificado : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelFimDeTextoDanificado, ATextEndTurnedIntoAnotherByteCostsTheCouponWhoseTextItEnds) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  const auto som = testkit::LinhasPorArquivo();
  // Where each coupon's texts start in stream 2, from its mark; the day's first is COO 102.
  const auto marcas = testkit::MarcasPorTipo(um);
  std::vector<size_t> cupons;
  for (size_t i : marcas.at("026"))
    cupons.push_back(static_cast<unsigned char>(um[i + 3]) | static_cast<unsigned char>(um[i + 4]) << 8);
  ASSERT_GE(cupons.size(), 3u);
  struct Caso {
    const char* nome;
    size_t byte;
  };
  const Caso casos[] = {
      {"the end of an item's unit among the coupon's texts", 310},
      {"the end of a text among the coupon's last ones", 330},
      {"the end of the next coupon's first (empty) text, at its mark's offset", 335},
  };
  for (const Caso& c : casos) {
    ASSERT_EQ(static_cast<unsigned char>(dois[c.byte]), 0xFF) << c.nome;
    // The coupon whose texts hold the byte.
    int coo = 0;
    for (size_t n = 0; n < cupons.size() && cupons[n] <= c.byte; ++n) coo = 102 + static_cast<int>(n);
    for (int bit : {0, 3, 7}) {
      SCOPED_TRACE(std::string(c.nome) + ", bit " + std::to_string(bit));
      EXPECT_EQ(RodaMembros(um, testkit::BitVirado(dois, c.byte, bit)), 2) << saida;
      EXPECT_NE(saida.find("registro 026 retirado"), std::string::npos) << saida;
      EXPECT_EQ(saida.find("retirado: o registro seguinte leu textos fora de lugar"), std::string::npos) << saida;
      testkit::SoOPerdido(coosSom, todas, som, coo, testkit::DiaDaAmostra35(coo));
    }
  }
}

}  // namespace
