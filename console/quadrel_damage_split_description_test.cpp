// Quadrel end to end, a text end made inside a coupon's last item (sample shape). The coupon
// reads the rest of the description as its payment note and its empty closing texts one on,
// and still ends on its mark: only the texts of a later record show the slip (the next
// coupon's first unit, or the report's texts against its mark). The coupon that read the
// split text goes with the record that showed it; no line holds another field's text, and the
// documents away from the damage are written.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDescricaoPartida : public testkit::QuadrelE2EBase {};

std::set<int> Coos(const std::set<std::string>& linhas) {
  std::set<int> coos;
  for (const std::string& l : linhas)
    if (const std::string coo = testkit::CooDaLinha(l); !coo.empty()) coos.insert(std::stoi(coo));
  return coos;
}

// Where the n-th (from 0) occurrence of texto starts in dados.
size_t Ocorrencia(const std::string& dados, const std::string& texto, int n) {
  size_t i = dados.find(texto);
  while (n-- > 0 && i != std::string::npos) i = dados.find(texto, i + 1);
  return i;
}

TEST_F(QuadrelDescricaoPartida, ATextEndMadeInACouponsLastItemWithdrawsThatCouponWithTheRecordThatShowedTheSlip) {
  const auto [um, dois] = Amostra("QM510_12345678", 1, 3);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  // Supply 101, coupons 102 (2 items), 103 (3) and 104 (4), withdrawal 105, report 106.
  const std::set<int> coosSom = Coos(som);
  for (int coo : {101, 102, 103, 104, 105, 106}) ASSERT_EQ(coosSom.count(coo), 1u) << coo;
  // Coupon 102's last item is the first "FEIJAO", coupon 104's the fourth; each coupon's
  // closing texts are empty.
  const size_t ultimaDe102 = Ocorrencia(dois, "FEIJAO CARIOCA 1KG", 0);
  const size_t ultimaDe104 = Ocorrencia(dois, "FEIJAO CARIOCA 1KG", 3);
  const size_t codigoDe102 = Ocorrencia(dois, "7891000200200", 0);
  ASSERT_NE(ultimaDe104, std::string::npos);
  ASSERT_LT(codigoDe102, ultimaDe102);
  const auto com = [&dois](size_t i) { return dois.substr(0, i) + '\xff' + dois.substr(i); };
  struct Caso {
    const char* nome;
    size_t onde;
    std::set<int> partidos;  // the coupon that read the split text, and the record that showed it
    std::set<int> escritos;  // documents away from the damage
  };
  const Caso casos[] = {
      {"inside coupon 102's last description, the next coupon's unit shows it", ultimaDe102 + 4, {102, 103},
       {101, 104, 105, 106}},
      {"before coupon 102's last description", ultimaDe102, {102, 103}, {101, 104, 105, 106}},
      {"inside coupon 102's last item code: its unit still reads as one", codigoDe102 + 10, {102, 103},
       {101, 104, 105, 106}},
      {"inside coupon 104's last description, the report's texts against its mark show it", ultimaDe104 + 9,
       {104, 106}, {101, 102, 103, 105}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(um, com(c.onde)), 2) << saida;
    EXPECT_NE(saida.find("QM510_12345678.2"), std::string::npos) << saida;
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    const std::set<int> coos = Coos(linhas);
    for (int coo : c.partidos) EXPECT_EQ(coos.count(coo), 0u) << coo;
    for (int coo : c.escritos) EXPECT_EQ(coos.count(coo), 1u) << coo;
  }
}

}  // namespace
