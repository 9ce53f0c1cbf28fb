// Quadrel end to end, the old layout without marks, the fiscal-memory image beside it: the
// header's CCF damaged in its hundreds digit. The header's CRZ and COO are those of one of the
// image's reductions, so the capture starts right after it and the image states that COO; a CCF
// past it is the damaged field, the GNF read beside it stands, and of the readings a digit off
// only one fits under them both. Told at the byte, every coupon written with its own CCF.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing/quadrel_e2e.h"

namespace {

using testkit::BitVirado;
using testkit::LinhasDosDocumentos;

class QuadrelCCFSemMarcasPelaImagem : public testkit::QuadrelSemMarcasBase {};

// The header's COO, GNF, GRG and CCF follow the model (5), the flags (7) and the ECF number (3).
constexpr size_t kCOO = 15, kCCF = kCOO + 18;

TEST_F(QuadrelCCFSemMarcasPelaImagem, ACCFPastTheImagesCOOIsPutRightAndNamed) {
  ASSERT_EQ(um.substr(kCOO, 24), "000100000010000000000050");
  ASSERT_TRUE(std::filesystem::exists("inst/mfd/QM510_12345678.4"));
  ASSERT_EQ(RodaMembros(um, dois), 2) << saida;  // the old layout is always told
  const std::set<std::string> som = LinhasDosDocumentos();
  ASSERT_GT(som.size(), 100u);

  struct Caso {
    int bit;
    std::string aviso;
  };
  const std::string byte = "em QM510_12345678.1, byte " + std::to_string(kCCF + 3);
  const Caso casos[] = {
      // 000150: past the COO 000100; under it with the GNF 000010, only 000050 a digit off.
      {0, "CCF 000150 do cabecalho " + byte +
              ", passa do COO 000100, onde a memoria fiscal mostra o COO sem volta: vale 000050"},
      // '0' read as 'p': of the digits there, only 0 fits.
      {6, "dado nao numerico " + byte + " (cabecalho): CCF pela memoria fiscal"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE("bit " + std::to_string(c.bit));
    EXPECT_EQ(RodaMembros(BitVirado(um, kCCF + 3, c.bit), dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("retirad"), std::string::npos) << saida;
    EXPECT_EQ(LinhasDosDocumentos(), som);
  }
}

}  // namespace
