// Quadrel end to end, a text end of stream 2 turned into another byte (texts run together) on
// the sample: the coupon whose texts hold it reads on past its mark, and the next record, read
// from that mark's offset, ends its texts on its own mark. The mark was right: only the damaged
// coupon goes, and the texts after it are read from the mark.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelFimDeTextoDanificado : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelFimDeTextoDanificado, ATextEndTurnedIntoAnotherByteCostsTheCouponWhoseTextItEnds) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  const auto som = testkit::LinhasPorArquivo();
  // Where each coupon's texts start in stream 2, from its mark; the day's first is COO 102.
  const auto marcas = testkit::MarcasPorTipo(um);
  std::vector<size_t> cupons;
  for (size_t i : marcas.at("026"))
    cupons.push_back(static_cast<unsigned char>(um[i + 3]) | static_cast<unsigned char>(um[i + 4]) << 8);
  ASSERT_GE(cupons.size(), 3u);
  struct Caso {
    const char* nome;
    size_t byte;
  };
  const Caso casos[] = {
      {"the end of an item's unit among the coupon's texts", 310},
      {"the end of a text among the coupon's last ones", 330},
      {"the end of the next coupon's first (empty) text, at its mark's offset", 335},
  };
  for (const Caso& c : casos) {
    ASSERT_EQ(static_cast<unsigned char>(dois[c.byte]), 0xFF) << c.nome;
    // The coupon whose texts hold the byte.
    int coo = 0;
    for (size_t n = 0; n < cupons.size() && cupons[n] <= c.byte; ++n) coo = 102 + static_cast<int>(n);
    for (int bit : {0, 3, 7}) {
      SCOPED_TRACE(std::string(c.nome) + ", bit " + std::to_string(bit));
      EXPECT_EQ(RodaMembros(um, testkit::BitVirado(dois, c.byte, bit)), 2) << saida;
      EXPECT_NE(saida.find("registro 026 retirado"), std::string::npos) << saida;
      EXPECT_EQ(saida.find("retirado: o registro seguinte leu textos fora de lugar"), std::string::npos) << saida;
      testkit::SoOPerdido(coosSom, todas, som, coo, testkit::DiaDaAmostra35(coo));
    }
  }
}

// A text end lost among the last texts of stream 2: the record reads on to stream 2's end, where
// the next mark puts the next texts. Stream 2 is whole, so it is no cut: that record goes alone,
// and the reduction after it (which takes no text) stays with its day file.
TEST_F(QuadrelFimDeTextoDanificado, ATextEndLostAmongTheLastTextsCostsTheirRecordOnly) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  const auto som = testkit::LinhasPorArquivo();
  // The last day's management report (COO 126) holds the last texts, from 2120.
  const size_t ultimo = dois.size() - 1;
  ASSERT_EQ(static_cast<unsigned char>(dois[ultimo]), 0xFF);
  for (int bit : {0, 4}) {
    SCOPED_TRACE(bit);
    EXPECT_EQ(RodaMembros(um, testkit::BitVirado(dois, ultimo, bit)), 2) << saida;
    EXPECT_NE(saida.find("registro 045 retirado: dano em QM510_12345678.2, bytes 2120 a " + std::to_string(ultimo)),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("captura cortada"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("sem arquivo do dia"), std::string::npos) << saida;
    testkit::SoOPerdido(coosSom, todas, som, 126, "QZ145678.CCA");
    const auto dias = testkit::LinhasPorArquivo();
    ASSERT_EQ(dias.count("QZ145678.CCA"), 1u);
    EXPECT_EQ(testkit::Coos(dias.at("QZ145678.CCA")), (std::set<int>{119, 120, 121, 122, 123, 124, 125, 127}));
  }
}

class QuadrelFimDeTextoDanificadoConjunto : public testkit::QuadrelConjuntoCompletoBase {};

TEST_F(QuadrelFimDeTextoDanificadoConjunto, ATextEndLostInTheLastCouponKeepsTheReductionAfterIt) {
  // The second day's last coupon holds the last texts; the day's reduction follows it.
  const testkit::DocumentoCapturado* cupom = nullptr;
  for (const auto& d : c.documentos)
    if (d.tipo == 26) cupom = &d;
  ASSERT_NE(cupom, nullptr);
  ASSERT_EQ(cupom->fim2, c.dois.size());
  const auto coosSom = testkit::Coos(som);
  // Its first text's end, one among its items, and its last.
  for (const size_t byte : {cupom->inicio2, cupom->inicio2 + 16, cupom->fim2 - 4}) {
    SCOPED_TRACE(byte);
    ASSERT_EQ(static_cast<unsigned char>(c.dois[byte]), 0xFF);
    EXPECT_EQ(RodaMembros(c.um, testkit::BitVirado(c.dois, byte, 0)), 2) << saida;
    EXPECT_NE(saida.find("registro 026 retirado"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("captura cortada"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("sem arquivo do dia"), std::string::npos) << saida;
    const std::set<int> escritos = testkit::CoosEscritos(som);
    for (int n : coosSom) EXPECT_EQ(escritos.count(n), n == cupom->coo ? 0u : 1u) << "COO " << n;
  }
}

// A text end made inside the last coupon's last description: the rest of its texts read one
// place on, and stream 2 holds one byte past the last record. Stream 1 ends on the fiscal
// memory's last reduction, so nothing was cut: the coupon goes, told at that byte, and the
// reduction stays with its day file.
TEST_F(QuadrelFimDeTextoDanificadoConjunto, ATextEndMadeInTheLastCouponsDescriptionCostsThatCoupon) {
  const testkit::DocumentoCapturado* cupom = nullptr;
  for (const auto& d : c.documentos)
    if (d.tipo == 26) cupom = &d;
  ASSERT_NE(cupom, nullptr);
  const size_t descricao = c.dois.rfind("FEIJAO CARIOCA 1KG\xff");
  ASSERT_GT(descricao, cupom->inicio2);
  ASSERT_LT(descricao, cupom->fim2);
  const auto coosSom = testkit::Coos(som);
  for (const size_t dentro : {4u, 11u}) {
    SCOPED_TRACE(dentro);
    std::string dois = c.dois;
    dois.insert(descricao + dentro, 1, '\xff');
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    EXPECT_NE(saida.find("documento COO " + std::to_string(1000000 + cupom->coo).substr(1) +
                         " retirado: QM510_12345678.2 tem 1 bytes alem do ultimo registro, a partir do byte " +
                         std::to_string(c.dois.size())),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("captura cortada"), std::string::npos) << saida;
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    const std::set<int> escritos = testkit::CoosEscritos(som);
    for (int n : coosSom) EXPECT_EQ(escritos.count(n), n == cupom->coo ? 0u : 1u) << "COO " << n;
    EXPECT_EQ(Arquivos("QZ145678.").size(), 2u) << saida;
  }
}

// A byte other than a text end made among the last coupon's texts: they run one byte past the
// reduction's mark to the end of stream 2. The reduction takes no text: the coupon goes alone,
// and the reduction stays with its day file.
TEST_F(QuadrelFimDeTextoDanificadoConjunto, AByteMadeInTheLastCouponsTextsCostsThatCouponOnly) {
  const testkit::DocumentoCapturado* cupom = nullptr;
  for (const auto& d : c.documentos)
    if (d.tipo == 26) cupom = &d;
  ASSERT_NE(cupom, nullptr);
  const size_t codigo = c.dois.rfind("7891000200200\xff");
  ASSERT_GT(codigo, cupom->inicio2);
  const auto coosSom = testkit::Coos(som);
  for (const auto& [onde, byte] : {std::pair{codigo + 5, '0'}, std::pair{codigo + 22, 'X'}}) {
    SCOPED_TRACE(onde);
    std::string dois = c.dois;
    dois.insert(onde, 1, byte);
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    EXPECT_NE(saida.find("registro 026 retirado: 1 byte a mais em QM510_12345678.2 entre os bytes " +
                         std::to_string(cupom->inicio2)),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("captura cortada"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("sem arquivo do dia"), std::string::npos) << saida;
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    const std::set<int> escritos = testkit::CoosEscritos(som);
    for (int n : coosSom) EXPECT_EQ(escritos.count(n), n == cupom->coo ? 0u : 1u) << "COO " << n;
    EXPECT_EQ(Arquivos("QZ145678.").size(), 2u) << saida;
  }
}

}  // namespace
