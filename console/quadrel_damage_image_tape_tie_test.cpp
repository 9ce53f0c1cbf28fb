// Quadrel end to end: where the fiscal-memory image and the tape disagree and nothing tells which
// is damaged, neither value is written: the record line of the field is withdrawn, and the
// warning names both places. A reduction's dates in such a tie are told at the digit that differs.
// A payment or rate index outside its table is told at the digit misread, or at the field where
// either digit could be. And a cut right before the day's reduction, whose COO in the image
// follows the record cut, lost no payment reversal: the day's last coupon stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelEmpateImagemFita : public testkit::QuadrelE2EBase {};

constexpr char kImagem[] = "inst/mfd/QM510_12345678.4";

// The lines of a record file of the image (E05, E08) among a run's lines, in the joined file or a
// day file.
bool DoRegistro(const std::string& linha, const std::string& registro) {
  const size_t barra = linha.find('|');
  return linha.compare(barra == std::string::npos ? 0 : barra + 1, 3, registro) == 0;
}

TEST_F(QuadrelEmpateImagemFita, ATieOfTheHeadersTextsWithdrawsItsLineAndWritesNeither) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasDosDocumentos();
  // The GT's encoding and the device's serial among stream 2's header texts.
  const size_t gt = dois.find(std::string("ABCDEFGHIJ") + '\xFF');
  const size_t dispositivo = dois.find("MFD0000000000000001");
  ASSERT_EQ(gt, 85u);
  ASSERT_EQ(dispositivo + 3, 180u);

  struct Caso {
    size_t byte;
    int bit;
    const char* registro;  // the record whose line goes
    size_t byteImagem;     // the image's byte named beside the tape's
  };
  // Each misread leaves a value of its form on the tape: the image's or the tape's may be the damaged one.
  const Caso casos[] = {
      {gt, 0, "E05", 1024}, {gt, 4, "E05", 1024}, {gt, 5, "E05", 1024},
      {dispositivo + 3, 0, "E08", 2051}, {dispositivo + 3, 1, "E08", 2051}, {dispositivo + 3, 3, "E08", 2051},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.byte) + " bit " + std::to_string(c.bit));
    EXPECT_EQ(RodaMembros(um, testkit::BitVirado(dois, c.byte, c.bit)), 2) << saida;
    EXPECT_NE(saida.find("em QM510_12345678.4, byte " + std::to_string(c.byteImagem) + ", onde QM510_12345678.2, byte " +
                         std::to_string(c.byte) + ", traz"),
              std::string::npos)
        << saida;
    EXPECT_NE(saida.find(std::string("nada mostra qual dos dois esta danificado, registro ") + c.registro + " 1 retirado"),
              std::string::npos)
        << saida;
    std::set<std::string> esperadas;
    for (const std::string& l : som)
      if (!DoRegistro(l, c.registro)) esperadas.insert(l);
    EXPECT_LT(esperadas.size(), som.size());
    EXPECT_EQ(testkit::LinhasDosDocumentos(), esperadas);
  }
}

// The user's CNPJ differs by a digit between the tape's header and the image, both failing their
// check digits (the sample's own CNPJ fails them): neither is written. Every record line that
// carries it keeps it blank, every other line is the sound run's.
TEST_F(QuadrelEmpateImagemFita, ATieOfTheUsersCnpjLeavesItBlankInEveryLineThatCarriesIt) {
  const auto [marcado, dois] = Amostra("QM510_12345678", 3, 5);
  const std::string cnpj = "12345678000199";
  const size_t fita = dois.find(cnpj + '\xFF');
  ASSERT_EQ(fita, 218u);
  constexpr size_t kImagemCnpj = 4096 + 10;
  // The image's place of each tape digit: two, a point, three, a point, three, a slash, four.
  const auto naImagem = [](size_t k) { return kImagemCnpj + k + (k >= 2) + (k >= 5) + (k >= 8) + (k >= 12); };
  const auto emBranco = [&](const std::set<std::string>& linhas) {
    std::set<std::string> r;
    for (std::string l : linhas) {
      const size_t barra = l.find('|'), i = barra == std::string::npos ? 0 : barra + 1;
      const size_t campo = l.compare(i, 3, "E01") == 0 ? 98
                           : l.compare(i, 3, "E02") == 0 || l.compare(i, 3, "E05") == 0 ||
                                   l.compare(i, 3, "E06") == 0 || l.compare(i, 3, "E08") == 0
                               ? 44
                               : 0;
      if (campo != 0 && l.compare(i + campo, 14, cnpj) == 0) l.replace(i + campo, 14, 14, ' ');
      r.insert(l);
    }
    return r;
  };
  struct Caso {
    bool semMarcas;  // the old layout
    size_t digito;
    int bit;
  };
  const Caso casos[] = {{false, 1, 0}, {false, 12, 0}, {true, 2, 0}, {true, 6, 0}, {true, 10, 0}};
  for (const bool semMarcas : {false, true}) {
    const std::string um = semMarcas ? testkit::SemMarcas(marcado) : marcado;
    ASSERT_EQ(RodaMembros(um, dois), semMarcas ? 2 : 0) << saida;
    const auto som = testkit::LinhasDosDocumentos();
    const auto esperadas = emBranco(som);
    ASSERT_NE(esperadas, som);
    for (const Caso& c : casos) {
      if (c.semMarcas != semMarcas) continue;
      const size_t byte = fita + c.digito;
      SCOPED_TRACE(std::string(semMarcas ? "old layout" : "marked") + ", byte " + std::to_string(byte));
      EXPECT_EQ(RodaMembros(um, testkit::BitVirado(dois, byte, c.bit)), 2) << saida;
      EXPECT_NE(saida.find("em QM510_12345678.4, byte " + std::to_string(naImagem(c.digito)) +
                           ", onde QM510_12345678.2, byte " + std::to_string(byte) + ", traz"),
                std::string::npos)
          << saida;
      EXPECT_NE(saida.find("nada mostra qual dos dois esta danificado, CNPJ deixado em branco nos registros"),
                std::string::npos)
          << saida;
      EXPECT_EQ(testkit::LinhasDosDocumentos(), esperadas);
    }
  }
}

TEST_F(QuadrelEmpateImagemFita, AReductionsDatesInATieAreToldAtTheDigitThatDiffers) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  // The first reduction's type and sub-code; its moment (10 digits) from 1556: 1561 is a digit of its hour.
  ASSERT_EQ(um.substr(1551, 5), "00201");
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  EXPECT_EQ(RodaMembros(testkit::BitVirado(um, 1561, 2), dois), 2) << saida;
  EXPECT_NE(saida.find("reducao Z CRZ 000005 com data do movimento e data 10/12/2010 e 11/12/2010 05:06:40 em "
                       "QM510_12345678.1, byte 1561, em ordem"),
            std::string::npos)
      << saida;
}

// A reduction's moment misread on the tape into another that keeps its dates in order, the
// image's differing: nothing shows which is damaged, so neither is written. The reduction's E12
// line and its E16 "RZ" line keep the date or the time that differs blank, in the joined file and
// the day file, whose name the movement day keeps; every other line is the sound run's.
TEST_F(QuadrelEmpateImagemFita, ATieOfAReductionsMomentLeavesItBlankInItsLines) {
  const auto [amostra, amostra2] = Amostra("QM510_12345678", 3, 5);
  const std::string imagemAmostra = testkit::ReadFile(kImagem);
  const testkit::ConjuntoCompleto completo = testkit::MontaConjuntoCompleto(2);
  struct Caso {
    bool completo;  // the full set, else the sample
    size_t byte;
    int bit;
    int crz, coo;
    bool data, hora;  // what is left blank
    const char* aviso;
  };
  const Caso casos[] = {
      {false, 1561, 2, 5, 109, true, true, "byte 1561, em ordem, onde a memoria fiscal em QM510_12345678.4, byte 10240,"},
      {true, 3736, 0, 6, 126, false, true, "byte 3736, em ordem, onde a memoria fiscal em QM510_12345678.4, byte 10755,"},
      {true, 3736, 2, 6, 126, true, true, "byte 3736, em ordem, onde a memoria fiscal em QM510_12345678.4, byte 10752,"},
      {true, 1616, 1, 5, 113, false, true, "byte 1616, em ordem, onde a memoria fiscal em QM510_12345678.4, byte 10243,"},
  };
  for (const bool doCompleto : {false, true}) {
    const std::string& um = doCompleto ? completo.um : amostra;
    const std::string& dois = doCompleto ? completo.dois : amostra2;
    testkit::WriteFile(kImagem, doCompleto ? completo.quatro : imagemAmostra);
    ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
    const auto som = testkit::LinhasDosDocumentos();
    for (const Caso& c : casos) {
      if (c.completo != doCompleto) continue;
      SCOPED_TRACE(std::string(doCompleto ? "full" : "sample") + ", byte " + std::to_string(c.byte) + " bit " +
                   std::to_string(c.bit));
      char crz[8], coo[8];
      std::snprintf(crz, sizeof crz, "%06d", c.crz);
      std::snprintf(coo, sizeof coo, "%06d", c.coo);
      std::set<std::string> esperadas;
      size_t mudadas = 0;
      for (std::string l : som) {
        const size_t barra = l.find('|'), i = barra == std::string::npos ? 0 : barra + 1;
        // E12: its CRZ at 46, its date and time at 72; E16: its COO at 46, "RZ" at 74, date and time at 76.
        size_t data = 0;
        if (l.compare(i, 3, "E12") == 0 && l.compare(i + 46, 6, crz) == 0) data = i + 72;
        if (l.compare(i, 3, "E16") == 0 && l.compare(i + 46, 6, coo) == 0 && l.compare(i + 74, 2, "RZ") == 0)
          data = i + 76;
        if (data != 0) {
          if (c.data) l.replace(data, 8, 8, ' ');
          if (c.hora) l.replace(data + 8, 6, 6, ' ');
          ++mudadas;
        }
        esperadas.insert(l);
      }
      EXPECT_EQ(mudadas, 4u);  // in the joined file and in the day file
      EXPECT_EQ(RodaMembros(testkit::BitVirado(um, c.byte, c.bit), dois), 2) << saida;
      EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
      EXPECT_NE(saida.find(std::string(": nada mostra qual dos dois esta danificado, ") +
                           (c.data ? "data e hora" : "hora") + " da reducao deixada em branco nos registros"),
                std::string::npos)
          << saida;
      EXPECT_EQ(testkit::LinhasDosDocumentos(), esperadas);
    }
  }
  testkit::WriteFile(kImagem, imagemAmostra);
}

TEST_F(QuadrelEmpateImagemFita, AnIndexOutOfItsTableIsToldWhereItStands) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  // The second coupon's payment index "01" at 455: its first digit read as 4 or 8 leaves no
  // second digit that makes it one of the table.
  ASSERT_EQ(um.substr(455, 2), "01");
  struct Caso {
    size_t byte;
    int bit;
    const char* aviso;
  };
  const Caso casos[] = {
      {455, 2, "COO 000102: Registro 026 com indice de meio de pagamento fora da tabela: 41 em QM510_12345678.1, byte 455"},
      {455, 3, "COO 000102: Registro 026 com indice de meio de pagamento fora da tabela: 81 em QM510_12345678.1, byte 455"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.byte) + " bit " + std::to_string(c.bit));
    EXPECT_EQ(RodaMembros(testkit::BitVirado(um, c.byte, c.bit), dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
  }
}

TEST_F(QuadrelEmpateImagemFita, ACutTheImagesReductionLeavesNoRoomAfterKeepsTheDaysLastCoupon) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  const std::string quatro = testkit::ReadFile(kImagem);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasEmOrdem();
  // The record before the first reduction, a management report (045, COO 108) cut inside; the
  // reduction (COO 109) follows it in the image.
  ASSERT_EQ(um.substr(1516, 3), "045");
  ASSERT_EQ(um.substr(1551, 5), "00201");
  std::set<std::string> coupon106;
  for (const std::string& l : som.at("CTP"))
    if (testkit::CooDaLinha(l) == "000106") coupon106.insert(l);
  ASSERT_FALSE(coupon106.empty());

  for (const bool comImagem : {true, false}) {
    SCOPED_TRACE(comImagem ? "with the image" : "without the image");
    if (comImagem)
      testkit::WriteFile(kImagem, quatro);
    else
      std::filesystem::remove(kImagem);
    EXPECT_EQ(RodaMembros(um.substr(0, 1530), dois), 2) << saida;
    EXPECT_NE(saida.find("captura cortada em QM510_12345678.1, byte 1530"), std::string::npos) << saida;
    const auto linhas = testkit::LinhasEmOrdem();
    std::set<std::string> escritas;
    if (linhas.count("CTP") != 0)
      for (const std::string& l : linhas.at("CTP"))
        if (coupon106.count(l) != 0) escritas.insert(l);
    if (comImagem) {
      // Nothing but the reduction follows the report cut: no reversal was lost.
      EXPECT_EQ(saida.find("podem conter um estorno de pagamento"), std::string::npos) << saida;
      EXPECT_EQ(escritas, coupon106);
    } else {
      EXPECT_NE(saida.find("podem conter um estorno de pagamento"), std::string::npos) << saida;
      EXPECT_TRUE(escritas.empty());
    }
  }
  testkit::WriteFile(kImagem, quatro);
}

}  // namespace
