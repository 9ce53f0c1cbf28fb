// Quadrel end to end: damage that withdraws a day's Z reduction in the sample capture (three
// days, the image beside it). The day's documents stay in the joined file and the database,
// but without its reduction the day has no day file: a warning names the day and its
// documents, the other days' files are written, the listing drops the reduction's report like
// the record files, and the image's reduction is not said to be missing from the tape.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

namespace fs = std::filesystem;

class QuadrelDiaSemReducao : public testkit::QuadrelE2EBase {
 protected:
  static bool DiaEscrito(const std::string& nome) { return fs::exists("inst/Saida/QM510/12345678/" + nome); }
  // The COOs of the listing's Z reports: each report's title line follows its COO line.
  static std::set<std::string> ReducoesDaListagem() {
    std::set<std::string> coos;
    for (const fs::path& p : Arquivos("MFD_0")) {
      if (p.filename().string().rfind("MFD_000", 0) == 0 || p.extension() != ".txt") continue;
      const std::string t = testkit::ReadFile(p.string());
      for (size_t i = t.find("R_E_D_U"); i != std::string::npos; i = t.find("R_E_D_U", i + 1)) {
        const size_t coo = t.rfind("COO:", i);
        if (coo != std::string::npos) coos.insert(t.substr(coo + 4, 6));
      }
    }
    return coos;
  }
};

TEST_F(QuadrelDiaSemReducao, ADayWhoseReductionIsWithdrawnIsToldAndTheOtherDaysAreWritten) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_TRUE(fs::exists("inst/mfd/QM510_12345678.4"));
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  EXPECT_EQ(saida.find("sem arquivo do dia"), std::string::npos) << saida;
  const char* dias[] = {"QZ145678.ACA", "QZ145678.BCA", "QZ145678.CCA"};
  for (const char* d : dias) ASSERT_TRUE(DiaEscrito(d)) << d;
  ASSERT_EQ(ReducoesDaListagem(), (std::set<std::string>{"000109", "000118", "000127"}));
  struct Caso {
    const char* nome;
    int reducao;    // which day's reduction (from 0)
    size_t byte;    // from its type
    int bit;        // -1: the byte removed
    const char* aviso;  // the day's warning, whole
  };
  const Caso casos[] = {
      // Its CRZ then reads shifted; the next day's reduction states the count.
      {"the first day's CRZ one byte short", 0, 22, -1,
       "ATENCAO: sem arquivo do dia 10/12/2010: a reducao Z do dia foi perdida com o dano avisado; "
       "os documentos COO 000101 a 000108 ficam no arquivo CTP e no banco"},
      {"a non-digit in the second day's reduction", 1, 726, 5,
       "ATENCAO: sem arquivo do dia 11/12/2010: a reducao Z do dia foi perdida com o dano avisado; "
       "os documentos COO 000110 a 000117 ficam no arquivo CTP e no banco"},
      // The last reduction: nothing after it shows the day closed but the image.
      {"the last day's GNF misread", 2, 39, 0,
       "ATENCAO: sem arquivo do dia 12/12/2010: a MFD lida termina sem a reducao Z do dia; "
       "os documentos COO 000119 a 000126 ficam no arquivo CTP e no banco"},
  };
  const std::string reducoes[] = {"000109", "000118", "000127"};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const size_t inicio = testkit::InicioDoRegistro(um, "002", c.reducao);
    ASSERT_NE(inicio, std::string::npos);
    std::string danificado = um;
    if (c.bit < 0) danificado.erase(inicio + c.byte, 1);
    else danificado = testkit::BitVirado(danificado, inicio + c.byte, c.bit);
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    for (int d = 0; d < 3; ++d) EXPECT_EQ(DiaEscrito(dias[d]), d != c.reducao) << dias[d];
    // The day's documents stay in the joined file; only the reduction went.
    const std::set<int> escritos = testkit::Coos(testkit::LinhasPorArquivo()["CTP"]);
    const int primeiro = 101 + 9 * c.reducao;
    for (int coo = primeiro; coo < primeiro + 8; ++coo) EXPECT_EQ(escritos.count(coo), 1u) << coo;
    EXPECT_EQ(escritos.count(primeiro + 8), 0u);
    std::set<std::string> listadas(std::begin(reducoes), std::end(reducoes));
    listadas.erase(reducoes[c.reducao]);
    EXPECT_EQ(ReducoesDaListagem(), listadas);
    // The image's reduction the tape held and withdrew is not one the tape lacks.
    EXPECT_EQ(saida.find("que a MFD nao traz"), std::string::npos) << saida;
    if (c.reducao == 2) {
      EXPECT_NE(saida.find("ATENCAO: a memoria fiscal traz a reducao Z CRZ 000007 (COO 000127, 12/12/2010), "
                           "que o dano avisado retirou da MFD"),
                std::string::npos)
          << saida;
    }
  }
}

// A reading by date of the full set's second day whose reduction is lost (a byte gone inside it,
// or the capture cut before it): the reduction before the day, kept as the reading's bound, is
// the last one left, but its day was not asked for and gets no day file.
TEST_F(QuadrelDiaSemReducao, AReadingByDateWhoseDaysReductionIsLostWritesNoFileForTheDayBefore) {
  const testkit::ConjuntoCompleto completo = testkit::MontaConjuntoCompleto();
  std::string um = completo.um;
  ASSERT_EQ(um.substr(204, 16), "0000010100999999");
  um.replace(204, 16, "2010121120101211");
  testkit::WriteFile("inst/mfd/QM510_12345678.4", completo.quatro);
  ASSERT_EQ(RodaMembros(um, completo.dois), 0) << saida;
  ASSERT_TRUE(DiaEscrito("QZ145678.BCA"));
  ASSERT_FALSE(DiaEscrito("QZ145678.ACA"));
  std::string semByte = um;
  semByte.erase(3992, 1);
  const std::pair<const char*, std::string> casos[] = {{"a byte gone in the day's reduction", semByte},
                                                        {"cut before the day's reduction", um.substr(0, 3719)}};
  for (const auto& [nome, dano] : casos) {
    SCOPED_TRACE(nome);
    EXPECT_EQ(RodaMembros(dano, completo.dois), 2) << saida;
    for (const char* dia : {"QZ145678.ACA", "QZ145678.BCA"}) EXPECT_FALSE(DiaEscrito(dia)) << dia;
    EXPECT_EQ(saida.find("10/12/2010\tQZ"), std::string::npos) << saida;
  }
}

}  // namespace
