// Quadrel end to end on detail tapes whose texts member (".2") lost or gained bytes: the marks
// of the numbers member point into it, so the slip is found at the next mark, the document
// whose texts it lies in is withdrawn, and the texts after it are read in step again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/instalacao.h"
#include "testing/quadrel_e2e.h"

namespace {

namespace fs = std::filesystem;
using testkit::CooDaLinha;

class QuadrelStream2Slip : public testkit::QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
    testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  }

  // The record lines, a day file's with the first two letters of its name before them, but
  // for the printer's description (E05 to E08), which holds the header's fields too.
  static std::set<std::string> Linhas() {
    std::set<std::string> linhas;
    for (const auto& [nome, deste] : testkit::LinhasEmOrdem())
      for (const std::string& l : deste) {
        const std::string tipo = l.substr(0, 3);
        if (tipo < "E05" || tipo > "E08") linhas.insert(nome == "CTP" ? l : nome.substr(0, 2) + "|" + l);
      }
    return linhas;
  }

  static const testkit::DocumentoCapturado& UltimoCupom(const testkit::ConjuntoCompleto& c) {
    const testkit::DocumentoCapturado* ultimo = nullptr;
    for (const auto& d : c.documentos)
      if (d.tipo == 26) ultimo = &d;
    return *ultimo;
  }

  static const testkit::ConjuntoCompleto sa;
};

const testkit::ConjuntoCompleto QuadrelStream2Slip::sa = testkit::MontaConjuntoCompleto();

std::string Coo6(int coo) {
  char t[8];
  std::snprintf(t, sizeof t, "%06d", coo);
  return t;
}

// A byte lost or made inside a coupon's texts, in the middle of a day and in the capture's last
// coupon: that coupon goes with one warning naming the bytes of the ".2" its texts span, as for
// a value it held (its day's reduction stays), no line holds another field's text, and every
// other document stands.
TEST_F(QuadrelStream2Slip, AByteLostOrMadeInACouponsTextsCostsThatCouponOnly) {
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> referencia = Linhas();
  const auto& cupom = sa.Primeiro(26);
  const auto& ultimo = UltimoCupom(sa);
  const size_t item = sa.dois.find("ARROZ", cupom.inicio2), unidade = sa.dois.find("UN", ultimo.inicio2);
  ASSERT_LT(item, cupom.fim2);
  ASSERT_LT(unidade, ultimo.fim2);
  struct Caso {
    const char* nome;
    std::string dois;
    const testkit::DocumentoCapturado* danificado;
    const char* como;
    int desvio;
  };
  const auto sem = [](size_t i) { return sa.dois.substr(0, i) + sa.dois.substr(i + 1); };
  const auto com = [](size_t i, const char* c) { return sa.dois.substr(0, i) + c + sa.dois.substr(i); };
  const Caso casos[] = {
      {"a byte lost in an item's description", sem(item + 2), &cupom, "1 byte perdido", -1},
      {"a byte made in an item's description", com(item + 2, "7"), &cupom, "1 byte a mais", 1},
      {"a byte lost in the last coupon's unit", sem(unidade + 1), &ultimo, "1 byte perdido", -1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(sa.um, c.dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: registro 026 retirado: " + std::string(c.como) + " em QM510_12345678.2 entre os bytes " +
                         std::to_string(c.danificado->inicio2) + " e " +
                         std::to_string(static_cast<int64_t>(c.danificado->fim2) + c.desvio - 1)),
              std::string::npos)
        << saida;
    const std::string coo = Coo6(c.danificado->coo);
    const std::set<std::string> linhas = Linhas();
    for (const std::string& l : linhas) {
      EXPECT_EQ(referencia.count(l), 1u) << "a line of no sound run: " << l;
      EXPECT_NE(CooDaLinha(l), coo) << "the damaged coupon written: " << l;
    }
    for (const std::string& l : referencia)
      if (!CooDaLinha(l).empty() && CooDaLinha(l) != coo && l.find('|') == std::string::npos) {
        EXPECT_EQ(linhas.count(l), 1u) << "a document lost: " << l;
      }
  }
}

// Bytes lost or made among the header's texts: the marks ahead show where they end, and the
// second reading takes them back to there. A text end lost moves fields, a byte inside a text
// changes one that cannot be told: those that may be it are blanked (a blanked payment name
// costs its day's payment total line). Every document stands, in the shipped shape too.
TEST_F(QuadrelStream2Slip, BytesLostOrMadeInTheHeadersTextsKeepEveryDocument) {
  struct Forma {
    const char* nome;
    std::string um, dois, quatro;
  };
  Amostra("QM510_12345678", 3, 5);
  const Forma formas[] = {
      {"full set", sa.um, sa.dois, sa.quatro},
      {"sample", testkit::ReadFile("inst/mfd/QM510_12345678.1"), testkit::ReadFile("inst/mfd/QM510_12345678.2"),
       testkit::ReadFile("inst/mfd/QM510_12345678.4")},
  };
  for (const Forma& f : formas) {
    testkit::WriteFile("inst/mfd/QM510_12345678.4", f.quatro);
    ASSERT_EQ(RodaMembros(f.um, f.dois), 0) << f.nome << saida;
    std::set<std::string> referencia;
    for (const std::string& l : Linhas())
      if (l.find("E18") == std::string::npos) referencia.insert(l);
    // The end of the company name, the header's third text, and a byte inside it.
    size_t fim = f.dois.find('\xFF');
    for (int i = 0; i < 2; ++i) fim = f.dois.find('\xFF', fim + 1);
    struct Caso {
      const char* nome;
      std::string dois;
      const char* aviso;
    };
    const Caso casos[] = {
        {"the company name's text end lost", f.dois.substr(0, fim) + f.dois.substr(fim + 1),
         "fim de texto perdido nos textos do cabecalho"},
        {"a byte lost in the company name", f.dois.substr(0, fim - 3) + f.dois.substr(fim - 2),
         "byte perdido nos textos do cabecalho"},
        {"a byte made in the company name", f.dois.substr(0, fim - 3) + "7" + f.dois.substr(fim - 3),
         "byte a mais nos textos do cabecalho"},
    };
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(f.nome) + ": " + c.nome);
      EXPECT_EQ(RodaMembros(f.um, c.dois), 2) << saida;
      EXPECT_NE(saida.find(std::string("ATENCAO: ") + c.aviso + " em QM510_12345678.2, byte "), std::string::npos)
          << saida;
      std::set<std::string> linhas;
      for (const std::string& l : Linhas())
        if (l.find("E18") == std::string::npos) linhas.insert(l);
      EXPECT_EQ(linhas, referencia);
    }
  }
}

}  // namespace
