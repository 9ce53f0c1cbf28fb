// Quadrel end to end on captures in the old layout (no sync marks): bytes read twice or added
// inside a withdrawal, a supply or an X reading, whose counters the consumer hands back once it
// books them. Found by the type the next record's place then holds, the record goes before the
// consumer ever sees it: it hands nothing back for it, and the decode goes on to the record files
// (exit 2), the voucher named by its COO and the place of the damage. The documents lost are
// those of the voucher's day at most; no line is written that the sound run lacks.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

struct Caso {
  const char* nome;
  size_t tipo;          // where the voucher's type stands in the first member
  int coo;              // the voucher's
  size_t byte;          // where the bytes go in
  std::string bytes;    // what is added there; empty: the two bytes there read twice
  std::set<int> doDia;  // the voucher's day: the documents that may go with it
  size_t perdidosMax;   // documents lost, at most
};

// What the decode of the case wrote, against the sound run.
void Confere(int codigo, const std::string& saida, const Caso& c, const std::set<std::string>& som,
             const std::set<int>& coosSom) {
  EXPECT_EQ(codigo, 2) << saida;
  EXPECT_EQ(saida.find("Decodificacao interrompida"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("DECODIFICACAO COM ERRO"), std::string::npos) << saida;
  // The voucher named by its own COO, at the place where the record after it was found out of
  // step: within the voucher or right after it.
  char coo[8];
  std::snprintf(coo, sizeof coo, "%06d", c.coo);
  const std::string aviso = "o registro anterior foi retirado (COO " + std::string(coo) + ")";
  const size_t onde = saida.find(aviso);
  ASSERT_NE(onde, std::string::npos) << aviso << "\n" << saida;
  const std::string lugar = "em QM510_12345678.1, byte ";
  const size_t l = saida.rfind(lugar, onde);
  ASSERT_NE(l, std::string::npos) << saida;
  const size_t byte = std::stoul(saida.substr(l + lugar.size()));
  EXPECT_GT(byte, c.tipo) << saida;
  EXPECT_LT(byte, c.tipo + 48) << saida;
  // Every line written is the sound run's; the voucher is not written, and what goes with it is
  // of its day.
  const std::set<int> escritos = testkit::CoosEscritos(som);
  EXPECT_EQ(escritos.count(c.coo), 0u);
  size_t perdidos = 0;
  for (const int n : coosSom) {
    if (escritos.count(n) != 0) continue;
    ++perdidos;
    EXPECT_EQ(c.doDia.count(n), 1u) << "COO " << n << " lost outside the voucher's day\n" << saida;
  }
  EXPECT_LE(perdidos, c.perdidosMax) << saida;
}

std::string Danifica(const std::string& um, const Caso& c) {
  std::string danificado = um;
  danificado.insert(c.byte, c.bytes.empty() ? um.substr(c.byte, 2) : c.bytes);
  return danificado;
}

std::set<int> Faixa(int de, int ate) {
  std::set<int> s;
  for (int n = de; n <= ate; ++n) s.insert(n);
  return s;
}

class QuadrelDamageOldLayoutVouchers : public testkit::QuadrelSemMarcasBase {};

TEST_F(QuadrelDamageOldLayoutVouchers, BytesAddedInAWithdrawalCostItsDayAtMost) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  // Each day's withdrawal, before the day's management report and reduction.
  const size_t sangrias[] = {1414, 3409, 5404};
  for (const size_t s : sangrias) ASSERT_EQ(um.substr(s, 3), "041") << s;
  const std::vector<Caso> casos = {
      // Two digits of the time stamp read twice; the coupon before it goes too, since the
      // records lost may have held its payment's reversal.
      {"first day, stamp digits read twice", sangrias[0], 107, sangrias[0] + 6, "", Faixa(101, 109), 2},
      {"second day, stamp digits read twice", sangrias[1], 116, sangrias[1] + 6, "", Faixa(110, 118), 2},
      {"third day, stamp digits read twice", sangrias[2], 125, sangrias[2] + 6, "", Faixa(119, 127), 9},
      {"first day, '00' added", sangrias[0], 107, sangrias[0] + 12, "00", Faixa(101, 109), 2},
      {"first day, '99' added", sangrias[0], 107, sangrias[0] + 15, "99", Faixa(101, 109), 2},
      {"second day, two digits of the amount read twice", sangrias[1], 116, sangrias[1] + 24, "", Faixa(110, 118), 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const int codigo = RodaMembros(Danifica(um, c), dois);
    Confere(codigo, saida, c, som, coosSom);
  }
}

class QuadrelDamageOldLayoutVouchersFullSet : public testkit::QuadrelSemMarcasCompletoBase {};

TEST_F(QuadrelDamageOldLayoutVouchersFullSet, BytesReadTwiceInASupplyWithdrawalOrXReadingCostItsDayAtMost) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto dia = [&](int n) {
    std::set<int> s;
    for (const auto& d : c.documentos)
      if (d.dia == n && d.coo != 0) s.insert(d.coo);
    return s;
  };
  struct Voucher {
    const char* nome;
    int tipo, dia;
    size_t desvio;  // where in it the two bytes are read twice
  };
  const std::vector<Voucher> vouchers = {
      {"first day's supply", 57, 0, 6},
      {"first day's X reading", 48, 0, 36},
      {"first day's withdrawal", 41, 0, 8},
      {"second day's supply", 57, 1, 6},
  };
  for (const Voucher& v : vouchers) {
    SCOPED_TRACE(v.nome);
    const Caso k{v.nome, Tipo(v.tipo, v.dia), Doc(v.tipo, v.dia).coo, Tipo(v.tipo, v.dia) + v.desvio, "", dia(v.dia),
                 dia(v.dia).size()};
    ASSERT_EQ(um.substr(k.tipo, 3), (v.tipo == 57 ? "057" : v.tipo == 48 ? "048" : "041"));
    const int codigo = RodaMembros(Danifica(um, k), c.dois);
    Confere(codigo, saida, k, som, coosSom);
  }
}

}  // namespace
