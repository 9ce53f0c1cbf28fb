// Quadrel end to end on the sample capture in the old layout (no sync marks): a digit of the
// header's COO, GNF or user number turned into another digit is read as a digit, and only what
// restates the field tells it. The first two reductions state the COO and the GNF, the image
// holds the users: the field is put right, told naming its byte, and every document stands as
// in the sound run. Where the first reduction's own COO is the damaged one, the header is not
// touched.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDamageOldLayoutHeaderDigits : public testkit::QuadrelSemMarcasBase {};

const std::string kM1 = "QM510_12345678.1, byte ";

TEST_F(QuadrelDamageOldLayoutHeaderDigits, ACounterOrUserDigitIsPutRightByWhatRestatesIt) {
  ASSERT_EQ(RodaMembros(um, dois), 2) << saida;  // the old layout's own warning
  const auto som = testkit::LinhasEmOrdem();
  const std::set<std::string> linhasSom = testkit::LinhasDosDocumentos();
  ASSERT_EQ(testkit::Coos(linhasSom).size(), 27u);
  // The header's digits: model (5), flags (7), ECF number (3), the COO at 15, the GNF at 21 ...
  // the user's number at 178, then the moment of its registration.
  ASSERT_EQ(um.substr(15, 12), "000100000010");
  ASSERT_EQ(um.substr(178, 2), "01");

  struct Caso {
    const char* nome;
    size_t byte;
    int bit;
    std::string aviso;
  };
  const std::vector<Caso> casos = {
      {"the COO's high digit", 16, 0, "COO 010100 do cabecalho corrigido para 000100 pelas duas primeiras reducoes Z em " + kM1 + "15"},
      {"the COO's last digit", 20, 0, "COO 000101 do cabecalho corrigido para 000100 pelas duas primeiras reducoes Z em " + kM1 + "15"},
      {"the COO's hundreds", 18, 0, "COO 000000 do cabecalho corrigido para 000100 pelas duas primeiras reducoes Z em " + kM1 + "15"},
      {"the GNF's first digit", 21, 0, "GNF 100010 do cabecalho corrigido para 000010 pelas duas primeiras reducoes Z em " + kM1 + "21"},
      {"the GNF's tens", 25, 0, "GNF 000000 do cabecalho corrigido para 000010 pelas duas primeiras reducoes Z em " + kM1 + "21"},
      {"the user number's first digit", 178, 0,
       "numero do usuario '11' em " + kM1 + "178, onde a memoria fiscal traz 01, o usuario cadastrado no momento"},
      {"the user number's last digit", 179, 1,
       "numero do usuario '03' em " + kM1 + "179, onde a memoria fiscal traz 01, o usuario cadastrado no momento"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(testkit::BitVirado(um, c.byte, c.bit), dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: " + c.aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("retirad"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("onde a contagem chegou"), std::string::npos) << saida;
    EXPECT_EQ(testkit::LinhasEmOrdem(), som);
  }

  // The first reduction's own COO one digit off, the header right: read on as if the header's
  // digit were damaged, the second reduction does not agree, and the header's count stands. No
  // document is written under a number the printer did not give it.
  // The first reduction: its type, 12 digits, then its COO (the first 000109 past the header).
  const size_t z1 = um.find("000109", 213) - 15;
  ASSERT_EQ(um.substr(z1, 3), "002");
  for (const size_t byte : {z1 + 15, z1 + 19}) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(RodaMembros(testkit::BitVirado(um, byte, 0), dois), 2) << saida;
    EXPECT_EQ(saida.find("do cabecalho corrigido"), std::string::npos) << saida;
    // Every line written is one of the sound run's, the last day's documents among them.
    const std::set<int> escritos = testkit::CoosEscritos(linhasSom);
    for (int coo = 119; coo <= 127; ++coo) EXPECT_EQ(escritos.count(coo), 1u) << coo << "\n" << saida;
  }
}

// A '2' whose bit 3 turned reads ':', a time stamp's byte: with a record's type where the
// header's digits end it is one damaged digit still, and costs only its field.
TEST_F(QuadrelDamageOldLayoutHeaderDigits, AColonInPlaceOfADigitCostsItsFieldOnly) {
  ASSERT_EQ(RodaMembros(um, dois), 2) << saida;
  const auto som = testkit::LinhasEmOrdem();
  struct Caso {
    const char* nome;
    size_t byte;
    std::string aviso;
  };
  const std::vector<Caso> casos = {
      {"the decimals' second digit", 64, "casas decimais pela memoria fiscal"},
      {"the software date's year", 168, "em duvida data do software basico"},
      {"the user's registration year", 184, "data do usuario pela memoria fiscal"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(um[c.byte], '2');
    EXPECT_EQ(RodaMembros(testkit::BitVirado(um, c.byte, 3), dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: dado nao numerico em " + kM1 + std::to_string(c.byte) + " (cabecalho): " + c.aviso),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("registros ignorados"), std::string::npos) << saida;
    EXPECT_EQ(testkit::LinhasEmOrdem(), som);
  }
}

}  // namespace
