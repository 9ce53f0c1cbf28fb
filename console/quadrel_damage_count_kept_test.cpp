// Quadrel end to end: one byte damaged inside a record of the sample capture (three days, no
// printer data per day), or one in each of two records. The record is withdrawn with a warning;
// what it was read with never moves the count nor another day's totals, so every other document
// is written as in the sound run and no line is one the sound run lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

using testkit::Coos;
using testkit::LinhasPorArquivo;

class QuadrelRegistroDanificado : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelRegistroDanificado, AWithdrawnRecordCostsItselfAndNoOtherDocumentOrDay) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = LinhasPorArquivo();
  ASSERT_EQ(som.count("CTP"), 1u);
  const std::set<std::string>& sons = som.at("CTP");
  enum Operacao { Remove, Inverte, InsereZero };
  struct Dano {
    const char* tipo;  // the record damaged: its type and which of them (from 0)
    int qual;
    size_t byte;  // from the record's type
    Operacao operacao;
  };
  struct Caso {
    const char* nome;
    const char* tipo;  // the record damaged: its type and which of them (from 0)
    int qual;
    size_t byte;  // from the record's type
    Operacao operacao;
    std::set<int> retirados;  // the COOs withdrawn
    Dano outro = {nullptr, 0, 0, Remove};  // a second damage, in a later record
  };
  const Caso casos[] = {
      // Its COO and CRZ then read shifted; the next day's reduction states the count.
      {"a byte lost in the second day's reduction", "002", 1, 6, Remove, {118}},
      // Read on as a cancelled coupon that never closed. One record far longer than a
      // cancellation, it cancelled nothing: the one before it stays. The next day's first
      // coupon keeps its change.
      {"a bit flipped in the second day's last coupon", "026", 9, 139, Inverte, {115}},
      // The first day's reduction misread past its numbers puts the count in doubt; the second
      // day's, misread from its stamp on, settles nothing and never becomes the count: the third
      // day's reduction shows the count was right, and each costs itself alone.
      {"a byte lost in the first and in the second day's reduction", "002", 0, 552, Remove, {109, 118},
       {"002", 1, 7, Remove}},
      {"a zero added in the first day's reduction, a byte lost in the second's", "002", 0, 482, InsereZero, {109, 118},
       {"002", 1, 12, Remove}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    // The later damage first: the places are the sound stream's.
    for (const Dano& d : {c.outro, Dano{c.tipo, c.qual, c.byte, c.operacao}}) {
      if (d.tipo == nullptr) continue;
      const size_t inicio = testkit::InicioDoRegistro(um, d.tipo, d.qual);
      ASSERT_NE(inicio, std::string::npos);
      if (d.operacao == Remove) danificado.erase(inicio + d.byte, 1);
      else if (d.operacao == InsereZero) danificado.insert(inicio + d.byte, 1, '0');
      else danificado[inicio + d.byte] = static_cast<char>(danificado[inicio + d.byte] ^ 1);
    }
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: "), std::string::npos) << saida;
    const auto linhas = LinhasPorArquivo();
    ASSERT_EQ(linhas.count("CTP"), 1u) << saida;
    const std::set<std::string>& deste = linhas.at("CTP");
    std::vector<std::string> estranhas;
    std::set_difference(deste.begin(), deste.end(), sons.begin(), sons.end(), std::back_inserter(estranhas));
    EXPECT_TRUE(estranhas.empty()) << "not in the sound run: " << (estranhas.empty() ? "" : estranhas.front()) << "\n"
                                   << saida;
    std::set<int> perdidos;
    const std::set<int> antes = Coos(sons), agora = Coos(deste);
    std::set_difference(antes.begin(), antes.end(), agora.begin(), agora.end(), std::inserter(perdidos, perdidos.end()));
    EXPECT_EQ(perdidos, c.retirados) << saida;
  }
}

}  // namespace
