// Quadrel end to end on the sample capture in the old layout (no sync marks, no printer data
// per day): damage inside a day's reduction costs that reduction, not the days after it, when
// the next day's reduction confirms the count; a text end added in stream 2 is found where the
// texts leave their form, and reading picks up after it with the texts paired from the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDamageOldLayoutReduction : public testkit::QuadrelSemMarcasBase {};

std::string SemByte(std::string s, size_t i) { return s.erase(i, 1); }
std::string ComByte(std::string s, size_t i, char c) { return s.insert(i, 1, c); }

TEST_F(QuadrelDamageOldLayoutReduction, DamageInsideADaysReductionKeepsTheNextDaysItsCountConfirms) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());

  // Each day opens with its time stamp (type ":58"); the first day's reduction (type 002, sub-
  // code 01, 720 digits, its closing 13 and 7 digits) ends where the second day opens.
  const size_t dia2 = um.find(":58", um.find(":58") + 1);
  ASSERT_NE(dia2, std::string::npos);
  const size_t z1 = dia2 - (5 + 720 + 9);
  ASSERT_EQ(um.substr(z1, 5), "00201");
  const int cooZ1 = 109;  // the first day's reduction: COO 109, CRZ 5
  // The second day's reduction states its COO right after its sub-code and time stamp.
  const size_t z2 = um.find("00201", um.find(":58", dia2 + 3) - (5 + 720 + 9));
  ASSERT_EQ(um.substr(z2 + 15, 6), "000118");

  struct Caso {
    const char* nome;
    std::string um;
    bool retomada;  // the second and third days are written as in the sound run
    bool comImagem = true;  // the fiscal-memory image beside the tape
  };
  const std::vector<Caso> casos = {
      {"a byte lost in the reduction's fields", SemByte(um, z1 + 100), true},
      {"a byte lost in the reduction's closing", SemByte(um, dia2 - 4), true},
      {"a byte added in the reduction's COO", ComByte(um, z1 + 17, '0'), true},
      {"a non-digit in the reduction's sub-records", testkit::BitVirado(um, z1 + 400, 5), true},
      // The count after the pick-up disagrees with the next reduction's stated COO: what was
      // read since the damage is not proved and goes.
      {"the next reduction's stated COO disagrees too",
       testkit::BitVirado(SemByte(um, z1 + 100), z2 - 1 + 20, 0), false, false},
      // The image states that reduction at the count's CRZ and COO: its own COO is the misread
      // field, and the count confirms the pick-up.
      {"the next reduction's stated COO disagrees with the count and the image",
       testkit::BitVirado(SemByte(um, z1 + 100), z2 - 1 + 20, 0), true},
  };
  const std::string imagem = testkit::ReadFile("inst/mfd/QM510_12345678.4");
  ASSERT_FALSE(imagem.empty());
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.comImagem) testkit::WriteFile("inst/mfd/QM510_12345678.4", imagem);
    else std::filesystem::remove("inst/mfd/QM510_12345678.4");
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    EXPECT_EQ(saida.find("nao contem dados"), std::string::npos) << saida;
    const std::set<int> escritos = testkit::CoosEscritos(som);
    EXPECT_EQ(escritos.count(cooZ1), 0u);  // the damaged reduction
    const std::string retomada = "a reducao Z CRZ 0005 entre eles: leitura retomada no documento em "
                                 "QM510_12345678.1, byte " + std::to_string(c.um.find(":58", z1 - 3));
    if (c.retomada) {
      EXPECT_NE(saida.find(retomada), std::string::npos) << saida;
      for (int coo : coosSom) {
        if (coo > cooZ1) {
          EXPECT_EQ(escritos.count(coo), 1u) << coo << "\n" << saida;
        }
      }
    } else {
      EXPECT_EQ(saida.find("leitura retomada"), std::string::npos) << saida;
      for (int coo : escritos) EXPECT_LT(coo, cooZ1) << saida;
    }
  }
}

// A text end added inside the first item's code: the texts after it are one out of step. The
// item after it reads its code's text as its unit, which no unit is: the texts are told as not
// aligned there, in stream 2, and nothing taken from texts out of place is written.
TEST_F(QuadrelDamageOldLayoutReduction, ATextEndAddedInStream2IsFoundWhereTheTextsLeaveTheirForm) {
  ASSERT_EQ(RodaMembros(um, dois), 2) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  const size_t codigo = dois.find("\xFF" "7891000100103\xFF");
  ASSERT_NE(codigo, std::string::npos);
  const size_t ate = dois.find("\xFF" "7891000200200\xFF");

  EXPECT_EQ(RodaMembros(um, ComByte(dois, codigo + 12, '\xFF')), 2) << saida;
  EXPECT_NE(saida.find("textos de QM510_12345678.2 nao puderam ser alinhados"), std::string::npos) << saida;
  EXPECT_NE(saida.find("unidade do item le '7891000200200' no byte " + std::to_string(ate + 2)), std::string::npos)
      << saida;
  // Stream 1 is whole: no cut is told at its end.
  EXPECT_EQ(saida.find("captura cortada em QM510_12345678.1"), std::string::npos) << saida;
  // The coupon that read them goes; reading picks up at the next document with the texts paired
  // from the end, which the day's reduction and the texts' own form confirm: what comes after
  // is written as in the sound run.
  const std::set<int> escritos = testkit::CoosEscritos(som);
  EXPECT_EQ(escritos.count(102), 0u) << saida;
  for (int coo = 103; coo <= 127; ++coo) {
    if (coo != 109) {
      EXPECT_EQ(escritos.count(coo), 1u) << coo << "\n" << saida;
    }
  }
}

}  // namespace
