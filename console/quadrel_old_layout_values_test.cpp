// Quadrel end to end on the full capture set in the old layout (no sync marks), each day opened
// by the printer's data, beside the fiscal-memory image: a value of the header or of the printer
// data read otherwise than a source that fixes it (the image for a rate; for a counter, the count
// an earlier printer data agreed with, or that the counter's next statement shows right) is put
// right from that source, told with its byte, and every document is written as in the sound run:
// none with another rate, none renumbered.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::SemMarcas;
using testkit::TipoSemMarcas;

// A digit changed into the next one up ('9' into '0').
std::string UmDigito(std::string s, size_t i) {
  s[i] = s[i] == '9' ? '0' : static_cast<char>(s[i] + 1);
  return s;
}

class QuadrelOldLayoutValues : public testkit::QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
    sa = testkit::MontaConjuntoCompleto();
    testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
    antigo = SemMarcas(sa.um);
  }

  // Where a day's printer data states its flags: its type, its time stamp (10), then the flags
  // (7), the ECF number (3), COO, GNF, GRG, CCF and CFD (6 each), CRO and CRZ (4 each), a
  // counter (4), the version (6), the decimals (2) and the 16 rates (5 each).
  size_t CamposDosDados(int dia) const {
    const size_t tipo = TipoSemMarcas(sa, sa.Primeiro(1, dia));
    EXPECT_EQ(antigo.substr(tipo, 3), "001");
    return tipo + 3 + 10;
  }

  testkit::ConjuntoCompleto sa;
  std::string antigo;
};

TEST_F(QuadrelOldLayoutValues, AMisreadValueIsPutRightFromTheSourceThatFixesIt) {
  ASSERT_EQ(RodaMembros(antigo, sa.dois), 2) << saida;  // the old layout's own warning
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  ASSERT_EQ(saida.find("lida como"), std::string::npos) << saida;
  ASSERT_EQ(saida.find("dados da impressora com"), std::string::npos) << saida;
  const size_t dia1 = CamposDosDados(0), dia2 = CamposDosDados(1);
  // The header's rates: after the model (5), the flags (7), the ECF number (3), the counters
  // (5 of 6, 3 of 4), the version (6) and the decimals (2).
  constexpr size_t kAliquotasCabecalho = 65;
  ASSERT_EQ(antigo.substr(kAliquotasCabecalho, 5), "11800");
  ASSERT_EQ(antigo.substr(dia1 + 60, 5), "11800");
  ASSERT_EQ(antigo.substr(dia2 + 60, 5), "11800");
  // The second slot, which the image names in no reduction: the header and both printer data
  // state it.
  ASSERT_EQ(antigo.substr(kAliquotasCabecalho + 5, 5), "10700");
  ASSERT_EQ(antigo.substr(dia1 + 65, 5), "10700");
  ASSERT_EQ(antigo.substr(dia2 + 65, 5), "10700");
  const std::string m1 = "QM510_12345678.1, byte ";
  const auto contagem = [&](const char* nome, size_t campo, size_t largura, size_t digito) {
    const std::string certo = antigo.substr(campo, largura);
    const std::string lido = UmDigito(antigo, campo + digito).substr(campo, largura);
    return std::string("dados da impressora com ") + nome + " " + lido + " onde a contagem chegou a " + certo + " em " +
           m1 + std::to_string(campo + digito) + ": vale a contagem";
  };
  const auto versao = [&](size_t campo, size_t digito) {
    return "dados da impressora com versao " + UmDigito(antigo, campo + digito).substr(campo, 6) +
           " onde os anteriores dizem " + antigo.substr(campo, 6) + " em " + m1 + std::to_string(campo + digito) +
           ": vale a anterior";
  };
  struct Caso {
    const char* nome;
    size_t byte;  // the digit changed
    std::string aviso;
  };
  const std::vector<Caso> casos = {
      {"a rate of the header", kAliquotasCabecalho + 2,
       "aliquota 01 lida como T19,00% em " + m1 + std::to_string(kAliquotasCabecalho + 2) +
           ", onde a memoria fiscal traz T18,00%, que vale"},
      {"a rate of the first printer data", dia1 + 60 + 2,
       "aliquota 01 lida como T19,00% em " + m1 + std::to_string(dia1 + 60 + 2) +
           ", onde a memoria fiscal traz T18,00%, que vale"},
      {"a rate of the second day's printer data", dia2 + 60 + 3,
       "aliquota 01 lida como T18,10% em " + m1 + std::to_string(dia2 + 60 + 3) +
           ", onde a memoria fiscal traz T18,00%, que vale"},
      {"a rate the image does not name", dia1 + 65 + 4,
       "aliquota 02 lida como T07,01% em " + m1 + std::to_string(dia1 + 65 + 4) +
           ", onde o resto da tabela traz T07,00%, que vale"},
      // The counters the first printer data agreed with.
      {"the second day's CCF", dia2 + 28 + 5, contagem("CCF", dia2 + 28, 6, 5)},
      {"the second day's CCF, a high digit", dia2 + 28 + 2, contagem("CCF", dia2 + 28, 6, 2)},
      {"the second day's COO", dia2 + 10 + 5, contagem("COO", dia2 + 10, 6, 5)},
      {"the second day's GNF", dia2 + 16 + 4, contagem("GNF", dia2 + 16, 6, 4)},
      {"the second day's GRG", dia2 + 22 + 5, contagem("GRG", dia2 + 22, 6, 5)},
      {"the second day's CRZ", dia2 + 44 + 3, contagem("CRZ", dia2 + 44, 4, 3)},
      // Right after the header nothing proved the count yet: the counter's next statement (the
      // day's reduction for the COO, GNF and CRZ, the next printer data for the CCF and GRG)
      // shows which of the two was misread.
      {"the first printer data's COO", dia1 + 10 + 5, contagem("COO", dia1 + 10, 6, 5)},
      {"the first printer data's GNF", dia1 + 16 + 5, contagem("GNF", dia1 + 16, 6, 5)},
      {"the first printer data's GRG", dia1 + 22 + 5, contagem("GRG", dia1 + 22, 6, 5)},
      {"the first printer data's CCF", dia1 + 28 + 5, contagem("CCF", dia1 + 28, 6, 5)},
      {"the first printer data's CRZ", dia1 + 44 + 3, contagem("CRZ", dia1 + 44, 4, 3)},
      // The version sets how the records are read; only its own record changes it.
      {"the second day's version", dia2 + 52 + 1, versao(dia2 + 52, 1)},
      {"the first printer data's version", dia1 + 52 + 2, versao(dia1 + 52, 2)},
      {"the second day's ECF number", dia2 + 7 + 2,
       "dados da impressora com ECF " + UmDigito(antigo, dia2 + 9).substr(dia2 + 7, 3) + " onde os anteriores dizem " +
           antigo.substr(dia2 + 7, 3) + " em " + m1 + std::to_string(dia2 + 9) + ": vale o anterior"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(UmDigito(antigo, c.byte), sa.dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: " + c.aviso + "\n"), std::string::npos) << c.aviso << "\n" << saida;
    // No document with the misread value: none with another rate, none renumbered.
    EXPECT_EQ(testkit::LinhasDosDocumentos(), som);
    EXPECT_EQ(saida.find("gravados com a aliquota lida"), std::string::npos) << saida;
  }
}

// Two counters of one printer data read otherwise: the record was read out of step, not one
// digit misread, and none of its values is taken for a misread one put right.
TEST_F(QuadrelOldLayoutValues, APrinterDataReadOtherwiseInTwoPlacesIsNotPutRight) {
  const size_t dia2 = CamposDosDados(1);
  std::string um = UmDigito(UmDigito(antigo, dia2 + 28 + 5), dia2 + 22 + 5);
  um = UmDigito(um, dia2 + 60 + 2);
  EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
  EXPECT_EQ(saida.find("vale a contagem"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("traz T18,00%, que vale"), std::string::npos) << saida;
}

// A counter of the header misread: the first printer data restates it, and the counter's next
// statement shows the printer data right. Its documents are numbered from the printer data, and
// no count is taken for it.
TEST_F(QuadrelOldLayoutValues, AHeaderCounterMisreadIsRestatedByThePrinterData) {
  ASSERT_EQ(RodaMembros(antigo, sa.dois), 2) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  // After the model (5), the flags (7) and the ECF number (3): the COO, the GNF and, past the
  // GRG (which this printer data states as zero, that is as none), the CCF.
  for (const size_t byte : {15 + 5, 21 + 5, 33 + 5}) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(RodaMembros(UmDigito(antigo, byte), sa.dois), 2) << saida;
    EXPECT_EQ(saida.find("vale a contagem"), std::string::npos) << saida;
    EXPECT_EQ(testkit::LinhasDosDocumentos(), som);
  }
}

}  // namespace
