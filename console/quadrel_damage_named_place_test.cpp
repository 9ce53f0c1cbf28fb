// Quadrel end to end: a warning names the damage where it is, once: the member the user has and
// the byte in it, not the start or the end of the record that holds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

// Every place the warnings of a run name: the member's last character and the first byte told
// after it.
std::set<std::pair<char, size_t>> LugaresAvisados(const std::string& saida) {
  std::set<std::pair<char, size_t>> lugares;
  static const std::regex lugar(R"(QM510_12345678\.(\d)[^\r\n]*?bytes? (\d+))");
  for (size_t i = saida.find("ATENCAO: "); i != std::string::npos; i = saida.find("ATENCAO: ", i + 1)) {
    std::string linha = saida.substr(i, saida.find_first_of("\r\n", i) - i);
    // Each member named, up to the next one.
    for (size_t m = linha.find("QM510_12345678."); m != std::string::npos;) {
      const size_t seguinte = linha.find("QM510_12345678.", m + 1);
      const std::string trecho = linha.substr(m, seguinte == std::string::npos ? std::string::npos : seguinte - m);
      std::smatch achado;
      if (std::regex_search(trecho, achado, lugar)) lugares.insert({achado[1].str()[0], std::stoul(achado[2].str())});
      m = seguinte;
    }
  }
  return lugares;
}

class QuadrelLugarDoDano : public testkit::QuadrelSemMarcasBase {};

TEST_F(QuadrelLugarDoDano, EachWarningNamesTheDamagedByteAndNoOtherPlace) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  // Past the first reduction's mark (7): type, sub-code, stamp, COO, movement day, CRZ and 4
  // digits, then its GNF 000016.
  const size_t gnf = sa.Primeiro(2, 0).inicio1 + 7 + 39;
  ASSERT_EQ(sa.um.substr(gnf, 6), "000016");
  // The first coupon past its mark: type 026, sub-code 01.
  const size_t cupom = sa.Primeiro(26, 0).inicio1 + 7;
  ASSERT_EQ(sa.um.substr(cupom, 5), "02601");
  // The old layout: the first coupon's opening stamp (type 570, sub-code 03, then its digits).
  const size_t carimbo = um.find("57003");
  ASSERT_NE(carimbo, std::string::npos);
  // The sample's own image and third member, beside the full set's image alone.
  const std::string tres = testkit::ReadFile("inst/mfd/QM510_12345678.3");
  const std::string quatro = testkit::ReadFile("inst/mfd/QM510_12345678.4");
  struct Caso {
    const char* nome;
    bool completo;  // the full set (else the sample without marks)
    size_t byte;
    int bit;
    size_t lugar;  // the byte of .1 named: the damaged one, or the first of the record that holds it
  };
  const Caso casos[] = {
      // Read 001016 against a count the day's printer data proved: its own GNF is the damage.
      {"a digit of the first reduction's GNF", true, gnf + 2, 0, gnf + 2},
      {"the first digit of the first reduction's GNF", true, gnf, 0, gnf},
      // Read as another sub-code, the coupon takes its texts out of place and does not end at
      // its mark: the misread in stream 1 is told, as the record's bytes, not a byte of stream 2.
      {"the first coupon's sub-code", true, cupom + 3, 0, cupom},
      // No mark to pick reading up at: the rest is not read, from the damage on.
      {"a digit of the opening stamp made a letter, without marks", false, carimbo + 5, 6, carimbo + 5},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    testkit::WriteFile("inst/mfd/QM510_12345678.4", c.completo ? sa.quatro : quatro);
    if (c.completo) std::filesystem::remove("inst/mfd/QM510_12345678.3");
    else testkit::WriteFile("inst/mfd/QM510_12345678.3", tres);
    const std::string& base = c.completo ? sa.um : um;
    ASSERT_EQ(RodaMembros(testkit::BitVirado(base, c.byte, c.bit), c.completo ? sa.dois : dois), 2) << saida;
    EXPECT_EQ(LugaresAvisados(saida), (std::set<std::pair<char, size_t>>{{'1', c.lugar}})) << saida;
  }
}

}  // namespace
