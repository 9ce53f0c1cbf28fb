// Quadrel end to end, marked layout: damage the records around it prove to be one record's own.
// Full set: a text end lost among a printer-data record's (type 001) texts, and one counter read
// otherwise in the capture's first one, cost no document. Sample: a reduction whose type lost its
// `2` (read as zeros) costs that reduction only.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelRegistrosMarcados : public testkit::QuadrelE2EBase {};

// Its second text's end lost: it takes the next record's first text (empty) and still ends on
// the mark. Its texts are not taken; the supply after it is read from where its texts lie.
TEST_F(QuadrelRegistrosMarcados, APrinterDataTextEndLostCostsNoDocument) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  for (int dia : {0, 1}) {
    const size_t inicio = sa.Primeiro(1, dia).inicio2;
    const size_t fim = sa.dois.find('\xff', sa.dois.find('\xff', inicio) + 1);
    ASSERT_NE(fim, std::string::npos);
    SCOPED_TRACE("day " + std::to_string(dia) + ", byte " + std::to_string(fim));
    std::string dois = sa.dois;
    dois.erase(fim, 1);
    EXPECT_EQ(RodaMembros(sa.um, dois), 2) << saida;
    EXPECT_EQ(testkit::LinhasDosDocumentos(), som);
    EXPECT_NE(saida.find("registro 001 com textos danificados ou fora de lugar em QM510_12345678.2, byte " +
                         std::to_string(fim)),
              std::string::npos)
        << saida;
    EXPECT_NE(saida.find("registro 001: 1 byte perdido em QM510_12345678.2 entre os bytes " + std::to_string(fim)),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("registro 057 retirado"), std::string::npos) << saida;
  }
}

// One counter of the capture's first printer data read otherwise: the count from the header
// and the next record that restates it (the next day's printer data, or the reduction's GNF)
// agree, so that field alone is damaged, named at its byte, and nothing is withdrawn.
TEST_F(QuadrelRegistrosMarcados, OneCounterOfTheFirstPrinterDataIsItsOwnDamage) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  // Past the record's mark (7) and type (3): its time stamp (10), the flags (7), the ECF
  // number (3) and the counters COO, GNF, GRG, CCF.
  const size_t dia1 = sa.Primeiro(1, 0).inicio1;
  constexpr size_t kGnf = 36, kGrg = 42, kCcf = 48;
  for (const size_t byte : {dia1 + kGnf, dia1 + kGnf + 5, dia1 + kGrg + 4, dia1 + kCcf + 3}) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    EXPECT_EQ(RodaMembros(testkit::BitVirado(sa.um, byte, 0), sa.dois), 2) << saida;
    EXPECT_EQ(testkit::LinhasDosDocumentos(), som);
    EXPECT_NE(saida.find(" em QM510_12345678.1, byte " + std::to_string(byte) + ": vale a contagem"), std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("documentos numerados por"), std::string::npos) << saida;
  }
}

// Zeros where the type was, and the reduction's digits after them: no filler but a damaged type.
// The stretch up to the next mark is that reduction, and the next one agrees.
TEST_F(QuadrelRegistrosMarcados, AReductionsTypeReadAsZerosCostsThatReductionOnly) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  struct Caso {
    int dia, coo;
    const char* sem;  // the day file left without its reduction
  };
  for (const Caso& c : {Caso{0, 109, "QZ145678.ACA"}, Caso{1, 118, "QZ145678.BCA"}}) {
    SCOPED_TRACE("day " + std::to_string(c.dia));
    const size_t reducao = testkit::InicioDoRegistro(um, "00201", c.dia);
    ASSERT_NE(reducao, std::string::npos);
    EXPECT_EQ(RodaMembros(std::string(um).erase(reducao + 2, 1), dois), 2) << saida;
    EXPECT_NE(saida.find("QM510_12345678.1"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao termina na marca seguinte"), std::string::npos) << saida;
    testkit::SoOPerdido(coosSom, todas, som, c.coo, c.sem);
  }
}

}  // namespace
