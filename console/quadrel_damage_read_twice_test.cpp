// Quadrel end to end, marked layout: a whole record read twice, its mark included (and its texts
// read twice too, right after them). The copy is dropped and told at its byte; every document
// is written as in the sound run, none renumbered, none lost.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

// The stream-2 offset a mark at `marca` states.
uint32_t ValorDaMarca(const std::string& um, size_t marca) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(um[marca + 3 + i]);
  return v;
}

// `s` with its bytes [inicio, fim) written twice.
std::string Repetido(const std::string& s, size_t inicio, size_t fim) {
  return s.substr(0, fim) + s.substr(inicio, fim - inicio) + s.substr(fim);
}

class QuadrelRegistroLidoDuasVezes : public testkit::QuadrelE2EBase {
 protected:
  // The record (type, which of them from 0) read twice in the first stream, and its texts in the
  // second too when `textos`: exit 2, the copies told, every line as the sound run's.
  void Confere(const std::string& um, const std::string& dois, const std::set<std::string>& som, const char* tipo,
               int qual, bool textos) {
    const auto marcas = testkit::MarcasPorTipo(um);
    ASSERT_TRUE(marcas.count(tipo) != 0 && marcas.at(tipo).size() > static_cast<size_t>(qual)) << tipo;
    const size_t inicio = marcas.at(tipo)[qual];
    size_t fim = um.find("\x16\x16\x16", inicio + 7);
    if (fim == std::string::npos) fim = um.size();
    const uint32_t inicio2 = ValorDaMarca(um, inicio);
    const uint32_t fim2 = fim < um.size() ? ValorDaMarca(um, fim) : static_cast<uint32_t>(dois.size());
    SCOPED_TRACE(std::string(tipo) + " #" + std::to_string(qual) + (textos ? " with its texts" : "") + ": bytes " +
                 std::to_string(inicio) + " to " + std::to_string(fim));
    const bool comTextos = textos && fim2 > inicio2;
    EXPECT_EQ(RodaMembros(Repetido(um, inicio, fim), comTextos ? Repetido(dois, inicio2, fim2) : dois), 2) << saida;
    EXPECT_EQ(testkit::LinhasDosDocumentos(), som) << saida;
    EXPECT_NE(saida.find("ATENCAO: registro " + std::string(tipo) + " lido duas vezes em QM510_12345678.1, byte " +
                         std::to_string(fim) + ": a copia foi descartada"),
              std::string::npos)
        << saida;
    if (comTextos)
      EXPECT_NE(saida.find("ATENCAO: textos do registro " + std::string(tipo) +
                           " lidos duas vezes em QM510_12345678.2, byte " + std::to_string(fim2) +
                           ": a copia foi descartada"),
                std::string::npos)
          << saida;
    EXPECT_EQ(saida.find("retirad"), std::string::npos) << saida;
  }
};

// Records that state their COO (a coupon, a withdrawal, the reduction) and one that does not show
// it twice in the count; the first day's and the last's.
TEST_F(QuadrelRegistroLidoDuasVezes, TheSamplesCopyIsDroppedAndNothingElseChanges) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  struct Caso {
    const char* tipo;
    int qual;
  };
  const Caso casos[] = {{"026", 0}, {"026", 1}, {"041", 0}, {"045", 0}, {"002", 0}, {"026", 14}, {"002", 2}};
  for (const Caso& c : casos)
    for (const bool textos : {false, true}) Confere(um, dois, som, c.tipo, c.qual, textos);
}

// Every kind of record of the full set, those without texts (the X reading, the voucher's
// cancellation) and without a COO of their own (the printer data) among them. A coupon's
// cancellation takes only empty texts, as the next record's first may be: the marks ahead show
// whether they were read twice; the second day's stands near the end of stream 2.
TEST_F(QuadrelRegistroLidoDuasVezes, TheFullSetsCopyIsDroppedAndNothingElseChanges) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  struct Caso {
    const char* tipo;
    int qual;
  };
  const Caso casos[] = {{"001", 0}, {"057", 0}, {"026", 0}, {"048", 0}, {"038", 0}, {"039", 0}, {"041", 0},
                        {"043", 0}, {"045", 0}, {"029", 0}, {"002", 0}, {"026", 6}, {"029", 1}};
  for (const Caso& c : casos)
    for (const bool textos : {false, true}) Confere(sa.um, sa.dois, som, c.tipo, c.qual, textos);
}

}  // namespace
