// Quadrel end to end on the sample capture in the old layout (no sync marks): a byte lost or
// inserted among the header's 213 digits leaves the first record a byte early or late. Found
// as a slip of the header, like the marked layout's, it costs the fields in doubt, not every
// document after it, nor the reductions the reading's interval takes from the image.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDamageOldLayoutLosses : public testkit::QuadrelSemMarcasBase {};

TEST_F(QuadrelDamageOldLayoutLosses, AByteLostOrAddedInTheHeaderIsASlip) {
  ASSERT_EQ(RodaMembros(um, dois), 2) << saida;  // the old layout's own warning
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(som);
  ASSERT_EQ(coosSom.size(), 27u);
  // The header's digits end where the first record, the reading's time stamp, opens.
  ASSERT_EQ(um.substr(213, 3), ":58");

  struct Caso {
    const char* nome;
    size_t byte;
    bool perdido;  // the byte lost, otherwise a '0' inserted before it
    std::string aviso;
    bool ficam = true;  // every document stays
  };
  const std::string menos = "cabecalho com 1 byte a menos em QM510_12345678.1 entre os bytes 0 e 211";
  const std::string mais = "cabecalho com 1 byte a mais em QM510_12345678.1 entre os bytes 0 e 213";
  const std::vector<Caso> casos = {
      {"the model code's first digit", 0, true, menos},
      {"a rate", 106, true, menos + ": em duvida aliquota"},
      {"a rate, another", 159, true, menos},
      // The reading's interval itself: the image's reductions of the capture's days stay. The
      // places of the slip that read the user's number and moment as the image's user leave
      // the user's fields out of doubt.
      {"the interval's last digit", 212, true,
       menos + ": em duvida CRO do usuario, inicio da leitura, fim da leitura; numero do usuario pela memoria fiscal"},
      {"the interval's end", 206, true, menos},
      {"a zero among the rates", 100, false, mais},
      {"a zero in the interval", 200, false, mais},
      // A place of the slip before the COO reads it otherwise: the first reduction proves the
      // COO and the GNF, and the fields left in doubt cost what they decide (the decimals, the
      // coupons' amounts); none is written numbered by a guess.
      {"the counter after the CRZ", 53, true, menos + ": em duvida contador, versao, casas decimais", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    if (c.perdido) danificado.erase(c.byte, 1);
    else danificado.insert(c.byte, 1, '0');
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    // Every line written is one of the sound run's.
    const std::set<int> escritos = testkit::CoosEscritos(som);
    if (!c.ficam) continue;
    // Every document and reduction stays.
    EXPECT_EQ(saida.find("registros ignorados"), std::string::npos) << saida;
    EXPECT_EQ(escritos, coosSom) << saida;
    EXPECT_EQ(testkit::LinhasDosDocumentos(), som) << saida;
    EXPECT_EQ(Arquivos("QZ").size(), 3u) << saida;
  }
}

}  // namespace
