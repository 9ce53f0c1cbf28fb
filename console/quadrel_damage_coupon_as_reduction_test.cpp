// Quadrel end to end on the sample shape (only the day's reduction states counters): a 0 added
// before a fiscal coupon's type "02601" makes it read "002", a Z reduction, with sub-code 60.
// What that misread stepped must not count: no CRZ moved (every later reduction would go, and
// their days' files), no CCF left one short (every later coupon renumbered). The coupon alone
// is lost, whether its bytes between the marks still prove it a coupon or, damaged once more,
// prove nothing but that they are too few and hold texts, as no reduction does.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelCupomLidoComoReducao : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelCupomLidoComoReducao, AZeroBeforeACouponsTypeCostsThatCouponOnly) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  const char* const dias[] = {"QZ145678.ACA", "QZ145678.BCA", "QZ145678.CCA"};
  struct Caso {
    const char* nome;
    int cupom;      // the coupon (from 0) of the capture, five a day
    int coo;        // its COO
    int antes2;     // the document before it, withdrawn too (0: none): what it was read as
                    // might have been that one's cancellation
    size_t zero;    // where the 0 goes, from its type
    size_t letra;   // a byte of its items made a letter as well, from its type (0: none)
  };
  const Caso casos[] = {
      {"day 1, second coupon, a 0 before its type", 1, 103, 0, 0, 0},
      {"day 2, first coupon, a 0 after its type's first digit", 5, 111, 0, 1, 0},
      {"day 3, last coupon, a 0 before its type", 14, 124, 0, 0, 0},
      // Its bytes no longer a coupon's: too few and with texts, they are no reduction either.
      {"day 1, first coupon, a 0 before its type and a letter among its digits", 0, 102, 0, 0, 34},
      // One record far longer than a cancellation: the coupon before it stays.
      {"day 2, third coupon, a 0 after its type's first digit and a letter among its digits", 7, 113, 0, 1, 40},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const size_t tipo = testkit::InicioDoRegistro(um, "026", c.cupom);
    ASSERT_NE(tipo, std::string::npos);
    ASSERT_EQ(um.substr(tipo, 5), "02601");
    ASSERT_EQ(coosSom.count(c.coo), 1u);
    std::string danificado = std::string(um).insert(tipo + c.zero, 1, '0');
    if (c.letra != 0) {
      ASSERT_TRUE(danificado[tipo + c.letra + 1] >= '0' && danificado[tipo + c.letra + 1] <= '9');
      danificado = testkit::BitVirado(danificado, tipo + c.letra + 1, 6);
    }
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find("QM510_12345678.1"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao conferido"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("sem arquivo do dia"), std::string::npos) << saida;
    // Every other document as the printer recorded it (the reductions among them), no line of
    // no sound run.
    const std::set<int> escritos = testkit::CoosEscritos(todas);
    for (int n : coosSom) EXPECT_EQ(escritos.count(n), n == c.coo || n == c.antes2 ? 0u : 1u) << "COO " << n;
    // Every day keeps its file; the other days' files whole.
    const auto arquivos = testkit::LinhasPorArquivo();
    for (int d = 0; d < 3; ++d) {
      ASSERT_EQ(arquivos.count(dias[d]), 1u) << dias[d];
      if (d != c.cupom / 5) {
        EXPECT_EQ(arquivos.at(dias[d]), som.at(dias[d])) << dias[d];
      }
    }
  }
}

}  // namespace
