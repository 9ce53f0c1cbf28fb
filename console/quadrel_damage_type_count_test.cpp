// Quadrel end to end: one bit of a record's type damaged, its marks on both sides sound. Read
// as no type, or as a type that runs past its mark, the record goes and the count is in doubt up
// to the day's reduction. The records after it up to that reduction, each of a known kind read
// whole between sound marks, and the COO and GNF it states show what the damaged record stepped:
// the count takes that, so the day's reduction agrees and the rest of the day is written as in
// the sound run. What changes the record withdrawn goes with it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::Coos;
using testkit::LinhasDosDocumentos;

class QuadrelTipoPelaReducao : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelTipoPelaReducao, ATypeDamagedCostsItsRecordAloneWhereTheDaysReductionShowsWhatItStepped) {
  const testkit::ConjuntoCompleto c = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", c.quatro);
  ASSERT_EQ(RodaMembros(c.um, c.dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  struct Caso {
    const char* nome;
    int tipo;       // the record damaged, the first of its type in the day
    size_t digito;  // of its type, from 0
    int bit;
    std::set<int> retirados;  // the types of the day's documents withdrawn
  };
  const Caso casos[] = {
      // A non-fiscal voucher of no type ('078', '03<'): it stepped the COO and the GNF, and its
      // bytes are no report whole. Its cancellation goes with it.
      {"voucher read as 078", 38, 1, 2, {38, 39}},
      {"voucher read as 03<", 38, 2, 2, {38, 39}},
      // The printer data read as a withdrawal, an X reading or a memory block: it stepped nothing,
      // no document goes.
      {"printer data read as 041", 1, 1, 2, {}},
      {"printer data read as 005", 1, 2, 2, {}},
      {"printer data read as 801", 1, 0, 3, {}},
  };
  for (const int dia : {0, 1}) {
    for (const Caso& caso : casos) {
      const testkit::DocumentoCapturado& registro = c.Primeiro(caso.tipo, dia);
      const size_t byte = registro.inicio1 + 7 + caso.digito;
      SCOPED_TRACE(std::string(caso.nome) + " in day " + std::to_string(dia + 1) + ", byte " + std::to_string(byte));
      EXPECT_EQ(RodaMembros(testkit::BitVirado(c.um, byte, caso.bit), c.dois), 2) << saida;
      EXPECT_NE(saida.find("contagem conferida na reducao Z em QM510_12345678.1, byte " +
                           std::to_string(c.Primeiro(2, dia).inicio1 + 7)),
                std::string::npos)
          << saida;
      const std::set<std::string> linhas = LinhasDosDocumentos();
      for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
      if (caso.retirados.empty()) {
        EXPECT_EQ(linhas, som);
        continue;
      }
      std::set<int> esperados = Coos(som);
      for (const int tipo : caso.retirados) esperados.erase(c.Primeiro(tipo, dia).coo);
      EXPECT_EQ(Coos(linhas), esperados) << saida;
    }
  }
}

}  // namespace
