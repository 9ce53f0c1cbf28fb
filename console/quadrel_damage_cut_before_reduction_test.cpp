// Quadrel end to end on the full set with its fiscal-memory image: stream 1 cut at the start of
// a day's reduction, before its type is read. The image's reduction after the last one read
// takes the COO right after the last document, so the cut lost nothing between them: the day's
// last coupon (which a cancellation or a reversal after it would change) and every document
// before it are written; only the reduction is missing, and the run warns.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::Coos;
using testkit::LinhasDosDocumentos;

class QuadrelCorteAntesDaReducao : public testkit::QuadrelConjuntoCompletoBase {};

TEST_F(QuadrelCorteAntesDaReducao, ACutBeforeTheReductionsTypeCostsOnlyTheReduction) {
  // From the reduction's mark: at the mark, inside it, right after it, inside the type.
  for (const int dia : {0, 1}) {
    const testkit::DocumentoCapturado& reducao = c.Primeiro(2, dia);
    ASSERT_EQ(c.um.substr(reducao.inicio1 + 7, 3), "002");
    std::set<int> esperados;
    for (const int n : Coos(som))
      if (n < reducao.coo) esperados.insert(n);
    for (const size_t corte : {0, 1, 7, 8}) {
      SCOPED_TRACE("day " + std::to_string(dia) + ", cut at the reduction's mark + " + std::to_string(corte));
      EXPECT_EQ(RodaMembros(c.um.substr(0, reducao.inicio1 + corte), c.dois), 2) << saida;
      EXPECT_NE(saida.find("captura cortada em QM510_12345678.1, byte " + std::to_string(reducao.inicio1 + corte)),
                std::string::npos)
          << saida;
      const std::set<std::string> linhas = LinhasDosDocumentos();
      for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
      EXPECT_EQ(Coos(linhas), esperados) << saida;
      EXPECT_EQ(saida.find("a captura foi cortada depois dele"), std::string::npos) << saida;
      EXPECT_EQ(saida.find("estorno"), std::string::npos) << saida;
    }
  }
}

}  // namespace
