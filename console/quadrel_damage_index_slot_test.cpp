// Quadrel end to end: an index read as another slot of its table. A coupon item's tax index
// misread into a fixed totalizer (N1, N2) its day's reduction holds nothing in, as the
// fiscal-memory image beside the tape states it, costs that coupon; a voucher's payment or
// totalizer index read as 00, as a slot with no name or past the table, or a payment's as the
// change slot, costs the voucher (and its cancellation, which changes it). A payment reversal naming a COO that is not its
// day's last coupon, and a payment's text holding a control byte, are caught as they are read,
// before the database meets them. Each told with the byte; every other document written as
// in the sound run, and the run ends with the warning.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::BitVirado;
using testkit::Coos;
using testkit::CoosEscritos;

class QuadrelIndiceDeOutroSlot : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelIndiceDeOutroSlot, AnItemIndexReadAsATotalizerItsReductionHoldsNothingInCostsItsCoupon) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const auto som = testkit::LinhasPorArquivo();
  // The index's first digit, '0', read as '2': 01 and 02 become N1 and N2.
  struct Caso {
    size_t byte;
    int coo;
  };
  for (const Caso& caso : {Caso{864, 104}, Caso{1088, 105}, Caso{1312, 106}}) {
    SCOPED_TRACE("byte " + std::to_string(caso.byte));
    ASSERT_EQ(um[caso.byte], '0');
    EXPECT_EQ(RodaMembros(BitVirado(um, caso.byte, 1), dois), 2) << saida;
    testkit::SoOPerdido(Coos(todas), todas, som, caso.coo, testkit::DiaDaAmostra35(caso.coo));
    EXPECT_NE(saida.find("cupom fiscal COO 000" + std::to_string(caso.coo) + " com item no totalizador N"),
              std::string::npos)
        << saida;
    EXPECT_NE(saida.find("nada traz nele: documento retirado em QM510_12345678.1, byte " + std::to_string(caso.byte)),
              std::string::npos)
        << saida;
  }
}

class QuadrelIndiceDeOutroSlotCompleto : public testkit::QuadrelConjuntoCompletoBase {};

TEST_F(QuadrelIndiceDeOutroSlotCompleto, AnIndexReadAsAnotherSlotCostsItsDocumentOnly) {
  // From the document's mark: a coupon's first item's tax index (first digit), a voucher's item
  // totalizer index (first digit) and its payment index (last digit).
  struct Caso {
    const char* nome;
    int tipo;
    int dia;
    size_t offset;
    int bit;
    const char* aviso;  // names the damage, before the member and the byte
  };
  const Caso casos[] = {
      {"a coupon item's rate 02 read as N2", 26, 0, 66, 1, "nada traz nele: documento retirado em "},
      {"the same on the second day", 26, 1, 66, 1, "nada traz nele: documento retirado em "},
      {"a voucher's payment 01 read as 00", 38, 0, 91, 0, "meio de pagamento fora da tabela: 00 em "},
      {"the same on the second day", 38, 1, 91, 0, "meio de pagamento fora da tabela: 00 em "},
      {"a voucher's payment 01 read as 03, no name", 38, 0, 91, 1, "meio de pagamento 03 sem nome na tabela em "},
      // The change slot is the printer's own, booked at the closing: no one pays in it.
      {"a voucher's payment 01 read as 21, the change", 38, 0, 90, 1, "meio de pagamento 21 e o do troco, que ninguem paga em "},
      {"the same on the second day", 38, 1, 90, 1, "meio de pagamento 21 e o do troco, que ninguem paga em "},
      {"a voucher's totalizer 03 read as 13, no name", 38, 0, 24, 0, "totalizador 13 sem nome na tabela em "},
      {"a voucher's totalizer 03 read as 23, past the table", 38, 0, 24, 1, "totalizador fora da tabela: 23 em "},
      {"a voucher's totalizer 03 read as 43", 38, 0, 24, 2, "totalizador fora da tabela: 43 em "},
      {"a voucher's totalizer 03 read as 83", 38, 0, 24, 3, "totalizador fora da tabela: 83 em "},
  };
  for (const Caso& caso : casos) {
    const testkit::DocumentoCapturado& documento = c.Primeiro(caso.tipo, caso.dia);
    const size_t byte = documento.inicio1 + caso.offset;
    SCOPED_TRACE(std::string(caso.nome) + " (byte " + std::to_string(byte) + " bit " + std::to_string(caso.bit) + ")");
    std::set<int> esperados = Coos(som);
    esperados.erase(documento.coo);
    // A voucher's cancellation follows it, and goes with it.
    if (caso.tipo == 38) esperados.erase(c.Primeiro(39, caso.dia).coo);
    EXPECT_EQ(RodaMembros(BitVirado(c.um, byte, caso.bit), c.dois), 2) << saida;
    EXPECT_EQ(CoosEscritos(som), esperados) << saida;
    const size_t aviso = saida.find(caso.aviso);
    ASSERT_NE(aviso, std::string::npos) << saida;
    // Named at the index's digits: the byte, or the two digits when either may be the damaged one.
    const std::string membro = "QM510_12345678.1, byte";
    EXPECT_EQ(saida.compare(aviso + std::string(caso.aviso).size(), membro.size(), membro), 0) << saida;
    const size_t numero = aviso + std::string(caso.aviso).size() + membro.size();
    const size_t nomeado = std::stoul(saida.substr(saida.find_first_of("0123456789", numero)));
    EXPECT_TRUE(nomeado == byte || nomeado + 1 == byte) << saida;
    // Caught as it was read: the database never met it.
    EXPECT_EQ(saida.find("No current record"), std::string::npos) << saida;
  }
}

TEST_F(QuadrelIndiceDeOutroSlotCompleto, AReversalNamingAnotherDocumentGoesWithTheCouponItChanged) {
  // The named COO's last digit (offset 32 from the mark) read otherwise: 104 as 105 (the
  // voucher after the coupon), 106 (its cancellation) or 100 (further back); on the second day
  // 117 as 115 (an earlier coupon).
  struct Caso {
    int dia;
    int bit;
  };
  for (const Caso& caso : {Caso{0, 0}, Caso{0, 1}, Caso{0, 2}, Caso{1, 1}}) {
    const testkit::DocumentoCapturado& estorno = c.Primeiro(43, caso.dia);
    const size_t byte = estorno.inicio1 + 32;
    SCOPED_TRACE("day " + std::to_string(caso.dia) + ", byte " + std::to_string(byte) + " bit " + std::to_string(caso.bit));
    std::set<int> depois;
    const int alterado = c.CupomEstornado(estorno, &depois);
    EXPECT_EQ(RodaMembros(BitVirado(c.um, byte, caso.bit), c.dois), 2) << saida;
    testkit::EstornoRetiradoComSeuCupom(saida, som, alterado, depois);
    EXPECT_EQ(CoosEscritos(som).count(estorno.coo), 0u) << saida;
    const std::string aviso = "registro 043 retirado: COO 000" + std::to_string(estorno.coo) + " nomeia o COO ";
    const size_t onde = saida.find(aviso);
    ASSERT_NE(onde, std::string::npos) << saida;
    EXPECT_NE(saida.substr(onde + aviso.size(), 6), "000" + std::to_string(alterado)) << saida;
    EXPECT_NE(saida.find("que nao e o do ultimo cupom fiscal do dia (COO 000" + std::to_string(alterado) +
                         ") em QM510_12345678.1, byte " + std::to_string(byte - 5)),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("Banco MFD " + std::to_string(estorno.coo) + ": documento retirado: nomeia"), std::string::npos)
        << saida;
  }
}

TEST_F(QuadrelIndiceDeOutroSlotCompleto, AControlByteInAPaymentTextCostsItsDocumentOnly) {
  // The blank of a coupon's payment text ("CARTAO 1234") read as a NUL.
  const testkit::DocumentoCapturado& cupom = c.Primeiro(26, 0);
  const size_t byte = c.dois.find("CARTAO 1234", cupom.inicio2) + 6;
  ASSERT_LT(byte, cupom.fim2);
  std::set<int> esperados = Coos(som);
  esperados.erase(cupom.coo);
  EXPECT_EQ(RodaMembros(c.um, BitVirado(c.dois, byte, 5)), 2) << saida;
  EXPECT_EQ(CoosEscritos(som), esperados) << saida;
  EXPECT_NE(saida.find("registro 026 retirado: texto do pagamento 'CARTAO"), std::string::npos) << saida;
  EXPECT_NE(saida.find("com o byte de controle 0x00 em QM510_12345678.2, byte " + std::to_string(byte)), std::string::npos)
      << saida;
  EXPECT_EQ(saida.find("Invalid procedure call"), std::string::npos) << saida;
}

}  // namespace
