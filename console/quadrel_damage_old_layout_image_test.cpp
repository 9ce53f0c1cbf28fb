// Quadrel end to end on the sample capture in the old layout (no sync marks) with its
// fiscal-memory image: a reduction field the image restates (movement day, moment, COO, CRZ)
// read otherwise is put right, told with its byte, and the documents and day files stand as in
// the sound run; a withdrawal whose amount the image's non-fiscal total for its day
// contradicts goes alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDamageOldLayoutImage : public testkit::QuadrelSemMarcasBase {
 protected:
  void SetUp() override {
    QuadrelSemMarcasBase::SetUp();
    ASSERT_TRUE(std::filesystem::exists("inst/mfd/QM510_12345678.4"));
    ASSERT_EQ(RodaMembros(um, dois), 2) << saida;  // the old layout's own warning
    som = testkit::LinhasDosDocumentos();
    dias = testkit::LinhasPorArquivo();
    ASSERT_EQ(testkit::Coos(som).size(), 27u);
    // The first day's reduction: type 002 and sub-code 01, its moment (10), COO (6), movement
    // day (10) and CRZ (4); COO 109, CRZ 5, made on 10/12/2010.
    z1 = um.find("002010345319200000109");
    ASSERT_NE(z1, std::string::npos);
    ASSERT_EQ(um.substr(z1 + 31, 4), "0005");
  }

  std::set<std::string> som;
  std::map<std::string, std::set<std::string>> dias;
  size_t z1 = 0;
};

TEST_F(QuadrelDamageOldLayoutImage, AReductionFieldTheImageRestatesIsPutRightAndTheDaysStand) {
  struct Caso {
    const char* nome;
    size_t campo;  // from the reduction's type
    int bit;
    const char* aviso;
  };
  const std::vector<Caso> casos = {
      {"the movement day read years before", 22, 0, "com data do movimento lida como 09/10/2007"},
      {"the moment read months after", 7, 0, "com data lida como 05/04/2011 11:46:40"},
      {"a COO digit", 16, 0, "reducao Z com COO 010109"},
      {"a CRZ digit", 32, 0, "reducao Z com CRZ 0105"},
      {"the CRZ's last digit", 34, 0, "reducao Z com CRZ 0004"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const size_t byte = z1 + c.campo;
    EXPECT_EQ(RodaMembros(testkit::BitVirado(um, byte, c.bit), dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    EXPECT_NE(saida.find("QM510_12345678.1, byte " + std::to_string(byte)), std::string::npos) << saida;
    EXPECT_NE(saida.find("memoria fiscal"), std::string::npos) << saida;
    EXPECT_EQ(testkit::LinhasDosDocumentos(), som);
    EXPECT_EQ(testkit::LinhasPorArquivo(), dias);
  }
}

TEST_F(QuadrelDamageOldLayoutImage, AWithdrawalTheImagesNonFiscalTotalContradictsGoesAlone) {
  // The first day's withdrawal, COO 107, of 50,00: its amount's 12 digits before its time stamp.
  const size_t valor = um.rfind("000000005000", z1);
  ASSERT_NE(valor, std::string::npos);
  const size_t byte = valor + 6;  // 50,00 read as 1.050,00
  EXPECT_EQ(RodaMembros(testkit::BitVirado(um, byte, 0), dois), 2) << saida;
  EXPECT_NE(saida.find("valor da sangria COO 000107 lido como 1.050,00"), std::string::npos) << saida;
  EXPECT_NE(saida.find("QM510_12345678.1, byte " + std::to_string(byte)), std::string::npos) << saida;
  testkit::SoOPerdido(testkit::Coos(som), som, dias, 107, testkit::DiaDaAmostra35(107));
}

}  // namespace
