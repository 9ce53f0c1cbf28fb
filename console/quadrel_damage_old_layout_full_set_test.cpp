// Quadrel end to end on the full set (every record type, two days, with its image) in the old
// layout (no sync marks): a damage costs the damaged document and what it changes, told with
// its member and byte; every other document is written as in the sound run.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

using testkit::BitVirado;

class QuadrelDamageOldLayoutFullSet : public testkit::QuadrelSemMarcasCompletoBase {};

// A payment reversal withdrawn for a stamp read beyond 2031 (its neighbours read in step): the
// coupon whose payment it reversed was written before it unreversed, and goes with it.
TEST_F(QuadrelDamageOldLayoutFullSet, AReversalWithdrawnForItsStampTakesTheCouponItChanged) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const size_t estorno = Tipo(43);
  std::set<int> depois;
  const int alterado = c.CupomEstornado(Doc(43), &depois);
  ASSERT_EQ(um.substr(estorno, 3), "043");
  for (const int bit : {0, 1}) {
    SCOPED_TRACE(bit);
    // The stamp's first digit, '0' read as '1' or '2': a moment beyond 2031.
    const size_t ano = estorno + 3;
    ASSERT_EQ(RodaMembros(BitVirado(um, ano, bit), c.dois), 2) << saida;
    EXPECT_NE(saida.find("data alem de 2031 em QM510_12345678.1, byte " + std::to_string(ano)), std::string::npos)
        << saida;
    testkit::EstornoRetiradoComSeuCupom(saida, som, alterado, depois);
    std::set<int> esperados = coosSom;
    esperados.erase(alterado);
    EXPECT_EQ(testkit::CoosEscritos(som), esperados);
  }
}

// A text end lost or made among a printer data's texts: its names and data stay those in force,
// and the serials and numbers it restates, found a text off, show where its texts end: the
// documents after it read their own texts, the whole day written as in the sound run.
TEST_F(QuadrelDamageOldLayoutFullSet, ATextEndDamagedInThePrinterDataCostsNoDocument) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();
  struct Caso {
    const char* nome;
    int dia;
    size_t byte;  // a text end among the empty texts of the day's printer data
    int bit;      // -1: the byte lost; -2: a text end made before it
  };
  const std::vector<Caso> casos = {
      {"first day, a text end read 0xFE", 0, 419, 0},
      {"second day, a text end read 0x7F", 1, 1065, 7},
      {"second day, a text end lost", 1, 999, -1},
      {"first day, a text end made", 0, 419, -2},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    const auto& dados = Doc(1, k.dia);
    ASSERT_TRUE(k.byte > dados.inicio2 && k.byte < dados.fim2) << dados.inicio2 << " " << dados.fim2;
    ASSERT_EQ(c.dois[k.byte], '\xff');
    std::string dois = c.dois;
    if (k.bit >= 0) dois = BitVirado(dois, k.byte, k.bit);
    else if (k.bit == -1) dois.erase(k.byte, 1);
    else dois.insert(k.byte, 1, '\xff');
    ASSERT_EQ(RodaMembros(um, dois), 2) << saida;
    EXPECT_NE(saida.find("registro 001 com textos danificados ou fora de lugar em QM510_12345678.2"), std::string::npos)
        << saida;
    EXPECT_NE(saida.find("os textos seguintes foram realinhados"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao puderam ser alinhados"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("retirad"), std::string::npos) << saida;
    EXPECT_EQ(testkit::LinhasPorArquivo(), somPorArquivo);
  }
}

// The second member cut on a text's end, with records of every kind past it (some asking no
// texts, a cancellation of a coupon cut off, a reversal): a cut, not texts slipped. The documents
// whose texts end before it stay; those asking texts past it go, and a reversal past it takes
// the coupon it changed, told.
TEST_F(QuadrelDamageOldLayoutFullSet, ASecondMemberCutKeepsTheDocumentsWhoseTextsEndBeforeIt) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  for (const size_t corte : {763u, 802u, 1392u, 1434u}) {
    SCOPED_TRACE(corte);
    ASSERT_EQ(c.dois[corte - 1], '\xff');
    std::set<int> esperados;
    std::set<int> estornados;
    for (const auto& d : c.documentos) {
      if (d.tipo == 43 && d.fim2 > corte) estornados.insert(c.CupomEstornado(d));
      if (coosSom.count(d.coo) != 0 && (d.fim2 <= corte || d.inicio2 == d.fim2)) esperados.insert(d.coo);
    }
    // Told of those read whole before the cut; one cut off goes for its own texts.
    for (const int e : std::set<int>(estornados))
      if (esperados.erase(e) == 0) estornados.erase(e);
    ASSERT_EQ(RodaMembros(um, c.dois.substr(0, corte)), 2) << saida;
    EXPECT_NE(saida.find("captura cortada em QM510_12345678.2, byte " + std::to_string(corte)), std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("nao puderam ser alinhados"), std::string::npos) << saida;
    for (const int e : estornados)
      EXPECT_NE(saida.find("Banco MFD " + std::to_string(e) +
                           ": documento retirado: o estorno de pagamento que o alterou foi retirado"),
                std::string::npos)
          << saida;
    EXPECT_EQ(testkit::CoosEscritos(som), esperados);
  }
}

}  // namespace
