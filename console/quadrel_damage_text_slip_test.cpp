// Quadrel end to end, a text end lost or made in stream 2 beside an empty text (sample shape).
// The texts read one off while every record still ends at its mark: the empty text takes up
// the byte. The first text of set form read as another field's (an item's unit holding a bar
// code or a description) shows it: that document is withdrawn, the marks ahead put the texts
// after it back in place, and every other document is written as the printer recorded it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelTextosDeslizados : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelTextosDeslizados, ATextEndLostOrMadeBesideAnEmptyTextCostsTheDocumentThatReadItOutOfPlace) {
  const auto [um, dois] = Amostra("QM510_12345678", 1, 3);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(som);
  // Supply 101, coupons 102 to 104, withdrawal 105, report 106, reduction 107.
  ASSERT_EQ(coosSom.count(103), 1u);
  // Where each coupon's texts start in stream 2, from its mark: the consumer's three empty texts.
  std::vector<size_t> cupons;
  for (size_t i = um.find("\x16\x16\x16", 7); i != std::string::npos; i = um.find("\x16\x16\x16", i + 7))
    if (um.compare(i + 7, 3, "026") == 0)
      cupons.push_back(static_cast<unsigned char>(um[i + 3]) | static_cast<unsigned char>(um[i + 4]) << 8);
  ASSERT_EQ(cupons.size(), 3u);
  const size_t segundo = cupons[1];
  ASSERT_EQ(dois.substr(segundo - 2, 5), std::string(5, '\xff')) << "the first coupon's last text and the second's first three empty";
  const auto sem = [&dois](size_t i) { return dois.substr(0, i) + dois.substr(i + 1); };
  const auto com = [&dois](size_t i) { return dois.substr(0, i) + '\xff' + dois.substr(i); };
  struct Caso {
    const char* nome;
    std::string dois;
  };
  const Caso casos[] = {
      {"a text end made among the coupon's empty consumer texts", com(segundo + 1)},
      {"a text end made before the coupon's first text", com(segundo)},
      {"a text end made before the coupon before's empty last text", com(segundo - 1)},
      {"the text end of the coupon's empty first text lost", sem(segundo)},
      {"the text end of the coupon's empty third text lost", sem(segundo + 2)},
      {"the text end of the coupon before's empty last text lost", sem(segundo - 1)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(um, c.dois), 2) << saida;
    EXPECT_NE(saida.find("registro 026 retirado: unidade do item '"), std::string::npos) << saida;
    EXPECT_NE(saida.find("os textos seguintes foram realinhados pelas marcas"), std::string::npos) << saida;
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    // The coupon that read the texts out of place goes; every other document is written.
    std::set<int> esperados = coosSom;
    esperados.erase(103);
    EXPECT_EQ(testkit::Coos(linhas), esperados);
  }
}

// Where each coupon's texts start in stream 2, as its mark states.
std::vector<size_t> TextosDosCupons(const std::string& um) {
  const auto marcas = testkit::MarcasPorTipo(um);
  std::vector<size_t> cupons;
  for (size_t i : marcas.at("026"))
    cupons.push_back(static_cast<unsigned char>(um[i + 3]) | static_cast<unsigned char>(um[i + 4]) << 8);
  return cupons;
}

// Several text ends lost together at a coupon's first (empty) texts: every mark still lands on
// a text start, each coupon's first texts being empty, but the coupon reads an item's bar code
// as its consumer's number. Only bytes lost or made change a number's length: that coupon goes,
// the marks ahead put the texts after it back in place, and the coupons after it stay.
TEST_F(QuadrelTextosDeslizados, TextEndsLostAtACouponsFirstTextsCostThatCouponOnly) {
  const auto [um, dois] = Amostra("QM510_12345678", 2, 3);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(som);
  const std::vector<size_t> cupons = TextosDosCupons(um);
  ASSERT_EQ(cupons.size(), 6u);
  struct Caso {
    size_t cupom;  // the coupon whose first texts lose their ends, from 0 (COO 102)
    size_t antes;  // bytes lost from this many before its texts
    size_t perdidos;
  };
  for (const Caso& k : {Caso{1, 2, 3}, Caso{1, 0, 3}, Caso{4, 2, 3}}) {
    SCOPED_TRACE("coupon " + std::to_string(k.cupom) + ", " + std::to_string(k.perdidos) + " lost from " +
                 std::to_string(k.antes) + " before");
    const size_t byte = cupons[k.cupom] - k.antes;
    ASSERT_EQ(dois.substr(byte, k.perdidos), std::string(k.perdidos, '\xff'));
    std::string danificado = dois;
    danificado.erase(byte, k.perdidos);
    EXPECT_EQ(RodaMembros(um, danificado), 2) << saida;
    EXPECT_NE(saida.find("registro 026 retirado: CPF/CNPJ do consumidor '"), std::string::npos) << saida;
    EXPECT_NE(saida.find("os textos seguintes foram realinhados pelas marcas"), std::string::npos) << saida;
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    std::set<int> esperados = coosSom;
    esperados.erase(102 + static_cast<int>(k.cupom) + (k.cupom >= 3 ? 4 : 0));  // the second day opens on its supply
    EXPECT_EQ(testkit::Coos(linhas), esperados);
  }
}

// Many bytes lost or read twice in a coupon's texts (the sample over three days): the marks
// ahead show the one shift, however far; the coupon goes and the texts after it are read in
// step. Lost bytes that may reach past its mark take the next texts along, and no more.
TEST_F(QuadrelTextosDeslizados, ManyBytesLostOrReadTwiceInACouponsTextsCostThatCoupon) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(som);
  const std::vector<size_t> cupons = TextosDosCupons(um);
  ASSERT_EQ(cupons.size(), 15u);
  // COO 102 to 106 the first day, 111 to 115 the second.
  const auto perde = [&dois](size_t byte, size_t n) { return dois.substr(0, byte) + dois.substr(byte + n); };
  const auto repete = [&dois](size_t byte, size_t n) { return dois.substr(0, byte + n) + dois.substr(byte); };
  struct Caso {
    const char* nome;
    std::string dois;
    std::set<int> perdidos;
  };
  const Caso casos[] = {
      {"11 bytes lost in coupon 104's texts", perde(cupons[2] + 109, 11), {104}},
      {"9 bytes lost in coupon 105's texts", perde(cupons[3] + 40, 9), {105}},
      {"coupon 104's texts read twice: 105 reads the copy", repete(cupons[2], cupons[3] - cupons[2]), {105}},
      {"coupon 114's texts read twice", repete(cupons[8], cupons[9] - cupons[8]), {115}},
      {"30 bytes lost that may reach past coupon 104's mark", perde(cupons[2] + 113, 30), {104, 105}},
      {"100 bytes lost in coupon 114's texts", perde(cupons[8] + 13, 100), {114, 115}},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(RodaMembros(um, k.dois), 2) << saida;
    EXPECT_NE(saida.find("em QM510_12345678.2 entre os bytes"), std::string::npos) << saida;
    EXPECT_NE(saida.find("os textos seguintes foram realinhados pelas marcas"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("captura cortada"), std::string::npos) << saida;
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    std::set<int> esperados = coosSom;
    for (const int coo : k.perdidos) esperados.erase(coo);
    EXPECT_EQ(testkit::Coos(linhas), esperados) << saida;
  }
}

}  // namespace
