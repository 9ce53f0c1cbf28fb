// Quadrel end to end: one byte damaged inside a record of the sample capture (three days, no
// printer data per day). The record is withdrawn with a warning; what it was read with never
// moves the count nor another day's totals, so every other document is written as in the sound
// run and no line is one the sound run lacks.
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
  enum Operacao { Remove, Inverte };
  struct Caso {
    const char* nome;
    const char* tipo;  // the record damaged: its type and which of them (from 0)
    int qual;
    size_t byte;  // from the record's type
    Operacao operacao;
    std::set<int> retirados;  // the COOs withdrawn
  };
  const Caso casos[] = {
      // Its COO and CRZ then read shifted; the next day's reduction states the count.
      {"a byte lost in the second day's reduction", "002", 1, 6, Remove, {118}},
      // Read on as a cancelled coupon that never closed. One record far longer than a
      // cancellation, it cancelled nothing: the one before it stays. The next day's first
      // coupon keeps its change.
      {"a bit flipped in the second day's last coupon", "026", 9, 139, Inverte, {115}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const size_t inicio = testkit::InicioDoRegistro(um, c.tipo, c.qual);
    ASSERT_NE(inicio, std::string::npos);
    std::string danificado = um;
    if (c.operacao == Remove) danificado.erase(inicio + c.byte, 1);
    else danificado[inicio + c.byte] = static_cast<char>(danificado[inicio + c.byte] ^ 1);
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
