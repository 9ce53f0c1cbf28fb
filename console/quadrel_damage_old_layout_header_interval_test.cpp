// Quadrel end to end on the sample capture in the old layout (no sync marks): one digit of the
// reading's interval (its start or its end) turned into a byte of no digit, with the first
// record where the header's digits end. The header was read in step: the interval is in doubt,
// as after a slip, and every document of the capture is written as in the sound run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDamageOldLayoutHeaderInterval : public testkit::QuadrelSemMarcasBase {};

TEST_F(QuadrelDamageOldLayoutHeaderInterval, ADigitOfNoFormInTheIntervalCostsNoDocument) {
  ASSERT_EQ(RodaMembros(um, dois), 2) << saida;  // the old layout's own warning
  const auto som = testkit::LinhasEmOrdem();
  ASSERT_EQ(testkit::Coos(testkit::LinhasDosDocumentos()).size(), 27u);
  // The interval by COO, from 101 on: start at 197, end at 205; the first record at 213.
  ASSERT_EQ(um.substr(197, 16), "0000010100999999");
  ASSERT_EQ(um.substr(213, 3), ":58");

  struct Caso {
    const char* nome;
    size_t byte;
    int bit;
    const char* campo;
  };
  const std::vector<Caso> casos = {
      {"the start's last digit", 204, 4, "inicio da leitura"},
      {"the end's last digit", 212, 4, "fim da leitura"},
      {"the end's first nine", 207, 6, "fim da leitura"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(testkit::BitVirado(um, c.byte, c.bit), dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: dado nao numerico em QM510_12345678.1, byte " + std::to_string(c.byte) +
                         " (cabecalho): em duvida " + c.campo),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("registros ignorados"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("retirad"), std::string::npos) << saida;
    EXPECT_EQ(testkit::LinhasEmOrdem(), som);
  }
}

}  // namespace
