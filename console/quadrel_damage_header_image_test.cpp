// Quadrel end to end: one damaged digit of the `.1` header's fields that the fiscal-memory
// image or the capture's name states again. The image's reductions bound the counters at the
// capture's start (no document before it may have stepped them past its COO): where one reading
// a digit off fits that bound, it is the field. The image's rate table states each rate's kind,
// and the capture is named after its printer's model.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing/quadrel_e2e.h"

namespace {

using testkit::LinhasDosDocumentos;

class QuadrelCabecalhoPelaImagem : public testkit::QuadrelE2EBase {};

// The header's fields follow the version mark (7 bytes).
constexpr size_t kModelo = 7, kCOO = 7 + 15, kGRG = kCOO + 12, kCCF = kCOO + 18, kAliquota1 = 7 + 65,
                 kUsuario = 7 + 178;

TEST_F(QuadrelCabecalhoPelaImagem, ADigitTheImageOrTheNameProvesIsPutRightAndNamed) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(um.substr(kModelo, 5), "10053");
  ASSERT_EQ(um.substr(kCOO, 24), "000100000010000000000050");
  ASSERT_EQ(um.substr(kAliquota1, 5), "11800");
  ASSERT_EQ(um.substr(kUsuario, 16), "0101012010080000");
  ASSERT_TRUE(std::filesystem::exists("inst/mfd/QM510_12345678.4"));
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  ASSERT_GT(som.size(), 100u);

  struct Caso {
    size_t byte;
    int bit;  // -1: the byte lost
    const char* aviso;
    const char* valor;  // what the warning says stands
  };
  const Caso casos[] = {
      // CCF 100050: only 000050 of the readings one digit off stays under the image's bound.
      {kCCF, 0, "CCF 100050 do cabecalho em", "vale 000050"},
      {kCCF + 2, 0, "CCF 001050 do cabecalho em", "vale 000050"},
      // GRG 100000 past the GNF the reductions prove.
      {kGRG, 0, "GRG 100000 do cabecalho em", "vale 000000"},
      // Rate 1's kind read '0': the image holds the rate.
      {kAliquota1, 0, "tipo de aliquota desconhecido '01800' em", "traz T18,00% na aliquota 01, que vale"},
      // A model code of no model, one digit off the name's.
      {kModelo, 0, "codigo de modelo desconhecido '00053' em", "dizem QM510: vale o nome"},
      {kModelo + 3, 0, "codigo de modelo desconhecido '10043' em", "dizem QM510: vale o nome"},
      // A byte of the user's number lost: the places of the slip that read the number and the
      // registration moment as the image's user read them right.
      {kUsuario, -1, "cabecalho com 1 byte a menos em", "numero do usuario pela memoria fiscal"},
      {kUsuario + 1, -1, "cabecalho com 1 byte a menos em", "numero do usuario pela memoria fiscal"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE("byte " + std::to_string(c.byte) + " bit " + std::to_string(c.bit));
    std::string danificado = um;
    if (c.bit < 0) danificado.erase(c.byte, 1);
    else danificado = testkit::BitVirado(um, c.byte, c.bit);
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    const size_t aviso = saida.find(c.aviso);
    ASSERT_NE(aviso, std::string::npos) << saida;
    // The warning names the member and the damaged byte (a slip: the block holding it).
    const std::string linha = saida.substr(aviso, saida.find('\n', aviso) - aviso);
    if (c.bit >= 0)
      EXPECT_NE(linha.find("em QM510_12345678.1, byte " + std::to_string(c.byte)), std::string::npos) << linha;
    EXPECT_NE(linha.find(c.valor), std::string::npos) << linha;
    EXPECT_EQ(LinhasDosDocumentos(), som);
  }
}

TEST_F(QuadrelCabecalhoPelaImagem, WithoutTheImageARateOfNoKindTaxesNoItem) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(um.substr(kAliquota1, 5), "11800");
  std::filesystem::remove("inst/mfd/QM510_12345678.4");
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  size_t naAliquota = 0;
  for (const std::string& l : som) naAliquota += l.find("01T1800") != std::string::npos;
  ASSERT_GT(naAliquota, 0u);

  EXPECT_EQ(RodaMembros(testkit::BitVirado(um, kAliquota1, 0), dois), 2) << saida;
  EXPECT_NE(saida.find("tipo de aliquota desconhecido '01800' em QM510_12345678.1, byte 72"), std::string::npos)
      << saida;
  // What that rate taxed is withdrawn; nothing written with a code of no kind.
  const std::set<std::string> linhas = LinhasDosDocumentos();
  for (const std::string& l : linhas) EXPECT_TRUE(som.count(l)) << l;
  EXPECT_LT(linhas.size(), som.size());
}

}  // namespace
