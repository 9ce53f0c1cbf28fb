// Quadrel end to end on the sample with one byte damaged next to a reduction, or in one of its
// fields nothing reads: the reduction is the printer's and stays with its day file; only the
// damaged document goes, and the run ends with the warning.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

using testkit::BitVirado;

const std::string kMembro1 = "QM510_12345678.1";

class QuadrelReducaoMantida : public testkit::QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
    std::tie(um, dois) = Amostra("QM510_12345678", 3, 5);
    ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
    som = testkit::LinhasEmOrdem();
    somPorArquivo = testkit::LinhasPorArquivo();
    todas = testkit::LinhasDosDocumentos();
    coosSom = testkit::Coos(todas);
  }

  std::string um, dois;
  std::map<std::string, std::vector<std::string>> som;
  std::map<std::string, std::set<std::string>> somPorArquivo;
  std::set<std::string> todas;
  std::set<int> coosSom;
};

// A management report's text sub-code misread: the report goes, and its text with it; the
// day's reduction, which ends on its mark with the COO and CRZ the count reached, stays.
TEST_F(QuadrelReducaoMantida, AReportsMisreadSubcodeCostsTheReportOnly) {
  const auto marcas = testkit::MarcasPorTipo(um);
  ASSERT_EQ(marcas.at("045").size(), 3u);
  // After the report's mark, type, opening sub-code, time stamp and name index.
  const auto subcodigoTexto = [&](int dia) { return marcas.at("045")[static_cast<size_t>(dia)] + 7 + 3 + 2 + 10 + 2; };
  struct Caso {
    int dia, deslocamento, bit;
    int coo;             // the report's
    bool foraDeForma;    // a byte that is no digit, named itself; else the sub-code is
  };
  const Caso casos[] = {{0, 0, 2, 108, false}, {0, 1, 2, 108, false}, {0, 1, 6, 108, true}, {1, 0, 2, 117, false}};
  for (const Caso& c : casos) {
    const size_t byte = subcodigoTexto(c.dia) + static_cast<size_t>(c.deslocamento);
    SCOPED_TRACE("byte " + std::to_string(byte) + " bit " + std::to_string(c.bit));
    ASSERT_EQ(um.substr(subcodigoTexto(c.dia), 2), "02");
    EXPECT_EQ(RodaMembros(BitVirado(um, byte, c.bit), dois), 2) << saida;
    const size_t nomeado = c.foraDeForma ? byte : subcodigoTexto(c.dia);
    EXPECT_NE(saida.find(kMembro1 + ", byte " + std::to_string(nomeado)), std::string::npos) << saida;
    EXPECT_NE(saida.find("registro 045"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << saida;
    // The day keeps its file, with the reduction, and no line of no sound run.
    const std::string dia = testkit::DiaDaAmostra35(c.coo);
    testkit::SoOPerdido(coosSom, todas, somPorArquivo, c.coo, dia);
    const auto dias = testkit::LinhasPorArquivo();
    ASSERT_EQ(dias.count(dia), 1u) << saida;
    EXPECT_EQ(testkit::Coos(dias.at(dia)).count(c.coo + 1), 1u) << "the day's reduction";
    for (const std::string& l : dias.at(dia)) EXPECT_EQ(somPorArquivo.at(dia).count(l), 1u) << l;
  }
}

// The last day's report, its type misread as another's that reads on to its mark: its bytes,
// read again from the file once the block has moved past them, show a report; it goes alone,
// and the reduction, whose count then agrees, stays with its day file.
TEST_F(QuadrelReducaoMantida, AReportsMisreadTypeNearTheEndCostsTheReportOnly) {
  const size_t marca = testkit::MarcasPorTipo(um).at("045")[2];
  const size_t tipo = marca + 7;
  ASSERT_EQ(um.substr(tipo, 3), "045");
  const int coo = 126;  // the report's
  for (const auto& [bit, lido] : {std::pair{0, "044"}, std::pair{1, "047"}}) {
    SCOPED_TRACE(std::string("read as ") + lido);
    EXPECT_EQ(RodaMembros(BitVirado(um, tipo + 2, bit), dois), 2) << saida;
    EXPECT_NE(saida.find(std::string("registro ") + lido + " retirado: nao termina na marca seguinte; dano em " +
                         kMembro1 + " entre os bytes " + std::to_string(tipo)),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << saida;
    const std::string dia = testkit::DiaDaAmostra35(coo);
    testkit::SoOPerdido(coosSom, todas, somPorArquivo, coo, dia);
    const auto dias = testkit::LinhasPorArquivo();
    ASSERT_EQ(dias.count(dia), 1u) << saida;
    EXPECT_EQ(testkit::Coos(dias.at(dia)).count(coo + 1), 1u) << "the day's reduction";
    for (const std::string& l : dias.at(dia)) EXPECT_EQ(somPorArquivo.at(dia).count(l), 1u) << l;
  }
}

// A byte out of form in a reduction field that no output and no check reads is told by its
// place, and the reduction and every file are the sound run's.
TEST_F(QuadrelReducaoMantida, AByteOutOfFormInAReductionFieldNothingReadsIsToldOnly) {
  // The first reduction's main data, after its mark, type and sub-code.
  const size_t campos = testkit::MarcasPorTipo(um).at("002")[0] + 7 + 3 + 2;
  ASSERT_EQ(um.substr(campos - 2, 2), "01");
  struct Caso {
    const char* nome;
    size_t desvio;  // from the time stamp
  };
  const Caso casos[] = {
      {"the four digits after the CRZ", 30},
      {"the fields after the GNF", 44},
      {"the nine fields of fourteen digits", 100},
      {"the second field of 84 digits", 579},
      {"the last field of 80 digits", 690},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const size_t byte = campos + c.desvio;
    ASSERT_TRUE(um[byte] >= '0' && um[byte] <= '9');
    EXPECT_EQ(RodaMembros(BitVirado(um, byte, 6), dois), 2) << saida;
    EXPECT_NE(saida.find("dado nao numerico em campo sem uso em " + kMembro1 + ", byte " + std::to_string(byte) +
                         " (registro 002): o registro fica"),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("retirad"), std::string::npos) << saida;
    EXPECT_EQ(testkit::LinhasEmOrdem(), som);
  }
}

}  // namespace
