// Quadrel end to end: a byte of the header's COO or GNF turned into no digit in the full set.
// The printer data read right after the header states both counters again: the field is put
// right from it, told with the member and the byte, and every document is written as the
// sound capture's, with the image or without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelCabecalhoRestituido : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelCabecalhoRestituido, ACounterOfNoDigitIsPutRightByThePrinterData) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  // After the version mark (7 bytes): model (5), flags (7), ECF number (3), then COO 000100 at
  // 22 and GNF 000010 at 28; the printer data is the first record after the header.
  ASSERT_EQ(sa.um.substr(22, 12), "000100000010");
  ASSERT_EQ(sa.um.substr(227, 3), "001");
  struct Caso {
    size_t byte;
    const char* campo;
    bool imagem;
  };
  const std::vector<Caso> casos = {
      {22, "COO", false}, {25, "COO", false}, {27, "COO", true},
      {28, "GNF", false}, {32, "GNF", true},  {33, "GNF", false},
  };
  std::map<bool, std::map<std::string, std::vector<std::string>>> som;
  for (const bool imagem : {false, true}) {
    if (imagem) testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
    else std::filesystem::remove("inst/mfd/QM510_12345678.4");
    ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
    som[imagem] = testkit::LinhasEmOrdem();
    ASSERT_EQ(som[imagem].size(), 3u) << "the joined file and two day files";
  }
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.byte) + (c.imagem ? " with the image" : " without the image"));
    if (c.imagem) testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
    else std::filesystem::remove("inst/mfd/QM510_12345678.4");
    // '0' -> 'p', '1' -> 'q'.
    EXPECT_EQ(RodaMembros(testkit::BitVirado(sa.um, c.byte, 6), sa.dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: dado nao numerico em QM510_12345678.1, byte " + std::to_string(c.byte) +
                         " (cabecalho): " + c.campo + " pelos dados da impressora"),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("retirad"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nenhum documento"), std::string::npos) << saida;
    EXPECT_EQ(testkit::LinhasEmOrdem(), som[c.imagem]);
  }
}

}  // namespace
