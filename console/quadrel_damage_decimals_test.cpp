// Quadrel end to end: a damaged digit of the header's decimals (quantity, unit price). The
// printer writes only 2 or 3, and every item's total is its price times its quantity at them:
// the items prove the digit, which is put right with a warning naming it. Where the totals
// cannot tell which digit is wrong, the coupons go, told; nothing is written at decimals the
// printer did not record.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::BitVirado;
using testkit::LinhasDosDocumentos;

class QuadrelCasasDecimais : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelCasasDecimais, TheItemsTotalsProveTheHeadersDecimals) {
  const auto [marcado, dois] = Amostra("QM510_12345678", 2, 3);
  const std::string antigo = testkit::SemMarcas(marcado);
  // The decimals follow the version mark (7 bytes, marked layout only) and 63 digits.
  constexpr size_t kMarcado = 7 + 63, kAntigo = 63;
  ASSERT_EQ(marcado.substr(kMarcado, 2), "32");
  ASSERT_EQ(antigo.substr(kAntigo, 2), "32");

  ASSERT_EQ(RodaMembros(marcado, dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  const auto itens = [](const std::set<std::string>& linhas) {
    size_t n = 0;
    for (const std::string& l : linhas) n += l.find("E15") != std::string::npos;
    return n;
  };
  ASSERT_GT(itens(som), 0u);
  // The old layout is always told (a capture of an older version).
  ASSERT_EQ(RodaMembros(antigo, dois), 2) << saida;
  const std::set<std::string> somAntigo = LinhasDosDocumentos();
  ASSERT_EQ(itens(somAntigo), itens(som));

  struct Caso {
    bool semMarcas;
    size_t byte;
    int bit;
    const char* aviso;  // the member and the byte follow
    bool provado;       // every document as the sound capture's; else the coupons withdrawn
  };
  const Caso casos[] = {
      // Quantity '3' read '1' (no value the printer writes): 3 proved.
      {false, kMarcado, 1, "casas decimais do cabecalho danificadas ('12'): valem '32' pelos totais dos itens", true},
      // Quantity '3' read '7'.
      {false, kMarcado, 2, "casas decimais do cabecalho danificadas ('72'): valem '32' pelos totais dos itens", true},
      // Unit price '2' read '0'.
      {false, kMarcado + 1, 1, "casas decimais do cabecalho danificadas ('30'): valem '32' pelos totais dos itens",
       true},
      {true, kAntigo, 1, "casas decimais do cabecalho danificadas ('12'): valem '32' pelos totais dos itens", true},
      {true, kAntigo + 1, 1, "casas decimais do cabecalho danificadas ('30'): valem '32' pelos totais dos itens", true},
      // Quantity '3' read '2': the totals give only the sum, '32' and '23' both explain them
      // (the image's decimals would tell: run without it, the last case).
      {false, kMarcado, 0, "casas decimais do cabecalho em duvida ('22'), nao provadas pelo total do item: cupom retirado",
       false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.semMarcas ? "unmarked" : "marked") + " byte " + std::to_string(c.byte) + " bit " +
                 std::to_string(c.bit));
    if (!c.provado) std::filesystem::remove("inst/mfd/QM510_12345678.4");
    const std::string um = BitVirado(c.semMarcas ? antigo : marcado, c.byte, c.bit);
    EXPECT_EQ(RodaMembros(um, dois), 2) << saida;
    // The warning names the digit (both in doubt: the first).
    EXPECT_NE(saida.find(std::string(c.aviso) + " em QM510_12345678.1, byte " + std::to_string(c.byte)),
              std::string::npos)
        << saida;
    const std::set<std::string> linhas = LinhasDosDocumentos();
    if (c.provado) {
      EXPECT_EQ(linhas, c.semMarcas ? somAntigo : som);
      continue;
    }
    // Nothing foreign: the rest as the sound capture's, no item written.
    for (const std::string& l : linhas) EXPECT_TRUE(som.count(l)) << l;
    EXPECT_EQ(itens(linhas), 0u);
    EXPECT_LT(linhas.size(), som.size());
  }
}

}  // namespace

namespace {

// A byte lost inside the first coupon's item shifts its fields: its total may then agree with
// other decimals than the header's. That item is its own damage, not the header's: the coupon
// goes, the header's decimals stand for every other coupon.
TEST_F(QuadrelCasasDecimais, AnItemDamagedInItsOwnRecordLeavesTheHeadersDecimals) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  const size_t cupom = testkit::InicioDoRegistro(um, "026", 0);
  ASSERT_NE(cupom, std::string::npos);
  for (const size_t adiante : {25, 43, 47}) {
    SCOPED_TRACE("byte lost " + std::to_string(adiante) + " past the first coupon's type");
    EXPECT_EQ(RodaMembros(std::string(um).erase(cupom + adiante, 1), dois), 2) << saida;
    EXPECT_EQ(saida.find("casas decimais do cabecalho"), std::string::npos) << saida;
    testkit::SoOPerdido(coosSom, todas, som, 102, testkit::DiaDaAmostra35(102));
  }
}

}  // namespace

namespace {

// A printer-data record (type 001) restates the decimals in force. Its digit read as the other
// digit the printer writes ('33' or '22' for '32'): the items' totals allow '32' and '23' alike
// (they prove the sum), and of those the pair in force, which the record restates, is the
// printer's. The record's digit is told at its byte; every coupon is written as recorded.
TEST_F(QuadrelCasasDecimais, APrinterDataRecordsDecimalsMisreadAsTheOtherDigitAreTheOnesInForce) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto som = testkit::LinhasEmOrdem();
  // Past the record's mark (7) and type (3): its time stamp (10), flags (7), ECF number (3), five
  // counters of 6, three of 4 and the version (6); then the decimals.
  constexpr size_t kCasas = 7 + 3 + 10 + 7 + 3 + 5 * 6 + 3 * 4 + 6;
  const size_t dia1 = sa.Primeiro(1, 0).inicio1 + kCasas, dia2 = sa.Primeiro(1, 1).inicio1 + kCasas;
  ASSERT_EQ(sa.um.substr(dia1, 2), "32");
  ASSERT_EQ(sa.um.substr(dia2, 2), "32");
  struct Caso {
    size_t byte;  // its bit 0 turned
    const char* lidas;
  };
  // The first day's record comes before any item: the header's pair is the one in force.
  for (const Caso& c : {Caso{dia1, "22"}, Caso{dia1 + 1, "33"}, Caso{dia2, "22"}, Caso{dia2 + 1, "33"}}) {
    SCOPED_TRACE("byte " + std::to_string(c.byte));
    EXPECT_EQ(RodaMembros(BitVirado(sa.um, c.byte, 0), sa.dois), 2) << saida;
    EXPECT_NE(saida.find(std::string("casas decimais dos dados da impressora danificadas ('") + c.lidas +
                         "'): valem '32' pelos totais dos itens, como as em vigor em QM510_12345678.1, byte " +
                         std::to_string(c.byte)),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("retirad"), std::string::npos) << saida;
    EXPECT_EQ(testkit::LinhasEmOrdem(), som);
  }
}

}  // namespace
