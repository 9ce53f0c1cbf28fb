// Quadrel end to end on the sample shape: a digit of the stamp of a day's last document (its
// report) misread. The record whose stamp is out of order with both its neighbours goes alone,
// told at its stamp: no date of no sound run is written, and no other document is lost.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelCarimboDoUltimo : public testkit::QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
    std::tie(um, dois) = Amostra("QM510_12345678", 3, 5);
    ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
    todas = testkit::LinhasDosDocumentos();
    coosSom = testkit::Coos(todas);
    const auto marcas = testkit::MarcasPorTipo(um);
    ASSERT_EQ(marcas.at("045").size(), 3u);
    ASSERT_EQ(marcas.at("041").size(), 3u);
    // Each day's report: mark, type, opening sub-code, stamp; its withdrawal: mark, type, stamp.
    for (int dia = 0; dia < 3; ++dia) {
      relatorio[dia] = marcas.at("045")[dia] + 12;
      sangria[dia] = marcas.at("041")[dia] + 10;
    }
  }

  // Runs the damaged first stream: a warning, every line one of the sound run, and the COOs
  // written those of the sound run but `perdidos`.
  void SoPerdidos(const std::string& danificado, const std::set<int>& perdidos) {
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    const std::set<int> escritos = testkit::CoosEscritos(todas);
    for (int coo : coosSom) EXPECT_EQ(escritos.count(coo), perdidos.count(coo) ? 0u : 1u) << "COO " << coo;
  }

  std::string Aviso(int coo, const std::string& motivo, size_t byte) const {
    char texto[160];
    std::snprintf(texto, sizeof texto, "documento COO %06d retirado: %s em QM510_12345678.1, byte %zu", coo,
                  motivo.c_str(), byte);
    return texto;
  }

  std::string um, dois;
  std::set<std::string> todas;
  std::set<int> coosSom;
  size_t relatorio[3] = {}, sangria[3] = {};
};

// The report's stamp a day and hours back: before the withdrawal it follows and the coupons
// before that, while the withdrawal sits in order between them and the reduction after the
// report. The report goes, told at its stamp; the withdrawal is written as recorded.
TEST_F(QuadrelCarimboDoUltimo, AStampBackPastBothNeighboursCostsItsRecordOnly) {
  for (int dia = 0; dia < 3; ++dia) {
    SCOPED_TRACE(dia);
    const int coo = 108 + 9 * dia;
    SoPerdidos(testkit::BitVirado(um, relatorio[dia] + 4, 0), {coo});
    EXPECT_NE(saida.find(Aviso(coo, "data fora dos dias dos registros que o cercam", relatorio[dia])),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("gravado com ela"), std::string::npos) << saida;
  }
}

// The report's stamp hours back: before the withdrawal it follows, after the coupons before
// that. The withdrawal opened after the report, and both follow the coupons: either stamp may be
// the misread one, so both go, each told at its stamp, and no date of no sound run is written.
TEST_F(QuadrelCarimboDoUltimo, AStampBackPastTheRecordBeforeAloneCostsBothOfThem) {
  const struct {
    int dia;
    size_t digito;
    int bit;
  } casos[] = {{0, 5, 0}, {0, 6, 2}, {2, 6, 1}, {2, 6, 2}};
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << "day " << c.dia << ", digit " << c.digito << ", bit " << c.bit);
    const int coo = 108 + 9 * c.dia;
    SoPerdidos(testkit::BitVirado(um, relatorio[c.dia] + c.digito, c.bit), {coo - 1, coo});
    EXPECT_NE(saida.find(Aviso(coo, "data antes do fechamento do registro anterior, retirado com ele",
                               relatorio[c.dia])),
              std::string::npos)
        << saida;
    EXPECT_NE(saida.find(Aviso(coo - 1, "data depois da do registro seguinte", sangria[c.dia])), std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("gravado com ela"), std::string::npos) << saida;
  }
}

// A digit lost in a coupon's stamp: the coupon reads on past its mark and goes for that, told
// once. Its stamp, out of the days around it, is not then said to be written.
TEST_F(QuadrelCarimboDoUltimo, AByteLostInACouponsStampIsToldOnlyAsItsWithdrawal) {
  const std::vector<size_t> cupons = testkit::MarcasPorTipo(um).at("026");
  ASSERT_EQ(cupons.size(), 15u);
  // The coupon's mark, type, opening sub-code, then the stamp's second digit.
  for (const size_t n : {1u, 6u, 10u, 11u}) {
    const int coo = 102 + static_cast<int>(n % 5) + 9 * static_cast<int>(n / 5);
    SCOPED_TRACE(coo);
    SoPerdidos(std::string(um).erase(cupons[n] + 13, 1), {coo});
    EXPECT_NE(saida.find("registro 026 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
                         std::to_string(cupons[n] + 7) + " e "),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("gravado com ela"), std::string::npos) << saida;
  }
}

}  // namespace
