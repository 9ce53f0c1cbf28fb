// Quadrel end to end on the sample capture in the old layout (no sync marks): a byte lost or
// inserted among the header's 213 digits leaves the first record a byte early or late. Found
// as a slip of the header, like the marked layout's, it costs the fields in doubt, not every
// document after it, nor the reductions the reading's interval takes from the image. Where the
// slip leaves the COO or the GNF, which number every document, as each place reads them, the
// first reduction's statement against the count proves them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDamageOldLayoutLosses : public testkit::QuadrelSemMarcasBase {};

TEST_F(QuadrelDamageOldLayoutLosses, AByteLostOrAddedInTheHeaderIsASlip) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  // Model code (5), flags (7), ECF number (3), then COO at 15, GNF at 21, GRG at 27, CCF at 33;
  // the header's digits end where the first record, the reading's time stamp, opens.
  ASSERT_EQ(um.substr(15, 24), "000100000010000000000050");
  ASSERT_EQ(um.substr(213, 3), ":58");

  struct Caso {
    const char* nome;
    size_t byte;
    bool perdido;  // the byte lost, otherwise a '0' inserted before it
    std::string aviso;
    bool ficam = true;       // every document stays, but those the fields in doubt number
    std::set<int> perdidos;  // the documents the fields in doubt number
  };
  const std::string menos = "cabecalho com 1 byte a menos em QM510_12345678.1 entre os bytes 0 e 211";
  const std::string mais = "cabecalho com 1 byte a mais em QM510_12345678.1 entre os bytes 0 e 213";
  // The day's management reports, numbered by the GRG.
  const std::set<int> relatorios = {108, 117, 126};
  const std::vector<Caso> casos = {
      {"the model code's first digit", 0, true, menos},
      {"a flag", 6, true, menos + ": em duvida codigo de modelo, indicadores, numero do ECF"},
      // A counter after a slip: the first reduction's statement against the count proves it.
      {"the COO", 17, true, menos + ": campos conferidos"},
      {"the GNF", 23, true, menos + ": campos conferidos"},
      {"a zero in the COO", 16, false, mais},
      {"a zero in the GNF", 22, false, mais + ": campos conferidos"},
      // The GRG numbers the management reports alone: they go, as on the marked layout.
      {"the GRG", 29, true, menos + ": em duvida GRG", true, relatorios},
      {"a rate", 106, true, menos + ": em duvida aliquota"},
      {"a rate, another", 159, true, menos},
      // The reading's interval itself: the image's reductions of the capture's days stay. The
      // places of the slip that read the user's number and moment as the image's user leave
      // the user's fields out of doubt.
      {"the interval's last digit", 212, true,
       menos + ": em duvida CRO do usuario, inicio da leitura, fim da leitura; numero do usuario pela memoria fiscal"},
      {"the interval's end", 206, true, menos},
      {"a zero among the rates", 100, false, mais},
      {"a zero in the interval", 200, false, mais},
      // A place of the slip before the COO reads it otherwise: the first reduction proves the
      // COO and the GNF, and the fields left in doubt cost what they decide (the decimals, the
      // coupons' amounts); none is written numbered by a guess.
      {"the counter after the CRZ", 53, true, menos + ": em duvida contador, versao, casas decimais", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    if (c.perdido) danificado.erase(c.byte, 1);
    else danificado.insert(c.byte, 1, '0');
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    // Every line written is one of the sound run's.
    const std::set<int> escritos = testkit::CoosEscritos(som);
    if (!c.ficam) continue;
    // Every document and reduction stays as the sound run wrote it, but those the fields in
    // doubt number (and then their days' totals).
    EXPECT_EQ(saida.find("registros ignorados"), std::string::npos) << saida;
    for (const int coo : coosSom) EXPECT_EQ(escritos.count(coo), c.perdidos.count(coo) ? 0u : 1u) << "COO " << coo;
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << l;
    for (const std::string& l : som) {
      const std::string coo = testkit::CooDaLinha(l);
      if (coo.empty() ? c.perdidos.empty() : c.perdidos.count(std::stoi(coo)) == 0) {
        EXPECT_EQ(linhas.count(l), 1u) << l;
      }
    }
    EXPECT_EQ(Arquivos("QZ").size(), 3u) << saida;
  }
}

}  // namespace
