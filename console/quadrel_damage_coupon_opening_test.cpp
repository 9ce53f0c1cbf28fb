// Quadrel end to end, a coupon whose opening sub-code is damaged in stream 1: read as a
// cancellation, the coupon leaves its consumer's texts unread and its first item reads them,
// out of form. Its marks agree on both sides and the offsets ahead land on text starts as they
// stand, so stream 2 lost and gained nothing: the coupon goes alone, and the records after it
// read their texts from their marks.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelAberturaDoCupom : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelAberturaDoCupom, OnlyTheCouponWhoseOpeningWasMisreadGoesAndTheTextsAfterItStayInPlace) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::CoosEscritos(todas);

  const testkit::DocumentoCapturado& cupom = sa.Primeiro(26);
  // The mark (7 bytes), the type, then the opening's sub-code "01".
  const size_t subcodigo = cupom.inicio1 + 10;
  ASSERT_EQ(sa.um.substr(cupom.inicio1 + 7, 5), "02601");
  std::string um = sa.um;
  um[subcodigo] = '1';  // "11": a cancelled coupon

  EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
  EXPECT_NE(saida.find("registro 026 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
                       std::to_string(cupom.inicio1 + 7)),
            std::string::npos)
      << saida;
  EXPECT_EQ(saida.find("textos retirados apos o desalinhamento"), std::string::npos) << saida;
  const std::set<int> escritos = testkit::CoosEscritos(todas);
  for (const int coo : coosSom) EXPECT_EQ(escritos.count(coo), coo == cupom.coo ? 0u : 1u) << "COO " << coo;
  // Every other document is written whole, as in the sound run.
  const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
  for (const std::string& l : todas) {
    if (const std::string coo = testkit::CooDaLinha(l); !coo.empty() && std::stoi(coo) != cupom.coo) {
      EXPECT_EQ(linhas.count(l), 1u) << "a sound line lost: " << l;
    }
  }
}

}  // namespace
