// Quadrel end to end, the old layout without marks, the fiscal-memory image beside it: a digit of
// the header's GRG damaged. The image's reduction at the header's CRZ states its COO, and the
// first reduction, read whole, states the GNF the count reached from the header's: every
// management report stepped that GNF, so a GRG past it is the damaged field. Where one reading
// a digit off alone fits, it is put right, told at the byte, and every report keeps its own GRG;
// where more fit, the reports it numbers are withdrawn rather than written renumbered.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/quadrel_e2e.h"

namespace {

using testkit::BitVirado;
using testkit::LinhasDosDocumentos;

class QuadrelGRGSemMarcas : public testkit::QuadrelSemMarcasBase {
 protected:
  // The management reports' lines (E16 of that kind).
  static size_t Relatorios(const std::set<std::string>& linhas) {
    size_t n = 0;
    for (const std::string& l : linhas) {
      const std::string linha = l.substr(l.find('|') == std::string::npos ? 0 : l.find('|') + 1);
      n += linha.rfind("E16", 0) == 0 && linha.compare(74, 2, "RG") == 0;
    }
    return n;
  }
};

// The header's COO, GNF and GRG follow the model (5), the flags (7) and the ECF number (3).
constexpr size_t kCOO = 15, kGRG = kCOO + 12;

TEST_F(QuadrelGRGSemMarcas, AGRGPastTheGNFTheFirstReductionProvesIsPutRightOrItsReportsWithdrawn) {
  ASSERT_EQ(um.substr(kCOO, 24), "000100000010000000000050");
  ASSERT_EQ(RodaMembros(um, dois), 2) << saida;  // the old layout is always told
  const std::set<std::string> som = LinhasDosDocumentos();
  ASSERT_EQ(Relatorios(som), 6u);  // three days, in the joined file and their own

  const std::string membro = "GRG do cabecalho em QM510_12345678.1, byte ";
  struct Caso {
    size_t digito;  // of the GRG
    int bit;
    std::string aviso;
    bool corrigido;  // else its reports withdrawn
  };
  const Caso casos[] = {
      // 000100: under the GNF 000010, of the readings a digit off only 000000.
      {3, 0,
       "GRG 000100 do cabecalho em QM510_12345678.1, byte 30, passa do GNF 000010, onde a memoria fiscal mostra o "
       "COO sem volta: vale 000000, o unico a um digito dele que cabe",
       true},
      // 000020: 000000 and 000010 both fit under it.
      {4, 1,
       "GRG 000020 do cabecalho passa do GNF 000010, onde a memoria fiscal mostra o COO sem volta em "
       "QM510_12345678.1, byte 31: documentos numerados por ele retirados",
       false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.aviso);
    EXPECT_EQ(RodaMembros(BitVirado(um, kGRG + c.digito, c.bit), dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: " + c.aviso), std::string::npos) << saida;
    const std::set<std::string> linhas = LinhasDosDocumentos();
    if (c.corrigido) {
      EXPECT_EQ(saida.find("retirad"), std::string::npos) << saida;
      EXPECT_EQ(linhas, som);
      continue;
    }
    // None renumbered: every line is the sound run's, no report is written, and every other
    // document is (the reports are COO 108, 117 and 126).
    std::set<int> outros = testkit::Coos(som);
    for (const int relatorio : {108, 117, 126}) outros.erase(relatorio);
    EXPECT_EQ(testkit::CoosEscritos(som), outros);
    EXPECT_EQ(Relatorios(linhas), 0u);
  }
}

}  // namespace
