// Quadrel end to end: a digit of the first reduction's CRZ damaged, its COO the count. The next
// reduction agrees with the count from the header's CRZ, not with one counted on from the
// damaged: the header stands, and the first reduction alone is withdrawn, told at its CRZ's
// digit. Its day's documents stay in the joined file; the next reductions and their day files
// are written as in the sound capture, with the fiscal memory image or without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelCRZDaReducao : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelCRZDaReducao, TheFirstReductionsDamagedCRZCostsThatReductionAloneAndLeavesTheHeader) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  const std::string imagem = testkit::ReadFile("inst/mfd/QM510_12345678.4");
  // The first reduction (COO 109): past its mark, its type and sub-code, two time stamps and its
  // COO, the CRZ 0005.
  const size_t crz = testkit::InicioDoRegistro(um, "002", 0) + 5 + 10 + 6 + 10;
  ASSERT_EQ(um.substr(crz, 4), "0005");
  struct Caso {
    size_t digito;
    int bit;
    const char* lido;
  };
  // Each digit a digit again: read as another CRZ the count could have reached.
  const Caso casos[] = {{0, 0, "001005"}, {1, 3, "000805"}, {2, 1, "000025"}, {3, 1, "000007"}, {3, 0, "000004"}};
  for (const bool comImagem : {true, false}) {
    SCOPED_TRACE(comImagem ? "with the image" : "without the image");
    if (comImagem) testkit::WriteFile("inst/mfd/QM510_12345678.4", imagem);
    else std::filesystem::remove("inst/mfd/QM510_12345678.4");
    ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
    const std::set<std::string> todas = testkit::LinhasDosDocumentos();
    const auto som = testkit::LinhasPorArquivo();
    const std::set<int> coosSom = testkit::Coos(todas);
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string("CRZ read ") + c.lido);
      EXPECT_EQ(RodaMembros(testkit::BitVirado(um, crz + c.digito, c.bit), dois), 2) << saida;
      EXPECT_NE(saida.find("ATENCAO: reducao Z com CRZ " + std::string(c.lido) +
                           " onde a contagem chegou a 000005, confirmada pela reducao Z seguinte em "
                           "QM510_12345678.1, byte " +
                           std::to_string(crz + c.digito) + ": reducao retirada"),
                std::string::npos)
          << saida;
      EXPECT_EQ(saida.find("do cabecalho corrigido"), std::string::npos) << saida;
      testkit::SoOPerdido(coosSom, todas, som, 109, "QZ145678.ACA");
    }
  }
}

}  // namespace
