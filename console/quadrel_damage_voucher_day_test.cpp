// Quadrel end to end: a withdrawal's or a supply's time stamp with a digit turned so that it
// falls on a day before the records around it (within the clock's day of play), and a supply's
// type digit turned so that it reads as a record a reversal may be. The damaged voucher goes
// alone, told with its byte; no sound coupon goes on a guess; every other document is written
// as in the sound run, on the marked layout and the old unmarked one.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::BitVirado;
using testkit::SemMarcas;

class QuadrelDiaDoVoucher : public testkit::QuadrelE2EBase {
 protected:
  // Runs the damaged streams: exit 2, the warning naming the stamp's first byte, the voucher
  // `coo` withdrawn and every other document of the sound run (`som`) written, no line of none.
  void SoOVoucherRetirado(const std::string& um, const std::string& dois, const std::set<std::string>& som, int coo,
                          size_t byte) {
    EXPECT_EQ(RodaMembros(um, dois), 2) << saida;
    char aviso[160];
    std::snprintf(aviso, sizeof aviso,
                  "documento COO %06d retirado: data fora dos dias dos registros que o cercam em "
                  "QM510_12345678.1, byte %zu",
                  coo, byte);
    EXPECT_NE(saida.find(aviso), std::string::npos) << saida;
    const std::set<int> escritos = testkit::CoosEscritos(som);
    for (int n : testkit::Coos(som)) EXPECT_EQ(escritos.count(n), n == coo ? 0u : 1u) << "COO " << n;
  }
};

// Where a record's own stamp stands in the marked first stream (mark 7, type 3), and how many
// marks come before it (the old layout lacks them).
size_t Carimbo(size_t marca) { return marca + 7 + 3; }
size_t SemMarcasAntes(const std::string& um, size_t i) {
  size_t n = 0;
  for (size_t m = um.find("\x16\x16\x16"); m != std::string::npos && m <= i; m = um.find("\x16\x16\x16", m + 7)) ++n;
  return i - 7 * n;
}

struct Caso {
  const char* nome;
  size_t carimbo;  // the stamp's first byte in the marked stream
  size_t digito;   // the digit turned, from the stamp's first
  int bit;
  int coo;
};

// The stamp's digits turned: the withdrawal's fifth ('3' to '2', 27 hours back, past midnight
// but within the day the clock may be set back by), the supply's sixth ('8' to '0', 22 hours).
TEST_F(QuadrelDiaDoVoucher, AVoucherDatedADayBeforeItsNeighboursIsWithdrawnAlone) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  const auto marcas = testkit::MarcasPorTipo(um);
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  struct Conjunto {
    const char* nome;
    std::string um, dois, quatro;
    Caso casos[2];
  };
  const Conjunto conjuntos[] = {
      {"the sample", um, dois, testkit::ReadFile("inst/mfd/QM510_12345678.4"),
       {{"its withdrawal", Carimbo(marcas.at("041")[0]), 4, 0, 107},
        {"its supply", Carimbo(marcas.at("570")[0]), 5, 3, 101}}},
      {"the full set", sa.um, sa.dois, sa.quatro,
       {{"its withdrawal", Carimbo(sa.Primeiro(41).inicio1), 4, 0, 107},
        {"its supply", Carimbo(sa.Primeiro(57).inicio1), 5, 3, 101}}},
  };
  for (const Conjunto& c : conjuntos) {
    testkit::WriteFile("inst/mfd/QM510_12345678.4", c.quatro);
    for (const bool antigo : {false, true}) {
      SCOPED_TRACE(std::string(c.nome) + (antigo ? ", old layout" : ""));
      const auto forma = [&](const std::string& s) { return antigo ? SemMarcas(s) : s; };
      EXPECT_EQ(RodaMembros(forma(c.um), c.dois), antigo ? 2 : 0) << saida;
      const std::set<std::string> som = testkit::LinhasDosDocumentos();
      for (const Caso& k : c.casos) {
        SCOPED_TRACE(k.nome);
        const size_t byte = antigo ? SemMarcasAntes(c.um, k.carimbo) : k.carimbo;
        SoOVoucherRetirado(forma(BitVirado(c.um, k.carimbo + k.digito, k.bit)), c.dois, som, k.coo, byte);
      }
    }
  }
}

// A supply's type '057' read '047' (an interrupted fiscal-memory reading, whose power-return
// moment, earlier than the record before, may be a reversal's fields): the day's first
// document, no fiscal coupon of its day before it, changed none. It goes alone; the day's last
// coupon, sound, stays.
TEST_F(QuadrelDiaDoVoucher, ASupplyMisreadAsAReversalTakesNoSoundCoupon) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  for (const int dia : {0, 1}) {
    const testkit::DocumentoCapturado& suprimento = sa.Primeiro(57, dia);
    SCOPED_TRACE("day " + std::to_string(dia));
    const size_t tipo = suprimento.inicio1 + 7;
    ASSERT_EQ(sa.um.substr(tipo, 3), "057");
    EXPECT_EQ(RodaMembros(BitVirado(sa.um, tipo + 1, 0), sa.dois), 2) << saida;
    EXPECT_NE(saida.find("registro 047 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os "
                         "bytes " +
                         std::to_string(tipo)),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("estorno de pagamento que o alterou"), std::string::npos) << saida;
    const std::set<int> escritos = testkit::CoosEscritos(som);
    for (int n : testkit::Coos(som)) EXPECT_EQ(escritos.count(n), n == suprimento.coo ? 0u : 1u) << "COO " << n;
  }
}

}  // namespace
