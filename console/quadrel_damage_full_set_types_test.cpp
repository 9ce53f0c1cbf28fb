// Quadrel end to end on the full set: a byte made in a payment reversal's mark or time stamp,
// and the type of a record of fixed form damaged.
// A byte made in the mark's last place is the mark one byte long, the reversal read whole; one
// made in its stamp costs the reversal and the coupon it changed, not the documents before it
// (its stamp, read earlier, is no proof against theirs) nor those after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::Coos;
using testkit::LinhasDosDocumentos;

class QuadrelTiposDoConjunto : public testkit::QuadrelConjuntoCompletoBase {};

TEST_F(QuadrelTiposDoConjunto, AByteMadeInAReversalCostsItAndTheCouponItChangedAtMost) {
  struct Caso {
    size_t offset;  // from the reversal's mark: offset (3-6), type (7-9), time stamp (10-19)
    bool inteiro;   // read whole: every document as the sound run
  };
  const Caso casos[] = {{6, true}, {15, false}, {16, false}};
  for (const int dia : {0, 1}) {
    const testkit::DocumentoCapturado& estorno = c.Primeiro(43, dia);
    const int alterado = c.CupomEstornado(estorno);
    ASSERT_NE(alterado, 0);
    for (const Caso& caso : casos) {
      SCOPED_TRACE("reversal COO " + std::to_string(estorno.coo) + ", '0' made at offset " +
                   std::to_string(caso.offset));
      std::string um = c.um;
      um.insert(estorno.inicio1 + caso.offset, 1, '0');
      EXPECT_EQ(RodaMembros(um, c.dois), 2) << saida;
      const std::set<std::string> linhas = LinhasDosDocumentos();
      for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
      if (caso.inteiro) {
        EXPECT_EQ(linhas, som);
        EXPECT_NE(saida.find("marca de sincronismo com 1 byte a mais em QM510_12345678.1, bytes " +
                             std::to_string(estorno.inicio1)),
                  std::string::npos)
            << saida;
        continue;
      }
      std::set<int> esperados = Coos(som);
      esperados.erase(alterado);
      EXPECT_EQ(Coos(linhas), esperados);
      EXPECT_NE(saida.find("Banco MFD " + std::to_string(alterado) +
                           ": documento retirado: o estorno de pagamento que o alterou foi retirado"),
                std::string::npos)
          << saida;
    }
  }
}

// A damaged type digit of a record of fixed form (a reversal, a voucher's or a coupon's
// cancellation): the stretch up to the next mark reads whole as that form, and is counted as
// that record, withdrawn. The count goes on, so the documents after it stay; what it changed
// (the coupon a reversal changed, the document a cancellation cancelled) goes with it.
TEST_F(QuadrelTiposDoConjunto, ARecordOfFixedFormWithItsTypeDamagedCostsItAndWhatItChanged) {
  enum Dano { kRemovido, kBit0, kZeroPosto };
  struct Caso {
    int tipo;
    size_t digito;  // of the type, from 0
    Dano dano;
  };
  const Caso casos[] = {{43, 0, kRemovido}, {43, 1, kBit0}, {43, 2, kZeroPosto}, {39, 0, kBit0},
                        {39, 1, kRemovido}, {39, 2, kBit0}, {29, 0, kRemovido}, {29, 2, kBit0}};
  for (const int dia : {0, 1}) {
    for (const Caso& caso : casos) {
      const testkit::DocumentoCapturado& registro = c.Primeiro(caso.tipo, dia);
      // What goes with it: the coupon a reversal changed; the document right before a cancellation.
      int alterado = 0;
      if (caso.tipo == 43) {
        alterado = c.CupomEstornado(registro);
      } else {
        for (const auto& d : c.documentos)
          if (d.fim1 == registro.inicio1) alterado = d.coo;
      }
      ASSERT_NE(alterado, 0);
      const size_t byte = registro.inicio1 + 7 + caso.digito;
      SCOPED_TRACE("type " + std::to_string(caso.tipo) + " of day " + std::to_string(dia) + ", byte " +
                   std::to_string(byte) + (caso.dano == kRemovido ? " removed" : caso.dano == kBit0 ? " bit 0" : " '0' made"));
      std::string um = c.um;
      if (caso.dano == kRemovido) um.erase(byte, 1);
      else if (caso.dano == kBit0) um = testkit::BitVirado(um, byte, 0);
      else um.insert(byte, 1, '0');
      EXPECT_EQ(RodaMembros(um, c.dois), 2) << saida;
      const std::set<std::string> linhas = LinhasDosDocumentos();
      for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
      std::set<int> esperados = Coos(som);
      esperados.erase(alterado);
      esperados.erase(registro.coo);
      std::set<int> escritos = Coos(linhas);
      escritos.erase(registro.coo);
      EXPECT_EQ(escritos, esperados);
    }
  }
}

// A withdrawal's type read as a reversal's (041 as 043): the COO it names, read from the
// withdrawal's zeros, is no document's, and no coupon's number damaged once. It changed no
// coupon: it goes alone, and the day's last coupon, changed by its own reversal after it, stays.
TEST_F(QuadrelTiposDoConjunto, AWithdrawalReadAsAReversalCostsItAlone) {
  for (const int dia : {0, 1}) {
    const testkit::DocumentoCapturado& sangria = c.Primeiro(41, dia);
    const size_t byte = sangria.inicio1 + 9;
    SCOPED_TRACE("withdrawal COO " + std::to_string(sangria.coo) + ", byte " + std::to_string(byte));
    ASSERT_EQ(c.um[byte], '1');
    EXPECT_EQ(RodaMembros(testkit::BitVirado(c.um, byte, 1), c.dois), 2) << saida;
    char dito[96];
    std::snprintf(dito, sizeof dito, "registro 043 retirado: COO %06d nomeia o COO 000000, que nenhum documento tem",
                  sangria.coo);
    EXPECT_NE(saida.find(dito), std::string::npos) << saida;
    EXPECT_EQ(saida.find("o estorno de pagamento que o alterou foi retirado"), std::string::npos) << saida;
    const std::set<std::string> linhas = LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    std::set<int> esperados = Coos(som);
    esperados.erase(sangria.coo);
    EXPECT_EQ(Coos(linhas), esperados);
  }
}

// A coupon's cancellation with its type read as a voucher's ("039"): one of it and the coupon
// before it was misread, so both go, and the coupons after it, numbered by a CCF the misread
// type did not step. The day's reduction states the COO and CRZ the count reached and a GNF
// one off, the step the misread type took: it is the printer's, and stays with its day file.
TEST_F(QuadrelTiposDoConjunto, ACancellationReadAsAnotherKindsKeepsTheDaysReduction) {
  for (const int dia : {0, 1}) {
    const testkit::DocumentoCapturado& cancelamento = c.Primeiro(29, dia);
    const testkit::DocumentoCapturado& reducao = c.Primeiro(2, dia);
    const size_t byte = cancelamento.inicio1 + 7 + 1;
    SCOPED_TRACE("day " + std::to_string(dia) + ", byte " + std::to_string(byte));
    ASSERT_EQ(c.um.substr(byte - 1, 3), "029");
    std::set<int> perdidos{cancelamento.coo};
    for (const auto& d : c.documentos) {
      if (d.fim1 == cancelamento.inicio1) perdidos.insert(d.coo);
      if (d.tipo == 26 && d.inicio1 > cancelamento.inicio1 && d.inicio1 < reducao.inicio1) perdidos.insert(d.coo);
    }
    EXPECT_EQ(RodaMembros(testkit::BitVirado(c.um, byte, 0), c.dois), 2) << saida;
    EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << saida;
    EXPECT_NE(saida.find("o cancelamento seguinte e de outro tipo de documento em QM510_12345678.1, byte " +
                         std::to_string(cancelamento.inicio1 + 7)),
              std::string::npos)
        << saida;
    const std::set<std::string> linhas = LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    std::set<int> esperados = Coos(som);
    for (const int coo : perdidos) esperados.erase(coo);
    EXPECT_EQ(Coos(linhas), esperados);
    // The reduction's day file, with its E12 line as the sound run's.
    std::string arquivo;
    for (const std::string& l : som)
      if (l.find('|') != std::string::npos && testkit::CooDaLinha(l) == std::to_string(1000000 + reducao.coo).substr(1))
        arquivo = l.substr(0, l.find('|'));
    ASSERT_FALSE(arquivo.empty());
    size_t e12 = 0;
    for (const std::string& l : som)
      if (l.rfind(arquivo + "|E12", 0) == 0) {
        EXPECT_EQ(linhas.count(l), 1u) << l;
        ++e12;
      }
    EXPECT_EQ(e12, 1u);
  }
}

// A byte made or lost in the last reduction's time stamp: its COO and CRZ, read a byte off,
// state the count, so it was that reduction and no cancellation of the coupon before it, nor
// a reversal lost. It goes alone.
TEST_F(QuadrelTiposDoConjunto, AReductionOneByteOffInItsStampKeepsTheCouponBeforeIt) {
  const testkit::DocumentoCapturado& reducao = c.Primeiro(2, 1);
  int antes = 0;
  for (const auto& d : c.documentos)
    if (d.fim1 == reducao.inicio1) antes = d.coo;
  ASSERT_NE(antes, 0);
  // Mark (7), type (3), sub-code (2), then the stamp's ten digits.
  for (const size_t offset : {size_t{12}, size_t{18}, size_t{21}}) {
    for (const bool removido : {false, true}) {
      SCOPED_TRACE("offset " + std::to_string(offset) + (removido ? " removed" : " 0xFF made"));
      std::string um = c.um;
      if (removido) um.erase(reducao.inicio1 + offset, 1);
      else um.insert(reducao.inicio1 + offset, 1, '\xff');
      EXPECT_EQ(RodaMembros(um, c.dois), 2) << saida;
      EXPECT_EQ(saida.find("pode ser o seu cancelamento"), std::string::npos) << saida;
      const std::set<std::string> linhas = LinhasDosDocumentos();
      for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
      std::set<int> esperados = Coos(som);
      esperados.erase(reducao.coo);
      std::set<int> escritos = Coos(linhas);
      escritos.erase(reducao.coo);
      EXPECT_EQ(escritos, esperados);
      EXPECT_EQ(escritos.count(antes), 1u);
    }
  }
}

// A digit of a non-fiscal voucher's item amount damaged: its subtotal disagrees, and it goes
// alone, read in step. Its cancellation, right after it, would cancel none: it goes with it,
// told by itself, and the count goes on with every later document written.
TEST_F(QuadrelTiposDoConjunto, AVoucherWithdrawnForAnAmountTakesItsCancellationTold) {
  constexpr size_t kValorDoItem = 26;  // from the voucher's mark: type, opening, the item's sub-code
  for (const int dia : {0, 1}) {
    const testkit::DocumentoCapturado& voucher = c.Primeiro(38, dia);
    const testkit::DocumentoCapturado& cancelamento = c.Primeiro(39, dia);
    ASSERT_EQ(cancelamento.inicio1, voucher.fim1);
    const size_t byte = voucher.inicio1 + kValorDoItem;
    SCOPED_TRACE("voucher COO " + std::to_string(voucher.coo) + ", byte " + std::to_string(byte));
    EXPECT_EQ(RodaMembros(testkit::BitVirado(c.um, byte, 0), c.dois), 2) << saida;
    EXPECT_NE(saida.find("subtotal nao confere com a soma dos itens em QM510_12345678.1, byte"), std::string::npos)
        << saida;
    char dito[128];
    std::snprintf(dito, sizeof dito, "registro 039 retirado: altera o documento COO %06d, que foi retirado", voucher.coo);
    EXPECT_NE(saida.find(dito + std::string(" em QM510_12345678.1, byte ") + std::to_string(cancelamento.inicio1 + 7)),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("ate o fim da captura"), std::string::npos) << saida;
    const std::set<std::string> linhas = LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    std::set<int> esperados = Coos(som);
    esperados.erase(voucher.coo);
    esperados.erase(cancelamento.coo);
    EXPECT_EQ(Coos(linhas), esperados);
  }
}

}  // namespace
