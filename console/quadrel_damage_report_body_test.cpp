// Quadrel end to end on the sample shape (no printer-data record in a day, so no record states
// the GRG again): a management report whose type and opening read whole, one byte further on
// changed, lost or added. Put right at that one place, its bytes are a report's (its opening in
// place, its time stamp beside the record before, its lines up to the closing at the mark, one
// text a text line), so it stepped the GRG as the printer did: only the report is withdrawn,
// and the later days' reports keep their GRG and their days' totals.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelCorpoDoRelatorio : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelCorpoDoRelatorio, AByteDamagedPastTheReportsOpeningCostsThatReportOnly) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  // The first day's report (COO 108): its mark (7 bytes), its type, the opening's sub-code, time
  // stamp and name index, one text line, and the closing with its duration.
  const size_t marca = testkit::MarcasPorTipo(um).at("045").at(0);
  const size_t tipo = marca + 7;
  ASSERT_EQ(um.substr(tipo, 28), "0450103453142000202130000010");
  constexpr int kRelatorio = 108;
  ASSERT_EQ(coosSom.count(kRelatorio), 1u);
  struct Caso {
    const char* nome;
    size_t byte;  // from the type
    char como;    // 'd' the byte lost, 'i' a '0' added before it, 'f' its bit 0 turned
  };
  const Caso casos[] = {
      {"a byte of the opening's time stamp lost", 9, 'd'},
      {"a digit added to the opening's time stamp", 9, 'i'},
      {"the opening sub-code's first byte lost", 3, 'd'},
      {"a byte of the name index lost", 15, 'd'},
      {"the text line's sub-code read 12, a power return", 17, 'f'},
      {"the closing's sub-code read 03", 19, 'f'},
      {"a digit added to the closing's duration", 23, 'i'},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const size_t byte = tipo + c.byte;
    std::string danificado = um;
    if (c.como == 'd') danificado.erase(byte, 1);
    else if (c.como == 'i') danificado.insert(byte, 1, '0');
    else danificado = testkit::BitVirado(um, byte, 0);
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find("registro 045"), std::string::npos) << saida;
    EXPECT_NE(saida.find("QM510_12345678.1, byte"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao conferido"), std::string::npos) << saida;
    // The report alone withdrawn; the later days whole, their reports with the GRG the printer
    // gave them, their non-fiscal and payment totals (E17, E18) kept.
    testkit::SoOPerdido(coosSom, todas, som, kRelatorio, "QZ145678.ACA");
    // The report's own day: every line of its other documents written.
    const auto linhas = testkit::LinhasPorArquivo();
    ASSERT_EQ(linhas.count("QZ145678.ACA"), 1u);
    for (const std::string& l : som.at("QZ145678.ACA")) {
      if (l.rfind("E17", 0) == 0 || l.rfind("E18", 0) == 0 || testkit::CooDaLinha(l) == "000108") continue;
      EXPECT_EQ(linhas.at("QZ145678.ACA").count(l), 1u) << l;
    }
  }
}

}  // namespace
