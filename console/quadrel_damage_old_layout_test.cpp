// Quadrel end to end on the sample capture in the old layout (no sync marks, no printer data
// per day): one damaged byte costs the document it touches. A coupon whose opening is damaged is
// counted as the coupon its type says and reading picks up at the next document, which the
// day's reduction confirms; an item code that fails its bar-code check withdraws its coupon
// alone. Every other document is written as in the sound run, and nothing the sound run lacks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::CooDaLinha;

class QuadrelDamageOldLayout : public testkit::QuadrelSemMarcasBase {
 protected:
  static std::set<std::string> Coos(const std::set<std::string>& linhas) {
    std::set<std::string> coos;
    for (const std::string& l : linhas)
      if (!CooDaLinha(l).empty()) coos.insert(CooDaLinha(l));
    return coos;
  }
};

std::string SemByte(std::string s, size_t i) { return s.erase(i, 1); }

TEST_F(QuadrelDamageOldLayout, OneDamagedByteCostsTheDocumentItTouches) {
  ASSERT_EQ(RodaMembros(um, dois), 2) << saida;  // the old layout's own warning
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  const std::set<std::string> coosSom = Coos(som);
  ASSERT_EQ(coosSom.size(), 27u);

  // The first coupon: its type, then its opening sub-code "01" and time stamp.
  const size_t cupom = um.find("02601");
  ASSERT_NE(cupom, std::string::npos);
  // The first item code in stream 2: a bar code of 13 digits.
  const size_t codigo = dois.find("\xFF" "7891000100103\xFF");
  ASSERT_NE(codigo, std::string::npos);

  struct Caso {
    const char* nome;
    std::string um, dois;
    std::string aviso;
    size_t perdidosMax;  // documents lost, at most
    std::vector<std::string> perdidos;  // documents that must be lost
  };
  const std::vector<Caso> casos = {
      // The supply before it, which the damage follows, may go with it, and the day's reduction,
      // whose day lost a coupon; the next days are read whole.
      {"a byte lost in a coupon's opening sub-code", SemByte(um, cupom + 3), dois,
       "leitura retomada no documento em QM510_12345678.1", 3, {"000102"}},
      {"a digit lost from an item code", um, SemByte(dois, codigo + 5),
       "codigo do item '" + SemByte("7891000100103", 4) +
           "' com digito verificador que nao confere em QM510_12345678.2, byte " +
           std::to_string(codigo + 1),
       1, {"000102"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, c.dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << c.aviso << "\n" << saida;
    EXPECT_EQ(saida.find("nao contem dados"), std::string::npos) << saida;
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    // Nothing the printer did not record: no line the sound run lacks.
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << l;
    const std::set<std::string> coos = Coos(linhas);
    std::vector<std::string> perdidos;
    for (const std::string& coo : coosSom)
      if (coos.count(coo) == 0) perdidos.push_back(coo);
    EXPECT_LE(perdidos.size(), c.perdidosMax) << testing::PrintToString(perdidos) << "\n" << saida;
    for (const std::string& coo : c.perdidos) EXPECT_EQ(coos.count(coo), 0u) << coo;
  }
}

}  // namespace
