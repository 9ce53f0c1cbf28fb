// Quadrel end to end: a text end lost inside a coupon's own texts in stream 2, and a voucher
// misread. The mark after the coupon, which its own texts out of place show right, puts the
// next record's texts in place: the coupon goes alone. The voucher's cancellation goes with
// the voucher, told for that by its own place.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::BitVirado;
using testkit::Coos;
using testkit::LinhasDosDocumentos;

// The stream-2 offset a mark in stream 1 (at `marca`) states.
uint32_t ValorDaMarca(const std::string& um, size_t marca) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(um[marca + 3 + static_cast<size_t>(i)]);
  return v;
}

// The text ends of the units ("UN") in stream 2 from `de` up to `ate`.
std::vector<size_t> FinsDeUnidade(const std::string& dois, size_t de, size_t ate) {
  std::vector<size_t> fins;
  for (size_t i = dois.find("\xffUN\xff", de); i != std::string::npos && i + 4 <= ate; i = dois.find("\xffUN\xff", i + 1))
    fins.push_back(i + 3);
  return fins;
}

class QuadrelTextosDoProprioCupom : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelTextosDoProprioCupom, ATextEndLostInACouponsOwnTextsCostsThatCouponOnly) {
  std::string um, dois;
  std::tie(um, dois) = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto somPorArquivo = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = LinhasDosDocumentos();
  const std::set<int> coosSom = Coos(todas);
  const std::vector<size_t> cupons = testkit::MarcasPorTipo(um).at("026");
  ASSERT_EQ(cupons.size(), 15u);
  enum class Onde { UltimaUnidade, TextoDeAbertura };
  struct Caso {
    size_t cupom;  // of the fifteen, five a day
    Onde onde;
  };
  const Caso casos[] = {{6, Onde::UltimaUnidade}, {8, Onde::UltimaUnidade}, {11, Onde::TextoDeAbertura}};
  for (const Caso& c : casos) {
    const size_t de = ValorDaMarca(um, cupons[c.cupom]);
    const size_t ate = ValorDaMarca(um, um.find("\x16\x16\x16", cupons[c.cupom] + 7));
    const std::vector<size_t> unidades = FinsDeUnidade(dois, de, ate);
    ASSERT_FALSE(unidades.empty());
    const size_t byte = c.onde == Onde::UltimaUnidade ? unidades.back() : de + 1;
    ASSERT_EQ(dois[byte], '\xff');
    const int coo = 102 + 9 * static_cast<int>(c.cupom / 5) + static_cast<int>(c.cupom % 5);
    SCOPED_TRACE("COO " + std::to_string(coo) + ", .2 byte " + std::to_string(byte));
    EXPECT_EQ(RodaMembros(um, BitVirado(dois, byte, 0)), 2) << saida;
    testkit::SoOPerdido(coosSom, todas, somPorArquivo, coo, testkit::DiaDaAmostra35(coo));
    EXPECT_EQ(saida.find("registros retirados apos o dano"), std::string::npos) << saida;
  }
}

class QuadrelTextosDoCupomNoConjunto : public testkit::QuadrelConjuntoCompletoBase {};

TEST_F(QuadrelTextosDoCupomNoConjunto, AnItemsCodeOrUnitEndDamagedCostsThatCouponOnly) {
  // The first coupon of each day: the next record (an X reading) reads no texts.
  for (const int dia : {0, 1}) {
    const testkit::DocumentoCapturado& cupom = c.Primeiro(26, dia);
    const std::vector<size_t> unidades = FinsDeUnidade(c.dois, cupom.inicio2, cupom.fim2);
    ASSERT_FALSE(unidades.empty());
    std::set<int> esperados = Coos(som);
    esperados.erase(cupom.coo);
    // The last item's code end (a bit 7 makes it a control byte, told as such) and unit end.
    const size_t codigo = unidades.back() - 3, unidade = unidades.back();
    for (const auto& [byte, bits] : std::map<size_t, int>{{codigo, 7}, {unidade, 8}}) {
      for (int bit = 0; bit < bits; ++bit) {
        SCOPED_TRACE("COO " + std::to_string(cupom.coo) + ", .2 byte " + std::to_string(byte) + " bit " +
                     std::to_string(bit));
        EXPECT_EQ(RodaMembros(c.um, BitVirado(c.dois, byte, bit)), 2) << saida;
        const std::set<std::string> linhas = LinhasDosDocumentos();
        for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
        EXPECT_EQ(Coos(linhas), esperados) << saida;
      }
    }
  }
}

TEST_F(QuadrelTextosDoCupomNoConjunto, AVouchersCancellationGoesWithTheVoucherToldSo) {
  // From the voucher's mark: its type's middle digit read '2', its opening sub-code and the
  // payment sub-code misread.
  struct Caso {
    size_t offset;
    int bit;
  };
  const Caso casos[] = {{8, 0}, {10, 1}, {88, 0}};
  for (const int dia : {0, 1}) {
    const testkit::DocumentoCapturado& voucher = c.Primeiro(38, dia);
    const testkit::DocumentoCapturado& cancelamento = c.Primeiro(39, dia);
    ASSERT_EQ(cancelamento.inicio1, voucher.fim1);
    ASSERT_EQ(c.um.substr(voucher.inicio1 + 7, 3), "038");
    std::set<int> esperados = Coos(som);
    esperados.erase(voucher.coo);
    esperados.erase(cancelamento.coo);
    for (const Caso& caso : casos) {
      const size_t byte = voucher.inicio1 + caso.offset;
      SCOPED_TRACE("day " + std::to_string(dia) + ", .1 byte " + std::to_string(byte) + " bit " +
                   std::to_string(caso.bit));
      EXPECT_EQ(RodaMembros(BitVirado(c.um, byte, caso.bit), c.dois), 2) << saida;
      const std::set<std::string> linhas = LinhasDosDocumentos();
      for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
      EXPECT_EQ(Coos(linhas), esperados) << saida;
      // The cancellation goes for the voucher it changes, told so by its own place.
      EXPECT_NE(saida.find("registro 039 retirado: altera o documento antes dele, que foi retirado em "
                           "QM510_12345678.1, byte " +
                           std::to_string(cancelamento.inicio1 + 7)),
                std::string::npos)
          << saida;
    }
  }
}

}  // namespace
