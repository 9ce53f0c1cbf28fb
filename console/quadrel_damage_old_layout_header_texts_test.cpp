// Quadrel end to end on the sample capture in the old layout (no sync marks), one bit of the
// header's texts turned in the second member: a character of the GT table damaged in its place,
// or a text end from the MFD's serial on damaged so that its text runs into the next. The texts
// after them show where the header's texts end: the damaged byte is told, a damaged field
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
  ASSERT_EQ(dois.substr(196, 59), "\xff" "QM051000000012345678\xff" "12345678000199\xff" "123456789\xff\xff\xff" "SP\xff" "KESTRO\xff");

  struct Caso {
    const char* nome;
    size_t byte;
    std::vector<int> bits;
    std::string aviso;
  };
  const std::string perdido = "fim de texto perdido nos textos do cabecalho em QM510_12345678.2, byte ";
  const std::vector<int> todos = {0, 1, 2, 3, 4, 5, 6, 7};
  const std::vector<Caso> casos = {
      {"a letter of the GT table", 85, {0},
       "tabela GT do cabecalho danificada ('@BCDEFGHIJ') em QM510_12345678.2, byte 85: campo apagado"},
      // Named at the turned end itself.
      {"the serial's end", 217, {0}, perdido + "217"},
      // Read as a control byte, the CNPJ runs into the state registration.
      {"the CNPJ's end", 232, {7}, perdido + "232"},
      // The MFD's serial into the serial, the texts after the CNPJ into the next.
      {"the MFD serial's end", 196, todos, perdido + "196"},
      {"the state registration's end", 242, todos, perdido + "242"},
      {"the empty municipal registration's end", 243, todos, perdido + "243"},
      {"the empty message's end", 244, todos, perdido + "244"},
      {"the state code's end", 247, todos, perdido + "247"},
  };
  for (const Caso& c : casos)
    for (const int bit : c.bits) {
    SCOPED_TRACE(std::string(c.nome) + ", bit " + std::to_string(bit));
    EXPECT_EQ(RodaMembros(um, testkit::BitVirado(dois, c.byte, bit)), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: " + c.aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao puderam ser alinhados"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("registros ignorados"), std::string::npos) << saida;
    // Every line written is one of the sound run's, and every document is written.
    EXPECT_EQ(testkit::CoosEscritos(som), coosSom);
    EXPECT_EQ(Arquivos("QZ").size(), 3u) << saida;
  }
}

}  // namespace
namespace {

// Text ends lost among the header's payment names (empty texts), with the MFD serial's first
// letter: the texts after them read some places early, the serial found where a name stands.
// A name stands only where both sides of the loss read it alike; none is written with another
// field's text (the serials read as names), every line written is one of the sound run's. The
// header ends as many texts early: the documents after it read their own texts.
TEST_F(QuadrelDamageOldLayoutHeaderTexts, TextEndsLostAmongTheNamesWriteNoNameWithAnotherFieldsText) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();
  ASSERT_EQ(dois.substr(172, 7), "\xff\xff\xff\xff\xff" "MF");
  struct Caso {
    size_t byte, n;
    const char* aviso;
  };
  const std::vector<Caso> casos = {
      {175, 3, "fim de texto perdido nos textos do cabecalho em QM510_12345678.2, byte 175: "},
      {174, 4, "fim de texto perdido nos textos do cabecalho em QM510_12345678.2, byte 174: "},
      {173, 5, "fim de texto perdido nos textos do cabecalho em QM510_12345678.2, byte 173: "},
      {172, 6, "fim de texto perdido nos textos do cabecalho em QM510_12345678.2, byte 172: "},
      // Six ends lost right after the currency: the serial six places early.
      {98, 6, "fim de texto perdido nos textos do cabecalho em QM510_12345678.2, byte "},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(std::to_string(k.byte) + "+" + std::to_string(k.n));
    std::string d = dois;
    d.erase(k.byte, k.n);
    ASSERT_EQ(RodaMembros(um, d), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: " + std::string(k.aviso)), std::string::npos) << saida;
    for (const auto& [arquivo, linhas] : testkit::LinhasPorArquivo()) {
      const auto som = somPorArquivo.find(arquivo);
      ASSERT_NE(som, somPorArquivo.end()) << arquivo;
      for (const std::string& l : linhas) EXPECT_EQ(som->second.count(l), 1u) << arquivo << ": " << l;
    }
    // The header's end shown by the serial found, the documents read their own texts: all stay.
    EXPECT_EQ(testkit::CoosEscritos(som), coosSom) << saida;
    EXPECT_EQ(Arquivos("QZ").size(), 3u) << saida;
  }
}

}  // namespace
