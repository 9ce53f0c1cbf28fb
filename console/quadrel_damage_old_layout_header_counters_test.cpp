// Quadrel end to end on the sample capture in the old layout (no sync marks): a byte lost or
// added among the header's digits before its GNF ends leaves the COO or the GNF, which number
// every document, as each place of the slip reads them. The first reduction states both: the
// count up to it proves the header's, and the place that reads them so is the slip's. The
// slip costs the fields it leaves in doubt (told), not the capture.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelContadoresCabecalhoSemMarcas : public testkit::QuadrelSemMarcasBase {};

TEST_F(QuadrelContadoresCabecalhoSemMarcas, TheFirstReductionSettlesTheHeadersCountersAfterASlip) {
  ASSERT_EQ(RodaMembros(um, dois), 2) << saida;  // the old layout's own warning
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(som);
  ASSERT_EQ(coosSom.size(), 27u);
  // Model code (5), flags (7), ECF number (3), then COO at 15, GNF at 21, GRG at 27, CCF at 33;
  // the header's digits end where the reading's time stamp opens.
  ASSERT_EQ(um.substr(15, 24), "000100000010000000000050");
  ASSERT_EQ(um.substr(213, 3), ":58");

  struct Caso {
    const char* nome;
    size_t byte;
    bool perdido;  // the byte lost, otherwise a '0' inserted before it
    std::string aviso;
    std::set<int> perdidos;  // the documents the fields in doubt number
  };
  const std::string menos = "cabecalho com 1 byte a menos em QM510_12345678.1 entre os bytes 0 e 211";
  const std::string mais = "cabecalho com 1 byte a mais em QM510_12345678.1 entre os bytes 0 e 213";
  // The day's management reports, numbered by the GRG.
  const std::set<int> relatorios = {108, 117, 126};
  const std::vector<Caso> casos = {
      {"a flag", 6, true, menos + ": em duvida codigo de modelo, indicadores, numero do ECF", {}},
      {"the COO", 17, true, menos + ": campos conferidos", {}},
      {"the GNF", 23, true, menos + ": campos conferidos", {}},
      {"a zero in the COO", 16, false, mais, {}},
      // The GRG numbers the management reports alone: they go, as on the marked layout.
      {"the GRG", 29, true, menos + ": em duvida GRG", relatorios},
      {"a zero in the GNF", 22, false, mais + ": campos conferidos", {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    if (c.perdido) danificado.erase(c.byte, 1);
    else danificado.insert(c.byte, 1, '0');
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("registros ignorados"), std::string::npos) << saida;
    // Every line written is one of the sound run's; every document the slip's fields do not
    // number is written as the sound run wrote it.
    const std::set<int> escritos = testkit::CoosEscritos(som);
    for (const int coo : coosSom) EXPECT_EQ(escritos.count(coo), c.perdidos.count(coo) ? 0u : 1u) << "COO " << coo;
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    for (const std::string& l : som) {
      const std::string coo = testkit::CooDaLinha(l);
      if (!coo.empty() && c.perdidos.count(std::stoi(coo)) == 0) {
        EXPECT_EQ(linhas.count(l), 1u) << l;
      }
    }
    EXPECT_EQ(Arquivos("QZ").size(), 3u) << saida;
  }
}

}  // namespace
