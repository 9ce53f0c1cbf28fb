// Quadrel end to end on the sample capture in the old layout (no sync marks), its first member
// cut where a record starts: the texts of the records cut off stay in the second member. The
// fiscal memory's later reductions show the first member stops short, so those texts are the
// cut's, and every document read before the cut stays as in the sound run.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDamageOldLayoutCut : public testkit::QuadrelSemMarcasBase {
 protected:
  // The first member cut at `corte`: told there, the documents before primeiroPerdido written and
  // no other, the day files before the cut as in the sound run.
  void ConfereCorteDoUm(size_t corte, int primeiroPerdido, size_t dias,
                        const std::map<std::string, std::set<std::string>>& somPorArquivo) {
    EXPECT_NE(saida.find("captura cortada em QM510_12345678.1, byte " + std::to_string(corte)), std::string::npos)
        << saida;
    const std::set<int> escritos = testkit::CoosEscritos(som);
    for (const int coo : coosSom) EXPECT_EQ(escritos.count(coo), coo < primeiroPerdido ? 1u : 0u) << "COO " << coo;
    const auto linhas = testkit::LinhasPorArquivo();
    for (size_t d = 0; d < dias; ++d) {
      const std::string dia = testkit::kDiasDaAmostra35[d];
      ASSERT_EQ(linhas.count(dia), 1u) << dia << "\n" << saida;
      EXPECT_EQ(linhas.at(dia), somPorArquivo.at(dia)) << dia;
    }
  }
};

TEST_F(QuadrelDamageOldLayoutCut, ACutBetweenRecordsKeepsTheDocumentsBeforeIt) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();

  struct Caso {
    const char* nome;
    size_t corte;
    const char* abre;  // what the first record cut off opens with
    int primeiroPerdido;
    size_t dias;  // the day files before the cut, whole
  };
  const std::vector<Caso> casos = {
      {"the second day's opening time stamp", 2208, ":58", 110, 1},
      {"a coupon of the second day", 2282, "02601", 111, 1},
      {"the third day's opening time stamp", 4203, ":58", 119, 2},
      {"the third day's supply", 4245, "570", 119, 2},
      {"a coupon after the supply", 4277, "02601", 120, 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(um.compare(c.corte, std::string(c.abre).size(), c.abre), 0) << um.substr(c.corte, 8);
    EXPECT_EQ(RodaMembros(um.substr(0, c.corte), dois), 2) << saida;
    EXPECT_EQ(saida.find("nao puderam ser alinhados"), std::string::npos) << saida;
    ConfereCorteDoUm(c.corte, c.primeiroPerdido, c.dias, somPorArquivo);
  }
}

// Cut inside a coupon whose type was read: a payment reversal lost after it would change that
// coupon, which goes with the cut, so the coupon before it stays. Cut inside the type, what the
// record was is unknown and the coupon before goes with it.
TEST_F(QuadrelDamageOldLayoutCut, ACutInsideACouponCostsThatCouponOnly) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();
  struct Caso {
    size_t registro;  // where the coupon cut starts
    size_t dentro;    // its bytes before the cut
    int primeiroPerdido;
    size_t dias;  // the day files before the cut, whole
  };
  const std::vector<Caso> casos = {
      {938, 4, 105, 0},
      {2933, 4, 114, 1},
      {4452, 4, 121, 2},
      {938, 2, 104, 0},
  };
  for (const Caso& c : casos) {
    const size_t corte = c.registro + c.dentro;
    SCOPED_TRACE(corte);
    ASSERT_EQ(um.compare(c.registro, 3, "026"), 0) << um.substr(c.registro, 8);
    EXPECT_EQ(RodaMembros(um.substr(0, corte), dois), 2) << saida;
    const bool tipoLido = c.dentro >= 3;
    EXPECT_EQ(saida.find("podem conter um estorno") == std::string::npos, tipoLido) << saida;
    ConfereCorteDoUm(corte, c.primeiroPerdido, c.dias, somPorArquivo);
  }
}

// The second member cut: the records of the first after the cut that ask for texts go, each for
// its texts alone, the reductions (which take none) stay with their days. A slip of one text
// would leave a single record asking; these leave whole days' worth.
TEST_F(QuadrelDamageOldLayoutCut, ASecondMemberCutKeepsWholeTextsAndTheReductions) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();
  struct Caso {
    size_t corte;
    int primeiroPerdido;  // the first COO whose texts the cut reaches
    size_t dias;          // the day files whole before the cut
  };
  const std::vector<Caso> casos = {
      {889, 111, 1},   // on the end of the second day's supply's texts
      {1522, 120, 2},  // on a text's end in the third day
      {450, 104, 0},   // on a text's end in the first day
      {859, 108, 0},   // inside a coupon's texts, after a record that takes one empty text
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.corte);
    EXPECT_EQ(RodaMembros(um, dois.substr(0, c.corte)), 2) << saida;
    const std::string aviso = "captura cortada em QM510_12345678.2, byte " + std::to_string(c.corte);
    const size_t i = saida.find(aviso);
    EXPECT_NE(i, std::string::npos) << saida;
    EXPECT_EQ(saida.find(aviso, i + 1), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao puderam ser alinhados"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("podem conter um estorno"), std::string::npos) << saida;
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << l;
    std::set<int> esperados;
    for (const int coo : coosSom)
      if (coo < c.primeiroPerdido || coo == 109 || coo == 118 || coo == 127) esperados.insert(coo);
    EXPECT_EQ(testkit::Coos(linhas), esperados);
    const auto porArquivo = testkit::LinhasPorArquivo();
    for (size_t d = 0; d < 3; ++d) {
      const std::string dia = testkit::kDiasDaAmostra35[d];
      ASSERT_EQ(porArquivo.count(dia), 1u) << dia << "\n" << saida;
      if (d < c.dias) EXPECT_EQ(porArquivo.at(dia), somPorArquivo.at(dia)) << dia;
    }
  }
}

// A byte lost inside the last reduction leaves its closing whole at the end, one byte early: the
// damage is told at the reduction's bytes, not as a cut. A cut one byte short leaves the
// closing's '1' where its '3' stands, and inside the closing the two cannot be told apart:
// both stay a cut there. Either way only the reduction goes.
TEST_F(QuadrelDamageOldLayoutCut, AByteLostInsideTheLastReductionIsToldAtItsBytes) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();
  const size_t z = um.rfind("00201");
  ASSERT_EQ(z + 5 + 720 + 9, um.size());
  ASSERT_EQ(um.compare(um.size() - 9, 2, "13"), 0);
  struct Caso {
    const char* nome;
    std::string um;
    bool corte;  // told as a cut at the end
  };
  const auto sem = [&](size_t i) { return std::string(um).erase(i, 1); };
  const std::vector<Caso> casos = {
      {"in its time stamp", sem(z + 6), false},
      {"in its fields", sem(5799), false},
      {"in its last field", sem(z + 5 + 719), false},
      {"in its closing", sem(um.size() - 5), true},
      {"cut one byte short", um.substr(0, um.size() - 1), true},
      {"cut inside its fields", um.substr(0, 5799), true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    const std::string perdido = "reducao Z retirada: um byte perdido em QM510_12345678.1 entre os bytes " +
                                std::to_string(z) + " e " + std::to_string(um.size() - 1);
    EXPECT_EQ(saida.find(perdido) != std::string::npos, !c.corte) << saida;
    EXPECT_EQ(saida.find("captura cortada") != std::string::npos, c.corte) << saida;
    if (c.corte) {
      ConfereCorteDoUm(c.um.size(), 127, 2, somPorArquivo);
      continue;
    }
    const std::set<int> escritos = testkit::CoosEscritos(som);
    for (const int coo : coosSom) EXPECT_EQ(escritos.count(coo), coo < 127 ? 1u : 0u) << "COO " << coo;
    const auto linhas = testkit::LinhasPorArquivo();
    for (size_t d = 0; d < 2; ++d) {
      const std::string dia = testkit::kDiasDaAmostra35[d];
      ASSERT_EQ(linhas.count(dia), 1u) << dia << "\n" << saida;
      EXPECT_EQ(linhas.at(dia), somPorArquivo.at(dia)) << dia;
    }
  }
}

}  // namespace
