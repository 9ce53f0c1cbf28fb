// Quadrel end to end on the sample shape (no printer-data record in a day, so only the day's
// reduction states counters): a management report whose type, opening sub-code or name index
// is damaged is still a report by its bytes. Its lines, its closing at the mark and its text lines
// against the texts between the marks' offsets show it, so it counts the GRG as the printer
// did, and only the report is lost: the later days' reports keep their GRG.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelRelatorioDanificado : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelRelatorioDanificado, AReportDamagedInItsTypeOrOpeningCostsTheReportOnly) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  ASSERT_EQ(som.size(), 4u);
  const std::set<int> coosSom = testkit::Coos(todas);
  // The first day's report: its mark, then its type and its opening sub-code "01".
  size_t marca = um.find("\x16\x16\x16", 7);
  while (marca != std::string::npos && um.compare(marca + 7, 3, "045") != 0) marca = um.find("\x16\x16\x16", marca + 7);
  ASSERT_NE(marca, std::string::npos);
  ASSERT_EQ(um.substr(marca + 7, 5), "04501");
  // The first day: supply 101, coupons 102 to 106, withdrawal 107, report 108, reduction 109.
  constexpr int kRelatorio = 108;
  ASSERT_EQ(coosSom.count(kRelatorio), 1u);
  const auto bit = [&um](size_t i, int b) { return testkit::BitVirado(um, i, b); };
  const auto noByte = [](size_t i) { return " em QM510_12345678.1, byte " + std::to_string(i); };
  struct Caso {
    const char* nome;
    std::string um;
    std::string aviso = {};  // where the warning is known to the byte
  };
  const Caso casos[] = {
      {"opening sub-code read 00", bit(marca + 11, 0)},
      {"opening sub-code read 11", bit(marca + 10, 0)},
      {"opening sub-code read 03, a line's sub-code", bit(marca + 11, 1),
       "subcodigo 03 onde a abertura do registro 045 e devida" + noByte(marca + 11)},
      {"name index read 42, of no slot", bit(marca + 22, 2),
       "Registro 045 com indice de relatorio fora da tabela: 42" + noByte(marca + 22)},
      {"opening sub-code with a non-digit", bit(marca + 10, 4)},
      {"type read as an unknown 145", bit(marca + 7, 0)},
      {"type read as 044, a longer document", bit(marca + 9, 0)},
      {"type read as 041, a withdrawal", bit(marca + 9, 2)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    EXPECT_NE(saida.find("QM510_12345678.1, byte"), std::string::npos) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("No current record"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao conferido"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << saida;
    const std::set<int> escritos = testkit::CoosEscritos(todas);
    for (int coo : coosSom) EXPECT_EQ(escritos.count(coo), coo == kRelatorio ? 0u : 1u) << "COO " << coo;
    // The later days whole, their reports with the GRG the printer gave them.
    const auto linhas = testkit::LinhasPorArquivo();
    for (const char* dia : {"QZ145678.BCA", "QZ145678.CCA"}) {
      ASSERT_EQ(linhas.count(dia), 1u) << dia;
      EXPECT_EQ(linhas.at(dia), som.at(dia)) << dia;
    }
  }
}

// A withdrawal whose type reads 045: its bytes are no report's (no opening where one is due),
// so it steps no counter as one, and the GRG stays known. Its day goes as for a type read as
// none; the later days keep their reports.
TEST_F(QuadrelRelatorioDanificado, ARecordOfAnotherTypeReadAsAReportStepsNoGRG) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  size_t marca = um.find("\x16\x16\x16", 7);
  while (marca != std::string::npos && um.compare(marca + 7, 3, "041") != 0) marca = um.find("\x16\x16\x16", marca + 7);
  ASSERT_NE(marca, std::string::npos);
  std::string danificado = um;
  danificado[marca + 9] = '5';
  EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
  EXPECT_NE(saida.find("QM510_12345678.1, byte"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("GRG nao conferido"), std::string::npos) << saida;
  const std::set<int> escritos = testkit::CoosEscritos(todas);
  // The later days' reports, with the GRG the printer gave them.
  for (int coo : {117, 126}) EXPECT_EQ(escritos.count(coo), 1u) << "COO " << coo;
  const auto linhas = testkit::LinhasPorArquivo();
  for (const char* dia : {"QZ145678.BCA", "QZ145678.CCA"}) {
    ASSERT_EQ(linhas.count(dia), 1u) << dia;
    EXPECT_EQ(linhas.at(dia), som.at(dia)) << dia;
  }
}

class QuadrelRelatorioDanificadoCompleto : public testkit::QuadrelConjuntoCompletoBase {};

// A byte lost in a non-fiscal voucher read at its mark: its type, 038, is two digits from a
// report's, so the stretch is no report, and the GRG the reduction cannot state stays known.
// The voucher goes, with its cancellation; the day's report stays.
TEST_F(QuadrelRelatorioDanificadoCompleto, AByteLostInAVoucherLeavesTheGRGKnown) {
  struct Caso {
    int dia;
    size_t offset;  // from the voucher's mark
  };
  for (const Caso& caso : {Caso{0, 22}, Caso{0, 66}, Caso{0, 73}, Caso{1, 15}, Caso{1, 89}, Caso{1, 97}, Caso{1, 99}}) {
    const testkit::DocumentoCapturado& voucher = c.Primeiro(38, caso.dia);
    const testkit::DocumentoCapturado& relatorio = c.Primeiro(45, caso.dia);
    SCOPED_TRACE("voucher COO " + std::to_string(voucher.coo) + ", byte " + std::to_string(voucher.inicio1 + caso.offset) +
                 " removed");
    std::string um = c.um;
    um.erase(voucher.inicio1 + caso.offset, 1);
    EXPECT_EQ(RodaMembros(um, c.dois), 2) << saida;
    EXPECT_EQ(saida.find("GRG nao conferido"), std::string::npos) << saida;
    std::set<int> esperados = testkit::Coos(som);
    esperados.erase(voucher.coo);
    esperados.erase(c.Primeiro(39, caso.dia).coo);
    ASSERT_EQ(esperados.count(relatorio.coo), 1u);
    EXPECT_EQ(testkit::CoosEscritos(som), esperados) << saida;
  }
}

}  // namespace
