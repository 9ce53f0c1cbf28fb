// Quadrel end to end on the sample capture in the old layout (no sync marks), one bit of the
// header's texts turned in the second member: a character of the GT table damaged in its place,
// or the end byte of the serial or of the CNPJ damaged so that it runs into the next text. The
// texts after them show where the header's texts end: the damaged byte is told, a damaged field
// blanked, and every document is written.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDamageOldLayoutHeaderTexts : public testkit::QuadrelSemMarcasBase {};

TEST_F(QuadrelDamageOldLayoutHeaderTexts, ADamagedByteOfTheHeadersTextsCostsNoDocument) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  // The GT table's first letter, the end of the serial, before the CNPJ, and the CNPJ's end.
  ASSERT_EQ(dois.substr(85, 11), "ABCDEFGHIJ\xff");
  ASSERT_EQ(dois.substr(197, 46), "QM051000000012345678\xff" "12345678000199\xff" "123456789\xff");

  struct Caso {
    const char* nome;
    size_t byte;
    int bit;
    std::string aviso;
  };
  const std::vector<Caso> casos = {
      {"a letter of the GT table", 85, 0,
       "tabela GT do cabecalho danificada ('@BCDEFGHIJ') em QM510_12345678.2, byte 85: campo apagado"},
      // Named at the turned end itself.
      {"the serial's end", 217, 0, "fim de texto perdido nos textos do cabecalho em QM510_12345678.2, byte 217"},
      // Read as a control byte, the CNPJ runs into the state registration.
      {"the CNPJ's end", 232, 7, "fim de texto perdido nos textos do cabecalho em QM510_12345678.2, byte 232"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(um, testkit::BitVirado(dois, c.byte, c.bit)), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: " + c.aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao puderam ser alinhados"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("registros ignorados"), std::string::npos) << saida;
    // Every line written is one of the sound run's, and every document is written.
    EXPECT_EQ(testkit::CoosEscritos(som), coosSom);
    EXPECT_EQ(Arquivos("QZ").size(), 3u) << saida;
  }
}

}  // namespace
