// Quadrel end to end: a digit of the header's CRZ damaged. The first reduction states its CRZ,
// its COO the count; the next one, counted on from it, agrees: the header's CRZ is the damaged
// field. It is put right with a warning naming its byte, and every document, reduction and day
// file is written as the sound capture's.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using Linhas = std::map<std::string, std::vector<std::string>>;

class QuadrelCRZDoCabecalho : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelCRZDoCabecalho, ADamagedDigitOfTheHeadersCRZIsPutRightByTheFirstTwoReductions) {
  struct Conjunto {
    const char* nome;
    std::string um, dois, quatro;
  };
  std::vector<Conjunto> conjuntos;
  {
    const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
    conjuntos.push_back({"sample", um, dois, testkit::ReadFile("inst/mfd/QM510_12345678.4")});
    const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
    conjuntos.push_back({"full set", sa.um, sa.dois, sa.quatro});
  }
  // The header's CRZ: four digits, 34 bytes after its COO's first.
  constexpr size_t kCRZ = 56;
  for (const Conjunto& c : conjuntos) {
    SCOPED_TRACE(c.nome);
    testkit::WriteFile("inst/mfd/QM510_12345678.4", c.quatro);
    ASSERT_EQ(RodaMembros(c.um, c.dois), 0) << saida;
    const Linhas som = testkit::LinhasEmOrdem();
    ASSERT_GE(som.size(), 3u) << "the joined file and the day files";
    const std::string crz = c.um.substr(kCRZ, 4);
    ASSERT_EQ(crz.find_first_not_of("0123456789"), std::string::npos) << crz;
    // Bit 0 of each digit: the count runs 1000, 100, 10 or 1 away from the first reduction's.
    for (size_t digito = 0; digito < 4; ++digito) {
      SCOPED_TRACE("digit " + std::to_string(digito));
      std::string um = c.um;
      um[kCRZ + digito] = static_cast<char>(um[kCRZ + digito] ^ 1);
      EXPECT_EQ(RodaMembros(um, c.dois), 2) << saida;
      testkit::CRZDoCabecalhoCorrigido(saida, um.substr(kCRZ, 4), crz, kCRZ + digito, som);
    }
  }
}

}  // namespace
