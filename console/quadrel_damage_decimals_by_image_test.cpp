// Quadrel end to end: the header's decimals (quantity, unit price) damaged, the fiscal-memory
// image beside the capture. The items' totals prove only the sum of the two digits ('23' and
// '32' explain them alike); the image's decimals events state the pair, and of the pairs the
// totals allow the one it states is the printer's. A digit read as no digit is the image's
// where the other digit reads as it does. Told at the byte, every coupon written as recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing/quadrel_e2e.h"

namespace {

using testkit::BitVirado;
using testkit::LinhasDosDocumentos;

class QuadrelCasasPelaImagem : public testkit::QuadrelE2EBase {};

// The decimals follow the version mark (7 bytes, marked layout only) and 63 digits.
constexpr size_t kMarcado = 7 + 63, kAntigo = 63;

TEST_F(QuadrelCasasPelaImagem, TheImagesPairSettlesTheDigitTheTotalsCannotTell) {
  const auto [marcado, dois] = Amostra("QM510_12345678", 3, 5);
  const std::string antigo = testkit::SemMarcas(marcado);
  ASSERT_EQ(marcado.substr(kMarcado, 2), "32");
  ASSERT_EQ(antigo.substr(kAntigo, 2), "32");
  ASSERT_TRUE(std::filesystem::exists("inst/mfd/QM510_12345678.4"));
  ASSERT_EQ(RodaMembros(marcado, dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  ASSERT_GT(som.size(), 100u);
  ASSERT_EQ(RodaMembros(antigo, dois), 2) << saida;  // the old layout is always told
  const std::set<std::string> somAntigo = LinhasDosDocumentos();

  struct Caso {
    bool semMarcas;
    size_t byte;
    int bit;
    const char* aviso;  // the member and the byte follow, or precede (a byte of no digit)
  };
  const std::string pelosItens = "'): valem '32' pelos totais dos itens, como as da memoria fiscal";
  const Caso casos[] = {
      // Quantity '3' read '2', unit price '2' read '3': the sum is wrong, both pairs of the
      // right sum are a digit off.
      {false, kMarcado, 0, "casas decimais do cabecalho danificadas ('22"},
      {false, kMarcado + 1, 0, "casas decimais do cabecalho danificadas ('33"},
      {true, kAntigo, 0, "casas decimais do cabecalho danificadas ('22"},
      {true, kAntigo + 1, 0, "casas decimais do cabecalho danificadas ('33"},
      // A digit read as no digit ('s', 'r').
      {false, kMarcado, 6, nullptr},
      {false, kMarcado + 1, 6, nullptr},
      {true, kAntigo, 6, nullptr},
      {true, kAntigo + 1, 6, nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.semMarcas ? "unmarked" : "marked") + " byte " + std::to_string(c.byte) + " bit " +
                 std::to_string(c.bit));
    EXPECT_EQ(RodaMembros(BitVirado(c.semMarcas ? antigo : marcado, c.byte, c.bit), dois), 2) << saida;
    const std::string onde = "em QM510_12345678.1, byte " + std::to_string(c.byte);
    const std::string aviso = c.aviso != nullptr ? c.aviso + pelosItens + " " + onde
                                                 : "dado nao numerico " + onde +
                                                       " (cabecalho): casas decimais pela memoria fiscal";
    EXPECT_NE(saida.find(aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("retirad"), std::string::npos) << saida;
    EXPECT_EQ(LinhasDosDocumentos(), c.semMarcas ? somAntigo : som);
  }
}

}  // namespace
