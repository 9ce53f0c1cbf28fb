// Quadrel end to end, a byte inserted into the full fixture's second-day reduction after its
// COO and CRZ. The record is still read as that reduction: both counters agree with the count,
// and the image holds it. It is withdrawn for the damage. The coupon before it is kept: a
// reduction read that way is no misread cancellation of that coupon.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelReducaoComByteInserido : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelReducaoComByteInserido, TheCouponBeforeTheReductionStays) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();

  const testkit::DocumentoCapturado& reducao = sa.Primeiro(2, 1);
  const testkit::DocumentoCapturado* cupom = nullptr;
  for (const auto& d : sa.documentos)
    if (d.fim1 == reducao.inicio1) cupom = &d;
  ASSERT_NE(cupom, nullptr);
  ASSERT_EQ(cupom->tipo, 26) << "a coupon right before the reduction";
  ASSERT_EQ(cupom->coo + 1, reducao.coo);
  // Its lines in the joined file: the day file goes with the reduction.
  std::set<std::string> doCupom;
  for (const std::string& l : todas)
    if (const std::string coo = testkit::CooDaLinha(l);
        !coo.empty() && std::stoi(coo) == cupom->coo && l.find('|') == std::string::npos)
      doCupom.insert(l);
  ASSERT_FALSE(doCupom.empty());

  // Bytes into the reduction past its counters: early in its totals, in its middle, near its end.
  const uint64_t tamanho = reducao.fim1 - reducao.inicio1;
  for (const uint64_t dentro : {uint64_t{92}, tamanho / 2 - 89, tamanho - 20}) {
    SCOPED_TRACE("byte inserted at " + std::to_string(reducao.inicio1 + dentro));
    ASSERT_LT(dentro, tamanho);
    std::string um = sa.um;
    um.insert(reducao.inicio1 + dentro, 1, '\xff');
    EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
    EXPECT_NE(saida.find("reducao Z retirada em QM510_12345678.1, byte " + std::to_string(reducao.inicio1 + 7) +
                         ": lida com dano"),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("pode ser o seu cancelamento"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao diz se o cancelou"), std::string::npos) << saida;
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(todas.count(l), 1u) << "a line of no sound run: " << l;
    for (const std::string& l : doCupom) EXPECT_EQ(linhas.count(l), 1u) << "the coupon's line lost: " << l;
    // The first day is untouched.
    const auto porArquivo = testkit::LinhasPorArquivo();
    ASSERT_EQ(porArquivo.count("QZ145678.ACA"), 1u);
    EXPECT_EQ(porArquivo.at("QZ145678.ACA"), som.at("QZ145678.ACA"));
  }
}

}  // namespace
