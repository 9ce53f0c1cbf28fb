// Quadrel end to end: a supply or withdrawal amount misread. The fiscal-memory image beside the
// tape states each reduction's total of non-fiscal operations; an amount that makes its day's
// vouchers disagree with it is damage: told naming the byte, the voucher withdrawn, nothing
// written with the amount the printer never recorded, the other documents as in the sound run.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::CooDaLinha;
using testkit::LinhasDosDocumentos;

class QuadrelTotaisNaoFiscais : public testkit::QuadrelE2EBase {
 protected:
  // The run's lines against the sound run's: none foreign, none of the withdrawn COO, and every
  // line of every other document as it was.
  void SoORetirado(const std::set<std::string>& som, int retirado) {
    const std::set<std::string> linhas = LinhasDosDocumentos();
    for (const std::string& l : linhas) {
      EXPECT_EQ(som.count(l), 1u) << l;
      const std::string coo = CooDaLinha(l);
      EXPECT_FALSE(!coo.empty() && std::stoi(coo) == retirado) << l;
    }
    for (const std::string& l : som) {
      const std::string coo = CooDaLinha(l);
      if (!coo.empty() && std::stoi(coo) != retirado) {
        EXPECT_EQ(linhas.count(l), 1u) << l;
      }
    }
  }
};

// The amount's digits stand 20 bytes past the record's type (type, time stamp, duration).
constexpr size_t kValor = 20;

TEST_F(QuadrelTotaisNaoFiscais, AnAmountTheReductionContradictsIsToldAndWithdrawn) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  struct Caso {
    const char* nome;
    const char* tipo;  // the record
    int qual;          // which of them, from 0: the day
    size_t digito;     // of the 12
    int bit;
    int coo;           // the voucher's
  };
  const Caso casos[] = {
      {"the supply's millions digit", "570", 0, 3, 0, 101},   // 100,00 read as 1.000.100,00
      {"the supply's cents", "570", 1, 11, 0, 110},           // the second day's
      {"the withdrawal's cents", "041", 0, 11, 0, 107},       // 50,00 read as 50,01
      {"the withdrawal's thousands", "041", 2, 6, 1, 125},    // the last day's, 2.050,00
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const size_t i = testkit::InicioDoRegistro(um, c.tipo, c.qual);
    ASSERT_NE(i, std::string::npos);
    const size_t byte = i + kValor + c.digito;
    ASSERT_TRUE(um[byte] >= '0' && um[byte] <= '9');
    EXPECT_EQ(RodaMembros(testkit::BitVirado(um, byte, c.bit), dois), 2) << saida;
    EXPECT_NE(saida.find("QM510_12345678.1, byte " + std::to_string(byte)), std::string::npos) << saida;
    SoORetirado(som, c.coo);
  }
}

// A misread the image's total cannot pin to one voucher (the supply read 0,00: a digit of it or
// of the withdrawal, each one digit off, makes the total): both go, each named at its amount's
// bytes, with the image's member and the reduction whose total they contradict.
TEST_F(QuadrelTotaisNaoFiscais, VouchersInDoubtAreNamedWithTheImagesReduction) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  // The last day's supply (COO 119, 100,00) and withdrawal (COO 125, 50,00).
  const size_t suprimento = testkit::InicioDoRegistro(um, "570", 2) + kValor;
  const size_t sangria = testkit::InicioDoRegistro(um, "041", 2) + kValor;
  ASSERT_EQ(um.substr(suprimento, 12), "000000010000");
  ASSERT_EQ(um.substr(sangria, 12), "000000005000");
  EXPECT_EQ(RodaMembros(testkit::BitVirado(um, suprimento + 7, 0), dois), 2) << saida;
  const auto bytes = [](size_t inicio) {
    return "em QM510_12345678.1, bytes " + std::to_string(inicio) + " a " + std::to_string(inicio + 11);
  };
  EXPECT_NE(saida.find("ATENCAO: suprimentos e sangrias do dia somam 50,00, onde a memoria fiscal em "
                       "QM510_12345678.4 traz 150,00 de total nao fiscal na reducao Z CRZ 0007: retirados em "
                       "duvida suprimento COO 000119 " + bytes(suprimento) + "; sangria COO 000125 " + bytes(sangria)),
            std::string::npos)
      << saida;
  // Named at the vouchers alone, not at the reduction that raised it.
  EXPECT_EQ(saida.find("retirados os COO"), std::string::npos) << saida;
  const std::set<std::string> linhas = LinhasDosDocumentos();
  for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << l;
  for (const std::string& l : som) {
    const std::string coo = CooDaLinha(l);
    if (!coo.empty()) {
      EXPECT_EQ(linhas.count(l), coo == "000119" || coo == "000125" ? 0u : 1u) << l;
    }
  }
}

// Sound, with the image or without it, nothing is told. Without the image nothing beside the
// tape states the day's total (the tape's reduction does not): a misread amount is not seen.
TEST_F(QuadrelTotaisNaoFiscais, SoundDaysAreNotTold) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  EXPECT_EQ(RodaMembros(um, dois), 0) << saida;
  EXPECT_EQ(saida.find("ATENCAO"), std::string::npos) << saida;
  std::filesystem::remove("inst/mfd/QM510_12345678.4");
  EXPECT_EQ(RodaMembros(um, dois), 0) << saida;
  EXPECT_EQ(saida.find("ATENCAO"), std::string::npos) << saida;
}

// The full set's days hold a voucher of items cancelled right after it and a payment reversal
// besides the supply and the withdrawal: the image's total is theirs.
TEST_F(QuadrelTotaisNaoFiscais, TheFullSetsVouchersAreWeighed) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  EXPECT_EQ(saida.find("ATENCAO"), std::string::npos) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  for (const int tipo : {57, 41}) {
    SCOPED_TRACE(tipo);
    const testkit::DocumentoCapturado& d = sa.Primeiro(tipo, 1);  // the second day's
    ASSERT_EQ(sa.um.compare(d.inicio1 + 7, 3, tipo == 57 ? "057" : "041"), 0);
    const size_t byte = d.inicio1 + 7 + kValor + 9;  // 100,00 / 50,00 read 1,00 more
    ASSERT_TRUE(sa.um[byte] >= '0' && sa.um[byte] <= '9');
    EXPECT_EQ(RodaMembros(testkit::BitVirado(sa.um, byte, 0), sa.dois), 2) << saida;
    EXPECT_NE(saida.find("QM510_12345678.1, byte " + std::to_string(byte)), std::string::npos) << saida;
    SoORetirado(som, d.coo);
  }
}

}  // namespace
