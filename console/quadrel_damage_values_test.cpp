// Quadrel end to end on the sample shape: one bit or byte that a record's own values, or the
// count, show misread. The record goes with a warning naming the byte; the count goes on as the
// printer's, so every other document is written as in the sound run.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelValorMalLido : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelValorMalLido, AMisreadValueCostsItsRecordOnly) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> escritosSom = testkit::Coos(todas);
  ASSERT_EQ(escritosSom.size(), 27u);

  auto marcas = testkit::MarcasPorTipo(um);
  ASSERT_EQ(marcas["002"].size(), 3u);
  ASSERT_GE(marcas["041"].size(), 2u);
  ASSERT_FALSE(marcas["026"].empty());
  const auto troca = [&um](size_t i, char antes, char depois) {
    EXPECT_EQ(um[i], antes) << "byte " << i;
    std::string d = um;
    d[i] = depois;
    return d;
  };
  const auto sem = [&um](size_t i) { return um.substr(0, i) + um.substr(i + 1); };
  // Past a mark: the type (3), a reduction's sub-code (2), then its time stamp (10), COO (6),
  // movement day (10), CRZ (4), 4 digits and the GNF (6).
  const size_t reducao1 = marcas["002"][0] + 7, reducao3 = marcas["002"][2] + 7;
  const size_t sangria2 = marcas["041"][1] + 7;
  // The first coupon's payment: its means index, after its items and total.
  const size_t pagamento = marcas["026"][0] + 147;

  struct Caso {
    const char* nome;
    std::string um;
    std::string aviso;
    std::set<int> retirados;
  };
  // The days: supply 101, coupons 102-106, withdrawal 107, report 108, reduction 109; then
  // 110-118 and 119-127 alike.
  const Caso casos[] = {
      {"the last reduction's GNF read 100019", troca(reducao3 + 39, '0', '1'),
       "reducao Z com GNF 100019 onde a contagem chegou a 000019 em QM510_12345678.1, byte " +
           std::to_string(reducao3 + 39) + ": reducao retirada",
       {127}},
      {"a withdrawal dated before the day's opening reduction", troca(sangria2 + 7, '3', '2'),
       "documento COO 000116 retirado: data fora dos dias dos registros que o cercam em QM510_12345678.1, byte " +
           std::to_string(sangria2 + 3),
       {116}},
      {"a payment in a means with no name", troca(pagamento, '0', '1'),
       "COO 000102: meio de pagamento 11 sem nome na tabela em QM510_12345678.1, byte " + std::to_string(pagamento), {102}},
      {"a payment in the change slot, which no one pays in", troca(pagamento, '0', '2'),
       "COO 000102: meio de pagamento 21 e o do troco, que ninguem paga em QM510_12345678.1, byte " +
           std::to_string(pagamento),
       {102}},
      // The movement day read on a byte short, and the CRZ after it: the reduction goes, the count
      // it misstated does not become the next day's.
      {"a byte lost in the first reduction's movement day", sem(reducao1 + 22),
       "reducao Z com CRZ 000050 onde a contagem chegou a 000005 em QM510_12345678.1, byte " + std::to_string(reducao1) +
           ": reducao retirada",
       {109}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    // No day is put right with a moment the reduction was not written with.
    EXPECT_EQ(saida.find("gravada com essa data"), std::string::npos) << saida;
    std::set<int> escritos;
    for (const auto& [nome, deste] : testkit::LinhasPorArquivo())
      for (const std::string& l : deste) {
        EXPECT_EQ(todas.count(nome == "CTP" ? l : nome + "|" + l), 1u) << "a line of no sound run: " << nome << " " << l;
        if (const std::string coo = testkit::CooDaLinha(l); !coo.empty()) escritos.insert(std::stoi(coo));
      }
    for (int coo : escritosSom) EXPECT_EQ(escritos.count(coo), c.retirados.count(coo) == 0 ? 1u : 0u) << "COO " << coo;
  }
}

// The first digit of the first reduction's type lost: the record is read from its second type
// digit as a counters reset, and withdrawn. The reset it read is not the count: its bytes up to
// the next mark are the reduction's, stating the count the printer's records reached, and the
// next reduction agrees with the count so stepped. The day before the damage stays.
TEST_F(QuadrelValorMalLido, AWithdrawnCountersResetLeavesTheCountAsItWas) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  // The first reduction's mark: sync bytes, its offset in stream 2 (4 bytes), then its type.
  size_t marca = um.find("\x16\x16\x16", 7);
  while (marca != std::string::npos && um.compare(marca + 7, 3, "002") != 0) marca = um.find("\x16\x16\x16", marca + 7);
  ASSERT_NE(marca, std::string::npos);
  EXPECT_EQ(RodaMembros(um.substr(0, marca + 7) + um.substr(marca + 8), dois), 2) << saida;
  EXPECT_NE(saida.find("registro 020 retirado"), std::string::npos) << saida;
  // The second day's reduction states COO 118, and the count reached it (the first reduction
  // stepped it once).
  EXPECT_EQ(saida.find("reducao Z com COO 000118 onde a contagem chegou"), std::string::npos) << saida;
  EXPECT_NE(saida.find("contagem conferida na reducao Z"), std::string::npos) << saida;
  std::set<int> escritos;
  for (const auto& [nome, deste] : testkit::LinhasPorArquivo())
    for (const std::string& l : deste)
      if (const std::string coo = testkit::CooDaLinha(l); !coo.empty()) escritos.insert(std::stoi(coo));
  for (int coo = 101; coo <= 105; ++coo) EXPECT_EQ(escritos.count(coo), 1u) << "COO " << coo;
}

}  // namespace
