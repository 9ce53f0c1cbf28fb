// Quadrel end to end on sample captures of the old layout (no sync marks), which have no
// printer-data record per day: after damage, reading picks up at the next document found whole
// in the same day, and what it reads from there stands only when the day's reduction states the
// COO, CRZ and GNF the count reaches and the texts read show by their form that they stand in
// place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::LinhasPorArquivo;

class QuadrelOldLayoutDayPickUp : public testkit::QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
    Amostra("QM510_12345678", 3, 5);
    const std::string um = testkit::ReadFile("inst/mfd/QM510_12345678.1");
    dois = testkit::ReadFile("inst/mfd/QM510_12345678.2");
    // Each record's type where it stands once the marks are taken out (the version mark first).
    size_t marcas = 0;
    for (size_t i = um.find("\x16\x16\x16"); i != std::string::npos; i = um.find("\x16\x16\x16", i + 7)) {
      ++marcas;
      if (i != 0) registros.push_back({i + 7 - 7 * marcas, um.substr(i + 7, 3)});
    }
    for (size_t i = 0, m; i < um.size(); i = m + 7) {
      m = std::min(um.find("\x16\x16\x16", i), um.size());
      antigo += um.substr(i, m - i);
    }
  }

  // Where the n-th record of a type starts in the old layout.
  size_t Registro(const std::string& tipo, size_t n) const {
    for (const auto& [inicio, t] : registros)
      if (t == tipo && n-- == 0) return inicio;
    ADD_FAILURE() << "no record " << tipo;
    return 0;
  }

  std::vector<std::pair<size_t, std::string>> registros;
  std::string antigo, dois;
};

std::string Troca(std::string s, size_t i, const std::string& bytes) { return s.replace(i, bytes.size(), bytes); }

int CooDaLinha(const std::string& l) {
  const std::string coo = testkit::CooDaLinha(l);
  return coo.empty() ? 0 : std::stoi(coo);
}

// Each day: a time stamp (no counter), a supply (COO 101), five coupons (102 to 106), a
// withdrawal, a report and the reduction (109); the next days from 110 and 119.
TEST_F(QuadrelOldLayoutDayPickUp, TheDaysReductionConfirmsAPickUpInsideTheDay) {
  ASSERT_EQ(RodaMembros(antigo, dois), 2) << saida;  // the old layout's own warning
  const auto sound = LinhasPorArquivo();
  ASSERT_EQ(sound.size(), 4u) << "the joined file and three day files";
  ASSERT_EQ(antigo.substr(Registro("026", 0), 5), "02601");
  const size_t z0 = Registro("002", 0);
  // The first reduction's GNF, after its sub-code, time stamp, COO, movement, CRZ and 4 digits.
  const size_t gnf = z0 + 5 + 34;
  ASSERT_EQ(antigo.substr(gnf, 6), "000013");

  struct Caso {
    const char* nome;
    std::string um, dois;
    int mantidosDesde;  // every document from this COO on written as in the sound run; 0: none after the damage
    int perdidoDesde;   // the first COO lost
    bool reducaoMantida = false;  // the damaged day's reduction stays: its count agrees
    bool diaInteiro = false;      // the damaged day lost no document: its file stays as it was
  };
  const std::string tipoCupom = Troca(antigo, Registro("026", 1), "126");
  const std::vector<Caso> casos = {
      // The coupon reads on shifted into the next one, whose start is the first found whole.
      // The coupon, misread, reads on to a type that is none; its fields' tail is all the records
      // lost hold. The day's reduction, whose count agrees, stays with its day.
      {"a byte lost in the first coupon", std::string(antigo).erase(Registro("026", 0) + 113, 1), dois, 103, 102,
       true},
      // Read in step all the same: that coupon alone is lost.
      {"a digit of the first coupon read as a letter", Troca(antigo, Registro("026", 0) + 113, "A"), dois, 103, 102,
       true},
      // The record before it may have run on into it, and goes too; the one lost opens as a coupon.
      {"a coupon's type read as an unknown one", tipoCupom, dois, 104, 102, true},
      // It steps no counter, and the count shows that nothing lost did.
      {"the time stamp's type read as an unknown one", Troca(antigo, Registro(":58", 0), ";"), dois, 101, 0, true,
       true},
      // Of a voucher's form up to the next opening (time stamp of the day, duration, amount), the
      // record lost is counted as one, which the day's reduction confirms: the supply alone goes.
      {"the supply's type read as an unknown one", Troca(antigo, Registro("570", 0), "4"), dois, 102, 101, true},
      {"the supply's type read as a letter", Troca(antigo, Registro("570", 0), "u"), dois, 102, 101, true},
      // The coupon before the withdrawal may have run on into it, and goes too.
      {"the withdrawal's type read as an unknown one", Troca(antigo, Registro("041", 0), "1"), dois, 108, 106, true},
      // Counted so, the withdrawal is refuted by a reduction that states another GNF.
      {"the withdrawal's type read as an unknown one, the GNF stated another",
       Troca(Troca(antigo, Registro("041", 0), "1"), gnf + 5, "4"), dois, 0, 106},
      // Read a byte long, the supply runs into the coupon, which opens a byte on: the supply goes.
      {"a byte lost in the supply's amount", std::string(antigo).erase(Registro("570", 0) + 25, 1), dois, 102, 101,
       true},
      {"the day's reduction states another GNF", Troca(tipoCupom, gnf + 5, "4"), dois, 0, 102},
      {"texts are left after the last record", tipoCupom, dois + "SOBRA\xFF", 0, 102},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, c.dois), 2) << saida;
    const auto linhas = LinhasPorArquivo();
    // No line the sound run does not have.
    for (const auto& [nome, deste] : linhas) {
      ASSERT_EQ(sound.count(nome), 1u) << nome;
      for (const std::string& l : deste) EXPECT_EQ(sound.at(nome).count(l), 1u) << nome << ": " << l;
    }
    ASSERT_EQ(linhas.count("CTP"), 1u) << saida;
    const auto& ctp = linhas.at("CTP");
    if (c.mantidosDesde != 0) {
      EXPECT_NE(saida.find("leitura retomada no documento em QM510_12345678.1, byte "), std::string::npos) << saida;
      EXPECT_NE(saida.find("confirmada pela contagem da reducao Z do dia"), std::string::npos) << saida;
      constexpr int kReducao = 109;
      for (const std::string& l : sound.at("CTP")) {
        const int coo = CooDaLinha(l);
        if (coo >= c.mantidosDesde) {
          EXPECT_EQ(ctp.count(l), coo != kReducao || c.reducaoMantida ? 1u : 0u) << l;
        }
        if (c.perdidoDesde != 0 && coo >= c.perdidoDesde && coo < c.mantidosDesde) {
          EXPECT_EQ(ctp.count(l), 0u) << l;
        }
      }
      // The later days are whole; the damaged one keeps its file with its reduction.
      EXPECT_EQ(linhas.count("QZ145678.ACA"), c.reducaoMantida ? 1u : 0u);
      if (c.diaInteiro) {
        EXPECT_EQ(linhas.at("QZ145678.ACA"), sound.at("QZ145678.ACA"));
      }
      ASSERT_EQ(linhas.count("QZ145678.BCA"), 1u);
      ASSERT_EQ(linhas.count("QZ145678.CCA"), 1u);
      EXPECT_EQ(linhas.at("QZ145678.BCA"), sound.at("QZ145678.BCA"));
      EXPECT_EQ(linhas.at("QZ145678.CCA"), sound.at("QZ145678.CCA"));
    } else {
      EXPECT_EQ(saida.find("leitura retomada"), std::string::npos) << saida;
      EXPECT_EQ(linhas.count("QZ145678.BCA"), 0u);
      EXPECT_EQ(linhas.count("QZ145678.CCA"), 0u);
      for (const std::string& l : ctp) EXPECT_LT(CooDaLinha(l), c.perdidoDesde) << l;
      EXPECT_NE(saida.find("registros ignorados em QM510_12345678.1"), std::string::npos) << saida;
    }
  }
}

}  // namespace

namespace {

// A header whose COO is not whole (two bytes of no digit in it: more than one damage, which
// the first reduction's statement does not settle) numbers every document wrong: none is
// written, and the records after it are told as not read, from where the header ended.
TEST_F(QuadrelOldLayoutDayPickUp, ADamagedHeaderWritesNoDocumentAndSaysTheRestWasNotRead) {
  const size_t fimCabecalho = Registro(":58", 0);
  ASSERT_EQ(fimCabecalho, 213u);
  EXPECT_EQ(RodaMembros(Troca(antigo, 19, "AA"), dois), 2) << saida;
  EXPECT_NE(saida.find("dado nao numerico em QM510_12345678.1, byte 19 (cabecalho)"), std::string::npos) << saida;
  EXPECT_NE(saida.find("registros ignorados em QM510_12345678.1: " + std::to_string(antigo.size() - fimCabecalho) +
                       " bytes danificados a partir do byte " + std::to_string(fimCabecalho)),
            std::string::npos)
      << saida;
  for (const auto& [nome, linhas] : LinhasPorArquivo())
    for (const std::string& l : linhas) EXPECT_EQ(CooDaLinha(l), 0) << nome << ": " << l;
}

}  // namespace

namespace {

class QuadrelOldLayoutDayPickUpFullSet : public testkit::QuadrelE2EBase {
 protected:
  QuadrelOldLayoutDayPickUpFullSet() : sa(testkit::MontaConjuntoCompleto(2)) {}
  const testkit::ConjuntoCompleto sa;
};

// Printer data opens each day of the full set. One read a byte short runs into the record after
// it unseen (its fields are all digits): that record, read out of step, is damaged, and reading
// does not pick up inside the day after it, since what the printer data set may be misread.
TEST_F(QuadrelOldLayoutDayPickUpFullSet, NoPickUpInsideTheDayAfterPrinterDataThatMayHaveRunShort) {
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  std::string antigo;
  size_t marcas = 0, dados = 0;
  for (size_t i = 0, m; i < sa.um.size(); i = m + 7) {
    m = std::min(sa.um.find("\x16\x16\x16", i), sa.um.size());
    antigo += sa.um.substr(i, m - i);
    if (m < sa.um.size() && sa.um.compare(m + 7, 3, "001") == 0 && ++marcas == 2) dados = antigo.size();
  }
  ASSERT_EQ(RodaMembros(antigo, sa.dois), 2) << saida;
  const auto sound = LinhasPorArquivo();
  ASSERT_EQ(antigo.substr(dados, 3), "001");
  // A byte of its counters lost.
  EXPECT_EQ(RodaMembros(std::string(antigo).erase(dados + 70, 1), sa.dois), 2) << saida;
  EXPECT_EQ(saida.find("leitura retomada"), std::string::npos) << saida;
  for (const auto& [nome, linhas] : LinhasPorArquivo()) {
    ASSERT_EQ(sound.count(nome), 1u) << nome;
    for (const std::string& l : linhas) EXPECT_EQ(sound.at(nome).count(l), 1u) << nome << ": " << l;
  }
}

}  // namespace
