// Z reports whose first stream was damaged at two places far apart: a byte put right is proved
// by reading in step up to the next damage, which is then handled on its own. Each damage costs
// what it costs alone, never the documents between or after them, and a coupon whose
// cancellation may have been lost is never written as not cancelled.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "testing/capture_writer_rz.h"
#include "testing/decodifica_rz_e2e.h"

namespace {

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00

// One damage of stream 1, at a byte of the sound capture.
struct Dano {
  size_t byte;
  int bit;  // -1: the byte lost
};

class DecodificaRZDoisDanos : public testkit::DecodificaRZTeste {};

TEST_F(DecodificaRZDoisDanos, EachDamageCostsWhatItCostsAloneAndNamesItsPlace) {
  const auto [um, dois] = testkit::CapturaDeTodosOsTipos(kCarimbo);
  const auto [r0, sadias] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1);
  ASSERT_TRUE(mensagens.empty()) << mensagens.front();
  ASSERT_EQ(um.substr(282, 3), "026");  // coupon 12
  ASSERT_EQ(um.substr(540, 3), "029");  // its cancellation
  ASSERT_EQ(um.substr(650, 3), "026");  // coupons 21 to 23
  ASSERT_EQ(um.substr(783, 3), "026");
  ASSERT_EQ(um.substr(916, 3), "026");
  ASSERT_EQ(um.substr(1049, 3), "003");  // the reduction

  struct Lugar {
    uint64_t de, ate;  // bytes of the damaged member
  };
  struct Caso {
    const char* nome;
    std::vector<Dano> danos;
    std::set<std::string> retirados;  // the COOs whose lines go
    std::vector<Lugar> lugares;       // each damage named at a byte of its stretch
  };
  const std::vector<Caso> casos = {
      // Coupon 12 and its cancellation (alone 12, 13), coupon 21 (alone 21): the second byte
      // named where the member has it, a byte before the sound capture's.
      {"a byte lost in coupon 12 and one in coupon 21", {{439, -1}, {680, -1}}, {"000012", "000013", "000021"},
       {{282, 439}, {649, 780}}},
      // A stamp out of order (its record goes for its value, the count goes on), then a type
      // changed.
      {"coupon 12's stamp and coupon 21's type changed", {{292, 0}, {652, 0}}, {"000012", "000013", "000021"},
       {{282, 292}, {650, 652}}},
      // The cancellation's type lost a byte: with the second damage the coupon it cancels is
      // never written as not cancelled.
      {"the cancellation's type lost a byte, coupon 21's item changed", {{540, -1}, {698, 0}},
       {"000012", "000013", "000021"}, {{539, 542}, {649, 780}}},
      {"a byte lost at coupon 12's end, coupon 21's type changed", {{527, -1}, {652, 3}},
       {"000012", "000013", "000021"}, {{527, 542}, {649, 652}}},
      {"a byte lost at coupon 12's end, coupon 22's type changed", {{531, -1}, {783, 1}},
       {"000012", "000013", "000022"}, {{527, 542}, {782, 785}}},
      {"a byte lost at coupon 12's end, coupon 23's type changed", {{527, -1}, {917, 3}},
       {"000012", "000013", "000023"}, {{527, 542}, {915, 918}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    // From the last back: each byte is the sound capture's.
    for (auto d = c.danos.rbegin(); d != c.danos.rend(); ++d) {
      if (d->bit < 0) danificado.erase(d->byte, 1);
      else danificado[d->byte] = static_cast<char>(danificado[d->byte] ^ (1 << d->bit));
    }
    const auto [r, linhas] = RodaFluxos(danificado, dois);
    EXPECT_EQ(r, 1);
    const std::string todas = Todas();
    for (const Lugar& l : c.lugares) EXPECT_TRUE(NomeiaByteDoFluxo1(l.de, l.ate)) << l.de << "-" << l.ate << ": " << todas;
    for (const std::string& l : linhas) EXPECT_EQ(sadias.count(l), 1u) << "foreign: " << l;
    EXPECT_EQ(CoosPerdidos(sadias, linhas), c.retirados) << todas;
  }
}

}  // namespace
