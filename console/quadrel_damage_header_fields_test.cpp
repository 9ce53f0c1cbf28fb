// Quadrel end to end: one damaged byte of the `.1` header's fields that every line carries.
// The items' totals prove only the sum of the quantity's and the price's decimals (the total
// is the price times the quantity scaled by both): between readings of equal sum ('23', '32')
// something else must decide, here the readings a slip of the header allows, or the coupons go.
// The user number is stated again by the fiscal-memory image, whose users' registration moments
// the header states for its own user.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing/quadrel_e2e.h"

namespace {

using testkit::LinhasDosDocumentos;

class QuadrelCamposCabecalho : public testkit::QuadrelE2EBase {};

size_t Itens(const std::set<std::string>& linhas) {
  size_t n = 0;
  for (const std::string& l : linhas) n += l.find("E15") != std::string::npos;
  return n;
}

TEST_F(QuadrelCamposCabecalho, ADecimalsSlipIsSettledOnlyByAReadingTheSlipAllows) {
  const auto [marcado, dois] = Amostra("QM510_12345678", 2, 3);
  // The decimals follow the version mark (7 bytes, marked layout only) and 63 digits; the
  // first rate's kind digit follows them.
  constexpr size_t kMarcado = 7 + 63;
  ASSERT_EQ(marcado.substr(kMarcado, 3), "321");
  // Without the fiscal-memory image: nothing else states the decimals.
  std::filesystem::remove("inst/mfd/QM510_12345678.4");

  ASSERT_EQ(RodaMembros(marcado, dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  ASSERT_GT(Itens(som), 0u);

  struct Caso {
    char inserido;  // a byte inserted right after the decimals
    const char* aviso;
    bool provado;  // every document as the sound capture's; else the coupons withdrawn
  };
  const Caso casos[] = {
      // The slip's places read '20', '30' or '32': only '32' is a pair the printer writes, and
      // the totals prove it (not '23', of the same sum, which no place reads). The byte named is
      // the first place that reads it so: the inserted one.
      {'0', "casas decimais do cabecalho danificadas ('20'): valem '32' pelos totais dos itens em "
            "QM510_12345678.1, byte 72",
       true},
      // The places read '23', '33' or '32': the totals cannot tell '23' from '32'.
      {'3', "casas decimais do cabecalho em duvida ('23'), nao provadas pelo total do item: cupom retirado", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string("'") + c.inserido + "' inserted after the decimals");
    std::string um = marcado;
    um.insert(kMarcado + 2, 1, c.inserido);
    EXPECT_EQ(RodaMembros(um, dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    const std::set<std::string> linhas = LinhasDosDocumentos();
    if (c.provado) {
      EXPECT_EQ(linhas, som);
      continue;
    }
    // Nothing foreign: no item written at decimals the printer may not have recorded.
    for (const std::string& l : linhas) EXPECT_TRUE(som.count(l)) << l;
    EXPECT_EQ(Itens(linhas), 0u);
  }
}

TEST_F(QuadrelCamposCabecalho, TheImagesUsersPutRightTheHeadersUserNumber) {
  const auto [um, dois] = Amostra("QM510_12345678", 2, 3);
  // The user number follows the version mark (7 bytes) and 178 digits; the moment of its
  // registration follows it.
  constexpr size_t kUsuario = 7 + 178;
  ASSERT_EQ(um.substr(kUsuario, 16), "0101012010080000");
  ASSERT_TRUE(std::filesystem::exists("inst/mfd/QM510_12345678.4"));
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  // The user number is on every line of a document.
  ASSERT_GT(Itens(som), 0u);

  struct Caso {
    size_t byte;
    int bit;
    const char* lido;
  };
  const Caso casos[] = {{kUsuario + 1, 0, "00"}, {kUsuario + 1, 1, "03"}, {kUsuario, 0, "11"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE("byte " + std::to_string(c.byte) + " bit " + std::to_string(c.bit));
    EXPECT_EQ(RodaMembros(testkit::BitVirado(um, c.byte, c.bit), dois), 2) << saida;
    EXPECT_NE(saida.find(std::string("numero do usuario '") + c.lido + "' em QM510_12345678.1, byte " +
                         std::to_string(c.byte) + ", onde a memoria fiscal traz 01"),
              std::string::npos)
        << saida;
    EXPECT_EQ(LinhasDosDocumentos(), som);
  }
}

}  // namespace
