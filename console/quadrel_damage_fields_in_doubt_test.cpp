// Quadrel end to end: header fields the documents are read or taxed by (the version, the rate
// table, the grand total), one of their digits no digit. The field is in doubt and costs only
// what depends on it: a rate the fiscal-memory image states is taken from it, the grand total
// is stated again by the day's reduction, the version decides only how cancellations and
// tickets read. The capture is not withdrawn whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::CooDaLinha;
using testkit::EstornoRetiradoComSeuCupom;
using testkit::LinhasDosDocumentos;
using testkit::LinhasEmOrdem;

class QuadrelCamposDeLeitura : public testkit::QuadrelE2EBase {};

// The header's block of digits starts after the version mark (7 bytes): model (5), flags (7),
// ECF number (3), six counters, CRO, CRZ, a counter (4 each), then the version (6), the
// decimals (2), 16 rates (5 each) and the GT (18).
constexpr size_t kBloco = 7, kVersao = kBloco + 57, kAliquotas = kBloco + 65, kGT = kBloco + 145;

TEST_F(QuadrelCamposDeLeitura, ANonDigitInAFieldDocumentsAreReadByCostsOnlyWhatDependsOnIt) {
  const auto [um, dois] = Amostra("QM510_12345678", 2, 3);
  ASSERT_EQ(um.compare(0, 3, "\x16\x16\x16"), 0);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = LinhasEmOrdem();
  ASSERT_EQ(som.size(), 3u) << "the joined file and two day files";
  struct Caso {
    size_t byte;
    const char* aviso;  // after "(cabecalho): "
  };
  const Caso casos[] = {
      {kVersao + 1, "em duvida versao"},
      // Slot 2 is in use and the image states it; slot 7 neither (no item is taxed by it).
      {kAliquotas + 5 + 1, "aliquota 2 pela memoria fiscal"},
      {kAliquotas + 6 * 5 + 2, "em duvida aliquota 7"},
      {kGT + 4, "em duvida GT"},
      {kGT + 17, "em duvida GT"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE("byte " + std::to_string(c.byte));
    std::string danificado = um;
    ASSERT_TRUE(danificado[c.byte] >= '0' && danificado[c.byte] <= '9');
    danificado[c.byte] = static_cast<char>(danificado[c.byte] ^ 0x20);
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: dado nao numerico em QM510_12345678.1, byte " + std::to_string(c.byte) +
                         " (cabecalho): " + c.aviso),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("nao contem dados"), std::string::npos) << saida;
    EXPECT_EQ(LinhasEmOrdem(), som) << saida;
  }
}

TEST_F(QuadrelCamposDeLeitura, ARateInDoubtThatNothingSettlesCostsTheCouponsTaxedByIt) {
  Amostra("QM510_12345678", 2, 3);
  // No image: nothing on the tape states the header's rates again.
  std::filesystem::remove("inst/mfd/QM510_12345678.4");
  const std::string um = testkit::ReadFile("inst/mfd/QM510_12345678.1");
  const std::string dois = testkit::ReadFile("inst/mfd/QM510_12345678.2");
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  // The coupons with an item at slot 2 (an E15 line whose rate is that slot's T07,00%).
  std::set<std::string> naAliquota2, outros;
  for (const std::string& l : som) {
    const std::string coo = CooDaLinha(l);
    if (coo.empty()) continue;
    if (l.find("E15") != std::string::npos && l.find("T0700") != std::string::npos) naAliquota2.insert(coo);
  }
  for (const std::string& l : som)
    if (!CooDaLinha(l).empty() && !naAliquota2.count(CooDaLinha(l))) outros.insert(CooDaLinha(l));
  ASSERT_FALSE(naAliquota2.empty());
  ASSERT_FALSE(outros.empty());

  // The unused slot 7 costs nothing; slot 2 costs its coupons.
  for (const size_t slot : {7u, 2u}) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    std::string danificado = um;
    const size_t byte = kAliquotas + (slot - 1) * 5 + 2;
    danificado[byte] = static_cast<char>(danificado[byte] ^ 0x20);
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: dado nao numerico em QM510_12345678.1, byte " + std::to_string(byte) +
                         " (cabecalho): em duvida aliquota " + std::to_string(slot)),
              std::string::npos)
        << saida;
    const std::set<std::string> linhas = LinhasDosDocumentos();
    std::set<std::string> coos;
    for (const std::string& l : linhas) {
      EXPECT_TRUE(som.count(l)) << "foreign line: " << l;
      if (!CooDaLinha(l).empty()) coos.insert(CooDaLinha(l));
    }
    for (const std::string& coo : outros) EXPECT_TRUE(coos.count(coo)) << "COO " << coo << " lost";
    for (const std::string& coo : naAliquota2) EXPECT_EQ(coos.count(coo), slot == 2 ? 0u : 1u) << "COO " << coo;
    if (slot == 2)
      EXPECT_NE(saida.find("na aliquota 02, em duvida no cabecalho: cupom retirado"), std::string::npos) << saida;
  }
}

// The reading's start (a COO) with a byte of no digit: the tape's records start after the
// header's COO all the same, and the image's reductions before them are not written as the
// reading's (read up to the damaged byte, the start took in every earlier one).
TEST_F(QuadrelCamposDeLeitura, AReadingStartInDoubtTakesNoReductionBeforeTheTape) {
  const auto [um, dois] = Amostra("QM510_12345678", 2, 3);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = LinhasEmOrdem();
  // The start's 8 digits follow the user's fields: "00000101" at 204.
  constexpr size_t kInicioLeitura = kBloco + 197;
  ASSERT_EQ(um.compare(kInicioLeitura, 8, "00000101"), 0);
  for (const size_t k : {4u, 7u}) {
    SCOPED_TRACE("byte " + std::to_string(kInicioLeitura + k));
    std::string danificado = um;
    danificado[kInicioLeitura + k] = static_cast<char>(danificado[kInicioLeitura + k] ^ 0x20);
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find("(cabecalho): em duvida inicio da leitura"), std::string::npos) << saida;
    EXPECT_EQ(LinhasEmOrdem(), som) << saida;
  }
}

// A warning longer than the engine's box line is told once, whole, not cut and then whole.
TEST_F(QuadrelCamposDeLeitura, ALongWarningIsToldOnceWhole) {
  const auto [um, dois] = Amostra("QM510_12345678", 1, 2);
  // A byte lost in the software's time: three fields in doubt, a warning of 150 characters.
  const std::string danificado = um.substr(0, kBloco + 175) + um.substr(kBloco + 176);
  EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
  const std::string inteiro =
      "ATENCAO: cabecalho com 1 byte a menos em QM510_12345678.1 entre os bytes 7 e 218: em duvida hora do software "
      "basico; numero do usuario pela memoria fiscal";
  ASSERT_GT(inteiro.size(), 9u + 120u);
  size_t vezes = 0, inteiras = 0;
  for (size_t p = saida.find(inteiro.substr(0, 60)); p != std::string::npos; p = saida.find(inteiro.substr(0, 60), p + 1)) {
    ++vezes;
    if (saida.compare(p, inteiro.size(), inteiro) == 0) ++inteiras;
  }
  EXPECT_EQ(vezes, 1u) << saida;
  EXPECT_EQ(inteiras, 1u) << saida;
}

// A payment reversal whose named COO is misread (a byte lost inside it): withdrawn, and with
// it the coupon it changed, which is the day's last fiscal coupon before it, never a later,
// untouched one the reversal came before.
TEST_F(QuadrelCamposDeLeitura, AReversalWithItsNameMisreadTakesTheCouponItChanged) {
  const testkit::ConjuntoCompleto c = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", c.quatro);
  ASSERT_EQ(RodaMembros(c.um, c.dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  for (const int dia : {0, 1}) {
    const testkit::DocumentoCapturado& estorno = c.Primeiro(43, dia);
    SCOPED_TRACE("reversal COO " + std::to_string(estorno.coo));
    std::set<int> depois;
    const int alterado = c.CupomEstornado(estorno, &depois);
    ASSERT_NE(alterado, 0);
    ASSERT_FALSE(depois.empty());
    // Mark (7), type (3), time stamp (10), duration (7): the named COO's second digit.
    std::string um = c.um;
    um.erase(estorno.inicio1 + 28, 1);
    EXPECT_EQ(RodaMembros(um, c.dois), 2) << saida;
    EstornoRetiradoComSeuCupom(saida, som, alterado, depois);
  }
}

}  // namespace
