// Quadrel end to end: a counter in doubt never numbers a written document. A byte lost or made
// among the header's counters, with no image to weigh them, is settled by the first reductions'
// COO and GNF; a record whose type lost a byte is not taken as a kind that steps the CCF when
// its bytes may be one that does not. Every line written is one of the sound run's.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelContadorEmDuvida : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelContadorEmDuvida, TheHeadersCountersInDoubtAreSettledByTheReductionsWithoutTheImage) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  std::filesystem::remove("inst/mfd/QM510_12345678.4");
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  const std::set<int> coos = testkit::Coos(som);
  ASSERT_EQ(coos.size(), 27u);
  // COO 000100 at 22, GNF 000010 at 28, then GRG, CCF and CFD: the first mark shows the header a
  // byte short or long, and places of the slip read COO 100010 and GNF 000001 or 100001.
  ASSERT_EQ(um.substr(22, 12), "000100000010");
  struct Caso {
    size_t byte;
    bool perdido;  // else a '0' made before it
    bool todos;    // every document stands (else those numbered by a counter nothing restates go)
  };
  for (const Caso& k : {Caso{26, true, true}, Caso{30, true, true}, Caso{30, false, true}, Caso{50, true, false},
                        Caso{44, false, false}}) {
    SCOPED_TRACE(std::string(k.perdido ? "lost" : "made") + " at " + std::to_string(k.byte));
    const std::string dano = k.perdido ? um.substr(0, k.byte) + um.substr(k.byte + 1)
                                       : um.substr(0, k.byte) + "0" + um.substr(k.byte);
    EXPECT_EQ(RodaMembros(dano, dois), 2) << saida;
    EXPECT_NE(saida.find(std::string("ATENCAO: cabecalho com 1 byte ") + (k.perdido ? "a menos" : "a mais") +
                         " em QM510_12345678.1 entre os bytes 7 e "),
              std::string::npos)
        << saida;
    const std::set<int> escritos = testkit::CoosEscritos(som);
    if (k.todos) EXPECT_EQ(escritos, coos);
    // The non-fiscal documents, numbered by the COO and the GNF alone.
    for (const int coo : {101, 107, 110, 116, 119, 125}) EXPECT_EQ(escritos.count(coo), 1u) << coo;
  }
}

TEST_F(QuadrelContadorEmDuvida, ARecordMisreadAsOneThatStepsTheCCFNumbersNoCouponAfterIt) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  for (const int dia : {0, 1}) {
    SCOPED_TRACE("day " + std::to_string(dia + 1));
    // Its type's last digit lost: read as 040, a record that steps the CCF.
    const testkit::DocumentoCapturado& x = sa.Primeiro(48, dia);
    const size_t byte = x.inicio1 + 7 + 2;
    ASSERT_EQ(sa.um.substr(byte - 2, 4), "0480");
    EXPECT_EQ(RodaMembros(sa.um.substr(0, byte) + sa.um.substr(byte + 1), sa.dois), 2) << saida;
    const std::set<int> escritos = testkit::CoosEscritos(som);
    // The day's reduction and the documents before the reading stand.
    for (const auto& d : sa.documentos)
      if (d.dia == dia && d.coo != 0 && d.inicio1 < x.inicio1 && d.tipo != 26) EXPECT_EQ(escritos.count(d.coo), 1u) << d.coo;
  }
}

}  // namespace
