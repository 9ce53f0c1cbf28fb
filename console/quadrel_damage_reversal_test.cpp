// Quadrel end to end: a payment reversal withdrawn for damage. The coupon it changed is the
// day's last fiscal coupon before it, written before it unchanged: that coupon goes with it,
// whatever the damage left of the name it states, and the coupons after it stay. A reversal
// moves no more than that coupon paid by the means it reverses, between programmed means: a
// digit misread past that is damage, and no day's total by means of payment goes below zero.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::EstornoRetiradoComSeuCupom;
using testkit::LinhasDosDocumentos;
using testkit::LinhasPorArquivo;

class QuadrelEstornoRetirado : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelEstornoRetirado, TakesTheCouponItChangedAndNoLaterOne) {
  const testkit::ConjuntoCompleto c = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", c.quatro);
  ASSERT_EQ(RodaMembros(c.um, c.dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  // Offsets in the reversal's record: mark (7), type (3), time stamp (10), duration (7), then
  // the named COO. A byte lost or slipped in ahead of the name leaves it misread or empty.
  struct Caso {
    size_t offset;
    int inserido;  // -1: the byte is removed
  };
  const Caso casos[] = {{10, -1}, {16, 0xFF}, {16, '0'}, {30, -1}, {32, -1}};
  for (const int dia : {0, 1}) {
    const testkit::DocumentoCapturado& estorno = c.Primeiro(43, dia);
    std::set<int> depois;
    const int alterado = c.CupomEstornado(estorno, &depois);
    ASSERT_NE(alterado, 0);
    ASSERT_FALSE(depois.empty());
    for (const Caso& caso : casos) {
      SCOPED_TRACE("reversal COO " + std::to_string(estorno.coo) + ", offset " + std::to_string(caso.offset) +
                   (caso.inserido < 0 ? " removed" : " inserted " + std::to_string(caso.inserido)));
      std::string um = c.um;
      if (caso.inserido < 0) um.erase(estorno.inicio1 + caso.offset, 1);
      else um.insert(estorno.inicio1 + caso.offset, 1, static_cast<char>(caso.inserido));
      EXPECT_EQ(RodaMembros(um, c.dois), 2) << saida;
      EstornoRetiradoComSeuCupom(saida, som, alterado, depois);
    }
  }
}

TEST_F(QuadrelEstornoRetirado, BytesLostInItsTextTakeTheCouponItChanged) {
  const testkit::ConjuntoCompleto c = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", c.quatro);
  ASSERT_EQ(RodaMembros(c.um, c.dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  for (const int dia : {0, 1}) {
    const testkit::DocumentoCapturado& estorno = c.Primeiro(43, dia);
    ASSERT_EQ(c.dois.substr(estorno.inicio2, 8), "ESTORNO\xff");
    std::set<int> depois;
    const int alterado = c.CupomEstornado(estorno, &depois);
    SCOPED_TRACE("reversal COO " + std::to_string(estorno.coo));
    // Its text's last letter, its end and the next text's first letters.
    std::string dois = c.dois;
    dois.erase(estorno.inicio2 + 6, 4);
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    EXPECT_NE(saida.find("registro 043 retirado: 4 bytes perdidos em QM510_12345678.2 entre os bytes " +
                         std::to_string(estorno.inicio2)),
              std::string::npos)
        << saida;
    EstornoRetiradoComSeuCupom(saida, som, alterado, depois);
    std::set<int> esperados = testkit::Coos(som);
    esperados.erase(alterado);
    esperados.erase(estorno.coo);
    EXPECT_EQ(testkit::Coos(LinhasDosDocumentos()), esperados);
  }
}

TEST_F(QuadrelEstornoRetirado, AnAmountBeyondWhatTheCouponPaidTakesTheCouponItChanged) {
  const testkit::ConjuntoCompleto c = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", c.quatro);
  ASSERT_EQ(RodaMembros(c.um, c.dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  const std::map<std::string, std::set<std::string>> somPorArquivo = LinhasPorArquivo();
  // Offsets in the reversal's record: mark (7), type (3), time stamp (10), duration (7), the
  // named COO (6), then the amount (12 digits: 000000002600, the whole 26,00 the coupon paid in
  // cash), the means reversed (01) and the means it goes to (02).
  struct Caso {
    int dia;
    size_t offset;
    int bit;
    size_t campo;       // the offset of the field the warning names
    const char* aviso;  // what it says, before the member and byte
  };
  const Caso casos[] = {
      // 1.000.000.026,00: the day's cash total would go far below zero.
      {0, 33, 0, 33, "estorno de 1000000026,00 pelo meio 01 acima do que o COO 000104 pagou por ele"},
      {0, 37, 0, 33, "estorno de 100026,00 pelo meio 01 acima do que o COO 000104 pagou por ele"},
      {1, 33, 0, 33, "estorno de 1000000026,00 pelo meio 01 acima do que o COO 000117 pagou por ele"},
      // One cent past it.
      {1, 44, 0, 33, "estorno de 26,01 pelo meio 01 acima do que o COO 000117 pagou por ele"},
      {0, 41, 0, 33, "estorno de 36,00 pelo meio 01 acima do que o COO 000104 pagou por ele"},
      // 02 read as 12, 03 and 00: a means with no name in the table.
      {0, 47, 0, 47, "meio de pagamento 12 sem nome na tabela"},
      {1, 48, 0, 47, "meio de pagamento 03 sem nome na tabela"},
      {0, 48, 1, 47, "meio de pagamento 00 sem nome na tabela"},
  };
  for (const Caso& caso : casos) {
    const testkit::DocumentoCapturado& estorno = c.Primeiro(43, caso.dia);
    std::set<int> depois;
    const int alterado = c.CupomEstornado(estorno, &depois);
    SCOPED_TRACE("reversal COO " + std::to_string(estorno.coo) + ", offset " + std::to_string(caso.offset) + " bit " +
                 std::to_string(caso.bit));
    EXPECT_EQ(RodaMembros(testkit::BitVirado(c.um, estorno.inicio1 + caso.offset, caso.bit), c.dois), 2) << saida;
    EXPECT_NE(saida.find(std::string(caso.aviso) + " em QM510_12345678.1, byte " +
                         std::to_string(estorno.inicio1 + caso.campo)),
              std::string::npos)
        << saida;
    EstornoRetiradoComSeuCupom(saida, som, alterado, depois);
    // Every other document as in the sound run, the other day's file whole.
    std::set<int> esperados = testkit::Coos(som);
    esperados.erase(alterado);
    esperados.erase(estorno.coo);
    EXPECT_EQ(testkit::Coos(LinhasDosDocumentos()), esperados);
    const auto arquivos = LinhasPorArquivo();
    for (const auto& [nome, linhas] : somPorArquivo) {
      if (nome == "CTP" || testkit::Coos(linhas).count(alterado) != 0) continue;
      ASSERT_EQ(arquivos.count(nome), 1u) << nome;
      EXPECT_EQ(arquivos.at(nome), linhas) << nome;
    }
    // A day's total by means of payment is the sound run's, never one the reversal drove below zero.
    for (const std::string& l : LinhasDosDocumentos())
      if (l.rfind("E18", 0) == 0 || l.find("|E18") != std::string::npos) {
        EXPECT_EQ(som.count(l), 1u) << l;
      }
  }
}

}  // namespace
