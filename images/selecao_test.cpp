// Reduction range selection: which reductions E12 and E13 take, and the LimitesMFD range.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "images/campo_intervalo.h"
#include "images/lmf.h"
#include "testing/sample_images.h"

namespace kestro {
namespace {

CampoIntervalo Campo(char tipo, const std::string& inferior, const std::string& superior) {
  std::string c(20, '\0');
  c[0] = tipo;
  c[1] = c[10] = c[19] = '|';
  c.replace(2, inferior.size(), inferior);
  c.replace(11, superior.size(), superior);
  return CampoIntervalo::Texto(c);
}

TEST(ComparaIntervaloTest, PlacesAValueAgainstTheBounds) {
  const struct {
    int64_t valor;
    uint8_t dentroAntes;
    int resultado;
    uint8_t dentroDepois;
  } kCasos[] = {
      {9, 0, 1, 0},   {9, 1, 1, 1},    // before
      {10, 0, 2, 1},  {19, 0, 2, 1},   // inside sets the flag
      {20, 1, 3, 0},  {20, 0, 3, 0},   // the upper bound itself
      {25, 1, 3, 0},                   // first above the bound while inside: still the last
      {25, 0, 4, 0},                   // after
  };
  for (const auto& c : kCasos) {
    uint8_t dentro = c.dentroAntes;
    EXPECT_EQ(ComparaIntervalo(c.valor, 10, 20, dentro), c.resultado) << c.valor;
    EXPECT_EQ(dentro, c.dentroDepois) << c.valor;
  }
}

class SelecaoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::SampleImageForSelection().Save("MF.bin");
    ASSERT_TRUE(leitor.PreparaAtoCotepe("MF.bin"));
  }

  struct Resultado {
    std::vector<int> e12;  // CRZ of each E12 line
    std::set<int> e13;     // CRZ met in E13
    int64_t cooInferior = -1, cooSuperior = -1;
  };

  // One run of E12 to its end, then E13, as the writers make it.
  Resultado Executa(const CampoIntervalo& primeiro, const CampoIntervalo& segundo = {}) {
    leitor.IniciaExecucao();
    Resultado r;
    while (auto linha = leitor.RegistroE12(primeiro, segundo))
      r.e12.push_back(std::stoi(linha->substr(46, 6)));
    while (auto linha = leitor.RegistroE13()) r.e13.insert(std::stoi(linha->substr(46, 6)));
    const CampoIntervalo limites = leitor.LimitesMfd();
    EXPECT_EQ(limites.Tipo(), '2');
    r.cooInferior = limites.Numero(CampoIntervalo::kInferior);
    r.cooSuperior = limites.Numero(CampoIntervalo::kSuperior);
    return r;
  }

  Lmf leitor;
};

// Four reductions across the COO wrap: CRZ 1 to 4 with COO 999000, 999800, 300 and 700.
testkit::FiscalImage ImagemComVolta() {
  testkit::FiscalImage image;
  image.SetHeader("KESTRO", "QM510", "ECF-IF ", "QM051000000000054321 ");
  testkit::ImageUser user;
  user.cnpj = "11.222.333/0001-81";
  image.AddUser(user);
  const int coos[] = {999000, 999800, 300, 700};
  for (int i = 0; i < 4; ++i) {
    testkit::ImageReduction r;
    r.when = testkit::ImageDateTime{10 + i, 3, 2009, 22, 0, 0};
    r.movement = r.when;
    r.crz = i + 1;
    r.cro = 1;
    r.coo = coos[i];
    r.grossSale = 1000;
    image.AddReduction(r);
  }
  return image;
}

class SelecaoComVoltaTest : public SelecaoTest {
 protected:
  void SetUp() override {
    ImagemComVolta().Save("MF.bin");
    ASSERT_TRUE(leitor.PreparaAtoCotepe("MF.bin"));
  }
};

// Movement dates 20/12/2007, 28/12/2007, 05/01/2008, 20/01/2008, 31/01/2008, 03/02/2008;
// COO 990, 999, 1200, 1500, 2000, 2300.
TEST_F(SelecaoTest, AMonthOfDatesSelectsItsReductionsAndTheirCooRange) {
  const Resultado r = Executa(Campo('0', "01012008", "31012008"));
  EXPECT_EQ(r.e12, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(r.e13, (std::set<int>{3, 4, 5}));
  EXPECT_EQ(r.cooInferior, 1000);  // after the last reduction before the range
  EXPECT_EQ(r.cooSuperior, 2000);
}

TEST_F(SelecaoTest, AnUpperBoundBetweenTwoReductionsTakesTheFirstAboveIt) {
  const Resultado r = Executa(Campo('0', "01012008", "25012008"));
  EXPECT_EQ(r.e12, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(r.cooInferior, 1000);
  EXPECT_EQ(r.cooSuperior, 2000);
}

TEST_F(SelecaoTest, AnEmptyRangeSelectsNothingAndDoesNotEmptyTheNextRun) {
  const Resultado vazio = Executa(Campo('0', "06012008", "19012008"));
  EXPECT_TRUE(vazio.e12.empty());
  EXPECT_TRUE(vazio.e13.empty());
  EXPECT_EQ(vazio.cooInferior, 0);
  EXPECT_EQ(vazio.cooSuperior, 0);

  const Resultado depois = Executa(Campo('0', "01012008", "31012008"));
  EXPECT_EQ(depois.e12, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(depois.e13, (std::set<int>{3, 4, 5}));
  EXPECT_EQ(depois.cooInferior, 1000);
  EXPECT_EQ(depois.cooSuperior, 2000);
}

TEST_F(SelecaoTest, CrzCooAllAndTwoFields) {
  const struct {
    const char* nome;
    CampoIntervalo primeiro, segundo;
    std::vector<int> crz;
    int64_t cooInferior, cooSuperior;
  } kCasos[] = {
      {"CRZ 2 to 4", Campo('1', "2", "4"), {}, {2, 3, 4}, 991, 1500},
      {"COO 1000 to 2000", Campo('2', "1000", "2000"), {}, {3, 4, 5}, 1000, 2000},
      {"everything", CampoIntervalo::Texto("3"), {}, {1, 2, 3, 4, 5, 6}, 0, 2300},
      {"January and CRZ 4 to 6", Campo('0', "01012008", "31012008"), Campo('1', "4", "6"),
       {4, 5}, 1201, 2000},
      {"absent first field", {}, Campo('1', "5", "9"), {5, 6}, 1501, 2300},
  };
  for (const auto& c : kCasos) {
    const Resultado r = Executa(c.primeiro, c.segundo);
    EXPECT_EQ(r.e12, c.crz) << c.nome;
    EXPECT_EQ(r.e13, std::set<int>(c.crz.begin(), c.crz.end())) << c.nome;
    EXPECT_EQ(r.cooInferior, c.cooInferior) << c.nome;
    EXPECT_EQ(r.cooSuperior, c.cooSuperior) << c.nome;
  }
}

// COO ranges are read in the cycle nearest the last reduction, and a range whose upper
// bound lies below its lower one runs on past the wrap.
TEST_F(SelecaoComVoltaTest, CooRangesAcrossTheWrap) {
  const struct {
    const char* nome;
    const char* inferior;
    const char* superior;
    std::vector<int> crz;
    int64_t cooInferior, cooSuperior;
  } kCasos[] = {
      {"across the wrap", "00999500", "00000500", {2, 3, 4}, 999001, 700},
      {"after the wrap", "00000100", "00000600", {3, 4}, 999801, 700},
      {"ending just before the wrap", "00999100", "00999900", {2, 3}, 999001, 300},
      {"after the last reduction", "00000701", "00000900", {}, 701, 999999},
  };
  for (const auto& c : kCasos) {
    const Resultado r = Executa(Campo('2', c.inferior, c.superior));
    EXPECT_EQ(r.e12, c.crz) << c.nome;
    EXPECT_EQ(r.e13, std::set<int>(c.crz.begin(), c.crz.end())) << c.nome;
    EXPECT_EQ(r.cooInferior, c.cooInferior) << c.nome;
    EXPECT_EQ(r.cooSuperior, c.cooSuperior) << c.nome;
  }
}

// A range wholly after the last reduction, or wholly before the first, selects nothing;
// its limits are never inverted.
TEST_F(SelecaoTest, RangesOutsideTheReductionsGiveNoInvertedLimits) {
  const Resultado depois = Executa(Campo('2', "2301", "2500"));
  EXPECT_TRUE(depois.e12.empty());
  EXPECT_EQ(depois.cooInferior, 2301);  // the documents after the last reduction
  EXPECT_EQ(depois.cooSuperior, 999999);
  const Resultado antes = Executa(Campo('2', "1", "500"));
  EXPECT_TRUE(antes.e12.empty());
  EXPECT_EQ(antes.cooInferior, 0);
  EXPECT_EQ(antes.cooSuperior, 0);
}

}  // namespace
}  // namespace kestro
