// Quadrel end to end on the sample shape (only the day's reduction states counters): a byte
// lost, changed or added in a supply's, withdrawal's or report's type leaves between two sound marks a
// stretch of a voucher's length with one text. Whatever it was read as, it is one document that
// stepped the COO and the GNF, and the day's reduction shows it: only that voucher is lost, not
// the coupon before it, nor its day's documents and reduction, nor the later days.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelVoucherTipoDanificado : public testkit::QuadrelE2EBase {};

struct Dano {
  const char* nome;
  std::string um;
  int coo;  // the document lost
};

TEST_F(QuadrelVoucherTipoDanificado, ADamagedTypeDigitCostsThatVoucherOnly) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  // Each day: supply, coupons, withdrawal, report, reduction (day 1: COO 101, 102-106, 107,
  // 108, 109; 9 a day).
  const auto tipo = [&um](const char* t, int n) { return testkit::InicioDoRegistro(um, t, n); };
  const auto sem = [&um](size_t i) { return std::string(um).erase(i, 1); };
  const auto com = [&um](size_t i, char c) { return std::string(um).insert(i, 1, c); };
  const auto troca = [&um](size_t i, char c) { return std::string(um).replace(i, 1, 1, c); };
  const size_t suprimento1 = tipo("570", 0), suprimento2 = tipo("570", 1);
  const size_t sangria1 = tipo("041", 0), sangria3 = tipo("041", 2);
  for (size_t t : {suprimento1, suprimento2, sangria1, sangria3}) ASSERT_NE(t, std::string::npos);
  const Dano casos[] = {
      {"day 1's supply: its 5 lost (type 700)", sem(suprimento1), 101},
      {"day 1's supply: its 7 lost", sem(suprimento1 + 1), 101},
      {"day 1's supply: a non-digit over its 5", troca(suprimento1, 'u'), 101},
      {"day 1's supply: a digit added inside its type", com(suprimento1 + 1, '3'), 101},
      {"day 2's supply: its 5 lost", sem(suprimento2), 110},
      {"day 1's withdrawal: its 0 lost (type 410)", sem(sangria1), 107},
      {"day 1's withdrawal: its 4 lost (read as printer data 010)", sem(sangria1 + 1), 107},
      {"day 1's withdrawal: its 1 lost (read as 040, a date past 2031)", sem(sangria1 + 2), 107},
      {"day 3's withdrawal: its 1 lost", sem(sangria3 + 2), 125},
      {"day 3's withdrawal: its 4 turned to 0 (read as printer data 001, past the texts' end)",
       troca(sangria3 + 1, '0'), 125},
  };
  for (const Dano& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(coosSom.count(c.coo), 1u);
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    EXPECT_NE(saida.find("QM510_12345678.1"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao conferido"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("sem arquivo do dia"), std::string::npos) << saida;
    // Every other document as the printer recorded it, no line of no sound run; every day
    // keeps its file, the days without the damage as they were.
    testkit::SoOPerdido(coosSom, todas, som, c.coo, testkit::DiaDaAmostra35(c.coo));
    EXPECT_EQ(testkit::LinhasPorArquivo().count(testkit::DiaDaAmostra35(c.coo)), 1u);
  }
}

// A management report's type with a byte lost or added: its opening stands a place nearer or
// farther, and its lines, its closing at the mark and its one text per line still prove one
// report, which stepped the GRG. Only that report is lost, not its day nor the later reports.
TEST_F(QuadrelVoucherTipoDanificado, AReportsTypeWithAByteLostOrAddedCostsThatReportOnly) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  const size_t tipo = testkit::InicioDoRegistro(um, "045", 0);
  ASSERT_NE(tipo, std::string::npos);
  const int coo = 108;  // day 1's report
  ASSERT_EQ(coosSom.count(coo), 1u);
  const Dano casos[] = {
      {"its 0 lost", std::string(um).erase(tipo, 1), coo},
      {"its 4 lost", std::string(um).erase(tipo + 1, 1), coo},
      {"its 5 lost (read as 040)", std::string(um).erase(tipo + 2, 1), coo},
      {"a digit added inside its type", std::string(um).insert(tipo + 1, 1, '7'), coo},
  };
  for (const Dano& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    EXPECT_EQ(saida.find("nao conferido"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("sem arquivo do dia"), std::string::npos) << saida;
    const std::set<int> escritos = testkit::CoosEscritos(todas);
    for (int n : coosSom) EXPECT_EQ(escritos.count(n), n == c.coo ? 0u : 1u) << "COO " << n;
    const auto dias = testkit::LinhasPorArquivo();
    for (const char* dia : {"QZ145678.BCA", "QZ145678.CCA"}) {
      ASSERT_EQ(dias.count(dia), 1u) << dia;
      EXPECT_EQ(dias.at(dia), som.at(dia)) << dia;
    }
  }
}

// The full set (printer data each day): an X reading reads no text, and every record that steps
// the CCF reads one. A digit of its type lost leaves a stretch of its length with none: it
// stepped the COO alone, and the coupons after it keep their CCF. Only the reading is lost.
TEST_F(QuadrelVoucherTipoDanificado, AnXReadingsLostTypeDigitCostsThatReadingOnly) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  const testkit::DocumentoCapturado& leitura = sa.Primeiro(48);
  const size_t tipo = leitura.inicio1 + 7;
  ASSERT_EQ(sa.um.substr(tipo, 3), "048");
  ASSERT_EQ(coosSom.count(leitura.coo), 1u);
  for (size_t digito = 0; digito < 3; ++digito) {
    SCOPED_TRACE("type digit " + std::to_string(digito) + " lost");
    EXPECT_EQ(RodaMembros(std::string(sa.um).erase(tipo + digito, 1), sa.dois), 2) << saida;
    EXPECT_NE(saida.find("QM510_12345678.1"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao conferido"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << saida;
    const std::set<int> escritos = testkit::CoosEscritos(todas);
    for (int n : coosSom) EXPECT_EQ(escritos.count(n), n == leitura.coo ? 0u : 1u) << "COO " << n;
    const auto dias = testkit::LinhasPorArquivo();
    EXPECT_EQ(dias.size(), som.size());
  }
}

}  // namespace
