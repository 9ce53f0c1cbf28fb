// Quadrel end to end: one bad byte in the fiscal-memory image's own fields (its model, the
// letter after its fabrication number, its fabrication number, the current user's CNPJ, the
// detail-tape device, the GT's encoding, the currency symbol, the dates of its tables). What
// the tape states (the header's model code, the texts' serial) and the capture's name put the
// value right; a CNPJ whose two values both fail their check digits is written by neither; a field nothing states and that is no value of its kind costs its line,
// and so does a device, encoding or symbol whose two values are both of their form, as nothing
// tells which of them is the damaged one. Either way the run warns naming the image's byte, and no
// output carries the misread. Where the tape's text is the damaged one (a character out of its
// sequence where the image's is in it), the image's value stands and the warning names the tape's
// byte.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelCamposDaImagem : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelCamposDaImagem, ABadByteInTheImagesFieldsIsPutRightFromTheTapeOrCostsItsLineWithAWarning) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  const std::string quatro = testkit::ReadFile("inst/mfd/QM510_12345678.4");
  ASSERT_EQ(quatro.size(), 0x100000u);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  ASSERT_EQ(saida.find("ATENCAO"), std::string::npos) << saida;
  const auto sadias = testkit::LinhasEmOrdem();
  ASSERT_EQ(sadias.size(), 4u);  // the joined file and three day files

  struct Caso {
    const char* nome;
    size_t byte;
    unsigned char valor;  // the byte as misread
    const char* retirado;  // the record type whose line goes; empty: every line as the sound run's
    bool semCnpj = false;  // the user's CNPJ left blank in the lines that carry it
  };
  const Caso casos[] = {
      {"the model's first letter (PM510: the day files' names follow it)", 20, 'P', ""},
      {"a character no model holds in the model's blanks", 36, '!', ""},
      {"a character no added memory is named by after the fabrication number", 164, '!', ""},
      {"the fabrication number's first letter, of no serial of the model", 144, 'P', ""},
      {"a digit of the current user's CNPJ", 4111, '4', "", true},
      {"the device's serial's first letter", 2048, 'L', "E08"},
      {"a letter of the GT's encoding", 1024, '@', "E05"},
      {"the currency symbol's letter", 772, 'S', "E06"},
      {"the software version's day, 00", 518, 0x00, "E07"},
      {"the currency symbol's day, 00", 774, 0x00, "E06"},
      {"the device's user, a user the image has not", 2068, 0x00, "E08"},
      {"a blank after the model's name read as a digit", 25, '0', ""},
      {"a blank far after the model's name read as a digit", 37, '0', ""},
      {"the model's last digit read as a blank", 24, ' ', ""},
      {"a digit of the current user's CNPJ read as no digit", 4113, '&', ""},
      {"the current user's CNPJ's last digit read as no digit", 4122, ')', ""},
      {"a digit of the software version read as no digit", 513, '!', ""},
      {"a blank after the device's serial read as a digit: nothing tells which is damaged", 2067, '0', "E08"},
      {"a blank after the device's serial read as a sign no serial holds", 2067, '!', ""},
      {"a rate's hundredths in a reduction between two that agree", 10445, 0x02, ""},
      {"a free rate slot of the last reduction, the tape's table free too", 11492, 0xEE, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificada = quatro;
    ASSERT_NE(static_cast<unsigned char>(danificada[c.byte]), c.valor);
    danificada[c.byte] = static_cast<char>(c.valor);
    testkit::WriteFile("inst/mfd/QM510_12345678.4", danificada);
    EXPECT_EQ(RodaMembros(um, dois), 2) << saida;
    EXPECT_NE(saida.find("em QM510_12345678.4, byte " + std::to_string(c.byte)), std::string::npos) << saida;
    auto esperadas = sadias;
    const std::string retirado = c.retirado;
    size_t retiradas = 0;
    for (auto& [nome, linhas] : esperadas) {
      std::vector<std::string> restantes;
      for (std::string l : linhas) {
        // The CNPJ's place: E01's at 98, E02's, E05's, E06's and E08's at 44.
        const std::string tipo = l.substr(0, 3);
        const size_t campo = tipo == "E01" ? 98 : tipo == "E02" || tipo == "E05" || tipo == "E06" || tipo == "E08" ? 44 : 0;
        if (c.semCnpj && campo != 0 && l.compare(campo, 14, "12345678000199") == 0) l.replace(campo, 14, 14, ' ');
        if (retirado.empty() || l.compare(0, 3, retirado) != 0) restantes.push_back(l);
      }
      retiradas += linhas.size() - restantes.size();
      linhas = restantes;
    }
    EXPECT_EQ(retiradas > 0, !retirado.empty());
    EXPECT_EQ(testkit::LinhasEmOrdem(), esperadas);
  }
  testkit::WriteFile("inst/mfd/QM510_12345678.4", quatro);
}

class QuadrelCamposDaImagemCompleta : public testkit::QuadrelConjuntoCompletoBase {};

TEST_F(QuadrelCamposDaImagemCompleta, AModelOrAReductionsRateTheTapeContradictsIsPutRightOnTheFullSet) {
  const auto sadias = testkit::LinhasEmOrdem();
  const struct {
    const char* nome;
    size_t byte;
    int bit;
  } casos[] = {
      {"a blank after the model's name read as a digit", 32, 4},
      {"a rate slot's entry in a reduction between two that agree", 10966, 7},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testkit::WriteFile("inst/mfd/QM510_12345678.4", testkit::BitVirado(this->c.quatro, c.byte, c.bit));
    EXPECT_EQ(RodaMembros(this->c.um, this->c.dois), 2) << saida;
    EXPECT_NE(saida.find("em QM510_12345678.4, byte " + std::to_string(c.byte)), std::string::npos) << saida;
    EXPECT_EQ(testkit::LinhasEmOrdem(), sadias);
  }
}

TEST_F(QuadrelCamposDaImagem, ATapeTextOutOfItsSequenceLeavesTheImagesValueAndNamesTheTapesByte) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto sadias = testkit::LinhasEmOrdem();

  struct Caso {
    const char* nome;
    const char* texto;  // the header's text, as the sound tape holds it
    size_t posicao;     // the character misread, in it
    char valor;
  };
  const Caso casos[] = {
      {"a letter among the device serial's digits", "MFD0000000000000001", 10, 'p'},
      {"a control character in the GT's encoding", "ABCDEFGHIJ", 4, '\x05'},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const size_t byte = dois.find(std::string(c.texto) + '\xFF') + c.posicao;
    ASSERT_LT(byte, 400u);
    std::string danificado = dois;
    danificado[byte] = c.valor;
    EXPECT_EQ(RodaMembros(um, danificado), 2) << saida;
    EXPECT_NE(saida.find("em QM510_12345678.2, byte " + std::to_string(byte) + ", onde a memoria fiscal traz " +
                         c.texto + ": mantido o da memoria fiscal"),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("em QM510_12345678.4"), std::string::npos) << saida;
    EXPECT_EQ(testkit::LinhasEmOrdem(), sadias);
  }
}

}  // namespace
