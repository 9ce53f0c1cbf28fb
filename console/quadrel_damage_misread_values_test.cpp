// Quadrel end to end: a reduction misread past its mark, and an item code damaged in the texts,
// on the sample capture (three days, no printer data per day). The numbers the misread
// reduction states never become the count, so the days after it are written whole; a letter in
// a code the capture repeats in digits withdraws its coupon alone. Nothing is written
// that the sound run lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

using testkit::Coos;
using testkit::LinhasPorArquivo;

class QuadrelValoresMalLidos : public testkit::QuadrelE2EBase {};

// Where the n-th copy (from 0) of a text stands in the second stream.
size_t InicioDoTexto(const std::string& dois, const std::string& texto, int n) {
  size_t i = dois.find(texto);
  while (i != std::string::npos && n-- > 0) i = dois.find(texto, i + 1);
  return i;
}

TEST_F(QuadrelValoresMalLidos, OnlyTheDamagedRecordGoesAndItsNumbersCountNothing) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  // The same capture read by date: the second day only.
  std::string umDoDia2 = um;
  umDoDia2.replace(204, 16, "2010121120101211");
  struct Caso {
    const char* nome;
    bool doDia2;
    std::function<void(std::string& um, std::string& dois)> dano;
    std::set<int> retirados;  // the COOs withdrawn
    const char* aviso;        // a warning that names the damage
  };
  const auto remove = [](const char* tipo, int qual, size_t byte) {
    return [=](std::string& um, std::string&) { um.erase(testkit::InicioDoRegistro(um, tipo, qual) + byte, 1); };
  };
  const auto inverte = [](const char* codigo, int qual, size_t byte, int bit) {
    return [=](std::string&, std::string& dois) {
      const size_t i = InicioDoTexto(dois, codigo, qual) + byte;
      dois[i] = static_cast<char>(dois[i] ^ (1 << bit));
    };
  };
  const Caso casos[] = {
      // Its COO and CRZ read shifted: the second day's reduction states the count it left.
      {"a byte lost in the first day's reduction", false, remove("002", 0, 16), {109},
       "reducao Z com COO 001090 onde a contagem chegou a 000109"},
      {"the same outside a reading by date", true, remove("002", 0, 7), {}, "registro 002 retirado"},
      // Its fixed fields all digits, the loss shows only where a sub-code is due: the damage is
      // named from the record's start to there.
      {"a byte lost in the body of the first day's reduction", false, remove("002", 0, 149), {109},
       "subcodigo 30 desconhecido no registro 002 em QM510_12345678.1, byte 2276: dano entre os bytes 1551 e 2276"},
      // The coupon's damage puts the count in doubt; the reduction's COO agrees with it, so
      // only its CRZ was misread. The coupon, one record far longer than a cancellation,
      // cancelled nothing: the one before it stays.
      {"a byte lost in a coupon and one in its day's reduction", false,
       [&](std::string& um, std::string& dois) {
         remove("002", 0, 23)(um, dois);
         remove("026", 2, 23)(um, dois);
       },
       {104, 109}, "reducao Z com CRZ 000050 onde a contagem chegou a 000005"},
      {"a letter in a valid bar code", false, inverte("7891000100103", 6, 7, 6), {105},
       "codigo do item '7891000q00103' com um caractere fora de um codigo de barras em QM510_12345678.2, byte 675"},
      // The capture repeats this code, whose check digit fails: a letter in it is damage all
      // the same.
      {"a letter in a code the capture repeats", false, inverte("7891000200200", 0, 8, 6), {102},
       "codigo do item '78910002p0200'"},
  };
  std::set<std::string> sons[2];
  for (bool doDia2 : {false, true}) {
    ASSERT_EQ(RodaMembros(doDia2 ? umDoDia2 : um, dois), 0) << saida;
    const auto som = LinhasPorArquivo();
    ASSERT_EQ(som.count("CTP"), 1u);
    sons[doDia2] = som.at("CTP");
  }
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string umDanificado = c.doDia2 ? umDoDia2 : um, doisDanificado = dois;
    c.dano(umDanificado, doisDanificado);
    EXPECT_EQ(RodaMembros(umDanificado, doisDanificado), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    // No warning tells of a reversal or a lost count the capture does not hold.
    EXPECT_EQ(saida.find("estorno de pagamento"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("retirados os registros desde o dano"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("marcas de sincronismo divergem"), std::string::npos) << saida;
    const auto linhas = LinhasPorArquivo();
    ASSERT_EQ(linhas.count("CTP"), 1u) << saida;
    const std::set<std::string>& sons_ = sons[c.doDia2];
    const std::set<std::string>& deste = linhas.at("CTP");
    std::vector<std::string> estranhas;
    std::set_difference(deste.begin(), deste.end(), sons_.begin(), sons_.end(), std::back_inserter(estranhas));
    EXPECT_TRUE(estranhas.empty()) << "not in the sound run: " << (estranhas.empty() ? "" : estranhas.front()) << "\n"
                                   << saida;
    std::set<int> perdidos;
    const std::set<int> antes = Coos(sons_), agora = Coos(deste);
    std::set_difference(antes.begin(), antes.end(), agora.begin(), agora.end(), std::inserter(perdidos, perdidos.end()));
    EXPECT_EQ(perdidos, c.retirados) << saida;
  }
}

}  // namespace
