// Quadrel end to end on the full set: one digit of what a printer-data record (type 001) or a
// reduction restates read otherwise, where the records around it show the field damaged. The
// printer data's field is told at its byte and the count goes on as the printer's; the
// reduction's GNF is told and that reduction goes alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelContadoresDosDados : public testkit::QuadrelE2EBase {
 protected:
  // The set written with or without its image; the sound run's lines.
  std::set<std::string> Som(const testkit::ConjuntoCompleto& sa, bool imagem) {
    if (imagem) testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
    else std::filesystem::remove("inst/mfd/QM510_12345678.4");
    EXPECT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
    return testkit::LinhasDosDocumentos();
  }
};

// Past a printer data's mark (7) and type (3): its time stamp (10), the flags (7), the ECF
// number (3), the counters COO, GNF, GRG, CCF, CFD (6 each), CRO, CRZ and one more (4 each),
// then the version (6).
constexpr size_t kCoo = 30, kCrz = 64, kVersao = 72;

// The version stated otherwise than the one in force (only its own record changes it), shown by
// the next printer data or by the one before; a COO or a CRZ read as zero (only a counters reset,
// a record of its own, starts them again); a COO digit read otherwise where the records after it
// step the count to the COO the day's reduction states. Every document as the sound
// run wrote it: a cancellation numbered by the version in force steps the CCF as the printer did.
TEST_F(QuadrelContadoresDosDados, AFieldOtherwiseThanTheRecordsAroundItIsTheFieldsDamage) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  const size_t dia1 = sa.Primeiro(1, 0).inicio1, dia2 = sa.Primeiro(1, 1).inicio1;
  struct Caso {
    size_t byte;
    int bit;
    std::string aviso;
  };
  const Caso casos[] = {
      {dia1 + kVersao, 0,
       "dados da impressora com versao 110000 onde os anteriores dizem 010000, confirmada pelos dados da impressora "
       "seguintes em QM510_12345678.1, byte " +
           std::to_string(dia1 + kVersao) + ": vale a anterior"},
      {dia2 + kVersao + 1, 1,
       "dados da impressora com versao 030000 onde os anteriores dizem 010000 em QM510_12345678.1, byte " +
           std::to_string(dia2 + kVersao + 1) + ": vale a anterior"},
      {dia1 + kCoo + 3, 0,
       "dados da impressora com COO 000000 onde a contagem chegou a 000100 em QM510_12345678.1, byte " +
           std::to_string(dia1 + kCoo + 3) + ": vale a contagem"},
      {dia1 + kCoo, 3,
       "dados da impressora com COO 800100 onde a contagem chegou a 000100, confirmada pela reducao Z seguinte em "
       "QM510_12345678.1, byte " +
           std::to_string(dia1 + kCoo) + ": vale a contagem"},
      {dia2 + kCoo + 1, 0,
       "dados da impressora com COO 010113 onde a contagem chegou a 000113, confirmada pela reducao Z seguinte em "
       "QM510_12345678.1, byte " +
           std::to_string(dia2 + kCoo + 1) + ": vale a contagem"},
      {dia1 + kCrz + 3, 2,
       "dados da impressora com CRZ 0000 onde a contagem chegou a 0004 em QM510_12345678.1, byte " +
           std::to_string(dia1 + 7) + ": vale a contagem"},
  };
  for (const bool imagem : {true, false}) {
    const std::set<std::string> som = Som(sa, imagem);
    for (const Caso& c : casos) {
      SCOPED_TRACE("byte " + std::to_string(c.byte) + (imagem ? " with" : " without") + " the image");
      EXPECT_EQ(RodaMembros(testkit::BitVirado(sa.um, c.byte, c.bit), sa.dois), 2) << saida;
      EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
      EXPECT_EQ(testkit::LinhasDosDocumentos(), som);
    }
  }
}

// The first reduction's GNF read otherwise, where the day's printer data stated the count and
// the reduction's COO agrees with it: no document was lost, its own GNF is the damage. The
// reduction goes (told at the digit read otherwise), every other document stays.
TEST_F(QuadrelContadoresDosDados, TheFirstReductionsGNFOtherwiseThanAProvenCountWithdrawsIt) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  const testkit::DocumentoCapturado& reducao = sa.Primeiro(2, 0);
  // Past its mark (7): the type (3), sub-code (2), time stamp (10), COO (6), movement day (10),
  // CRZ (4) and 4 digits, then the GNF (6), here 000016.
  const size_t registro = reducao.inicio1 + 7, gnf = registro + 39;
  struct Caso {
    size_t byte;
    int bit;
    const char* lido;
  };
  for (const bool imagem : {true, false}) {
    const std::set<std::string> som = Som(sa, imagem);
    const std::set<int> coosSom = testkit::Coos(som);
    ASSERT_EQ(coosSom.count(reducao.coo), 1u);
    for (const Caso& c : {Caso{gnf + 2, 0, "001016"}, Caso{gnf, 0, "100016"}, Caso{gnf + 5, 1, "000014"}}) {
      SCOPED_TRACE(std::string(c.lido) + (imagem ? " with" : " without") + " the image");
      EXPECT_EQ(RodaMembros(testkit::BitVirado(sa.um, c.byte, c.bit), sa.dois), 2) << saida;
      EXPECT_NE(saida.find("reducao Z com GNF " + std::string(c.lido) +
                           " onde a contagem chegou a 000016 em QM510_12345678.1, byte " + std::to_string(c.byte) +
                           ": reducao retirada"),
                std::string::npos)
          << saida;
      const std::set<int> escritos = testkit::CoosEscritos(som);
      for (int coo : coosSom) EXPECT_EQ(escritos.count(coo), coo == reducao.coo ? 0u : 1u) << "COO " << coo;
    }
  }
}

}  // namespace
