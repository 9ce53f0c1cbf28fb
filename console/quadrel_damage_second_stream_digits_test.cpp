// Quadrel end to end on the sample, marked and in the old unmarked layout: one bit of a text of
// the second stream that the fiscal-memory image or the capture's other texts show a digit at.
// The device serial of the header with a character no serial holds where the image has a digit
// keeps the image's value, told at the tape's byte, every line as the sound run's. An item code
// of the old layout with a letter where the capture repeats the code in digits costs its coupon
// alone, told at its byte.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelTextosDoFluxo2 : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelTextosDoFluxo2, ADeviceSerialCharacterNoSerialHoldsLeavesTheImagesValue) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  const std::string serie = "MFD0000000000000001";
  const size_t inicio = dois.find("\xFF" + serie + "\xFF") + 1;
  ASSERT_LT(inicio, 400u);
  struct Caso {
    const char* nome;
    size_t posicao;  // in the serial
    int bit;
    const char* lida;
  };
  const Caso casos[] = {
      {"the first digit made a small letter, after the serial's letters", 3, 6, "MFDp000000000000001"},
      {"the first digit made a blank", 3, 4, "MFD 000000000000001"},
      {"the last digit made a small letter", 18, 6, "MFD000000000000000q"},
  };
  for (const bool marcado : {true, false}) {
    SCOPED_TRACE(marcado ? "marked" : "old layout");
    const std::string primeiro = marcado ? um : testkit::SemMarcas(um);
    // The old layout's own warning makes every run of it exit 2.
    ASSERT_EQ(RodaMembros(primeiro, dois), marcado ? 0 : 2) << saida;
    const auto som = testkit::LinhasEmOrdem();
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.nome);
      const size_t byte = inicio + c.posicao;
      EXPECT_EQ(RodaMembros(primeiro, testkit::BitVirado(dois, byte, c.bit)), 2) << saida;
      EXPECT_NE(saida.find("ATENCAO: numero de serie do dispositivo '" + std::string(c.lida) +
                           "' em QM510_12345678.2, byte " + std::to_string(byte) + ", onde a memoria fiscal traz " +
                           serie + ": mantido o da memoria fiscal"),
                std::string::npos)
          << saida;
      EXPECT_EQ(saida.find("em QM510_12345678.4"), std::string::npos) << saida;
      EXPECT_EQ(testkit::LinhasEmOrdem(), som);
    }
  }
}

class QuadrelCodigoSemMarcas : public testkit::QuadrelSemMarcasBase {};

TEST_F(QuadrelCodigoSemMarcas, AnItemCodeWithALetterWhereTheCaptureRepeatsItCostsItsCouponAlone) {
  ASSERT_EQ(RodaMembros(um, dois), 2) << saida;  // the old layout's own warning
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  const auto dias = testkit::LinhasPorArquivo();
  const std::set<int> coosSom = testkit::Coos(som);
  ASSERT_EQ(coosSom.size(), 27u);
  // The n-th copy (from 0) of an item code in the second stream.
  const auto codigo = [&](const std::string& texto, int n) {
    size_t i = dois.find("\xFF" + texto + "\xFF");
    while (i != std::string::npos && n-- > 0) i = dois.find("\xFF" + texto + "\xFF", i + 1);
    return i + 1;
  };
  struct Caso {
    const char* nome;
    size_t byte;
    const char* lido;
    int coo;
  };
  const Caso casos[] = {
      {"the first coupon's first code, its second digit", codigo("7891000100103", 0) + 1, "7x91000100103", 102},
      {"the first coupon's second code, its check digit", codigo("7891000200200", 0) + 12, "789100020020p", 102},
      {"a third day's coupon's code, a middle digit", codigo("7891000100103", 21) + 6, "789100p100103", 122},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_LT(c.byte, dois.size());
    EXPECT_EQ(RodaMembros(um, testkit::BitVirado(dois, c.byte, 6)), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: registro 026 retirado: codigo do item '" + std::string(c.lido) +
                         "' com um caractere fora de um codigo de barras em QM510_12345678.2, byte " +
                         std::to_string(c.byte)),
              std::string::npos)
        << saida;
    testkit::SoOPerdido(coosSom, som, dias, c.coo, testkit::DiaDaAmostra35(c.coo));
  }
}

}  // namespace
