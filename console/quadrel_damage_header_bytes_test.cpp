// Quadrel end to end: a byte lost or made in the capture's header. The first record's mark
// states where the header ends in each stream, so a header a byte short or long is known, and
// the field that took the byte costs itself, not the documents: every document is written as
// the sound capture's, with a warning naming the member and the byte.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using Linhas = std::map<std::string, std::vector<std::string>>;

class QuadrelCabecalhoDeslocado : public testkit::QuadrelE2EBase {
 protected:
  // The two shapes: the sample (no printer data) and the full set (printer data every day).
  struct Conjunto {
    const char* nome;
    std::string um, dois;
  };
  std::vector<Conjunto> Conjuntos() {
    std::vector<Conjunto> conjuntos;
    Amostra("QM510_12345678", 2, 3);
    conjuntos.push_back({"sample", testkit::ReadFile("inst/mfd/QM510_12345678.1"),
                         testkit::ReadFile("inst/mfd/QM510_12345678.2")});
    amostra4_ = testkit::ReadFile("inst/mfd/QM510_12345678.4");
    const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
    completo4_ = sa.quatro;
    conjuntos.push_back({"full set", sa.um, sa.dois});
    conjuntos.push_back({"old layout", testkit::SemMarcas(conjuntos[0].um), conjuntos[0].dois});
    return conjuntos;
  }
  // Runs a set of Conjuntos() with its own image.
  int RodaConjunto(const Conjunto& c, const std::string& um, const std::string& dois) {
    testkit::WriteFile("inst/mfd/QM510_12345678.4", std::string(c.nome) == "full set" ? completo4_ : amostra4_);
    return RodaMembros(um, dois);
  }
  static void Iguais(const Linhas& linhas, const Linhas& som) {
    ASSERT_EQ(linhas.size(), som.size());
    for (const auto& [arquivo, deste] : som) {
      const auto l = linhas.find(arquivo);
      ASSERT_NE(l, linhas.end()) << arquivo;
      ASSERT_EQ(l->second, deste) << arquivo;
    }
  }
  std::string amostra4_, completo4_;
};

TEST_F(QuadrelCabecalhoDeslocado, AByteLostMadeOrDamagedInTheCNPJCostsThatFieldAlone) {
  for (const Conjunto& c : Conjuntos()) {
    SCOPED_TRACE(c.nome);
    // The old layout is told as such, sound as it is.
    ASSERT_EQ(RodaConjunto(c, c.um, c.dois), std::string(c.nome) == "old layout" ? 2 : 0) << saida;
    const Linhas som = testkit::LinhasEmOrdem();
    ASSERT_EQ(som.size(), 3u) << "the joined file and two day files";
    const std::string cnpj = "12345678000199";
    const size_t inicio = c.dois.find("\xff" + cnpj + "\xff") + 1;
    ASSERT_GT(inicio, 1u);
    enum Dano { kPerdido, kFeito, kTrocado };  // lost, a digit made before it, a digit turned into no digit
    struct Caso {
      size_t byte;
      Dano dano;
    };
    for (const Caso& k : {Caso{0, kPerdido}, Caso{5, kPerdido}, Caso{13, kPerdido}, Caso{0, kFeito}, Caso{7, kFeito},
                          Caso{13, kFeito}, Caso{2, kTrocado}, Caso{13, kTrocado}}) {
      SCOPED_TRACE(std::to_string(k.dano) + " at " + std::to_string(k.byte));
      std::string lido = cnpj;
      if (k.dano == kPerdido) lido.erase(k.byte, 1);
      else if (k.dano == kFeito) lido.insert(k.byte, "7");
      else lido[k.byte] = static_cast<char>(lido[k.byte] ^ 0x10);  // '3' -> '#'
      const std::string dois = c.dois.substr(0, inicio) + lido + c.dois.substr(inicio + cnpj.size());
      EXPECT_EQ(RodaConjunto(c, c.um, dois), 2) << saida;
      EXPECT_NE(saida.find("ATENCAO: CNPJ do cabecalho danificado ('" + lido + "') em QM510_12345678.2, byte " +
                           std::to_string(inicio) + ": campo apagado"),
                std::string::npos)
          << saida;
      EXPECT_EQ(saida.find("retirado"), std::string::npos) << saida;
      Iguais(testkit::LinhasEmOrdem(), som);
    }
  }
}

// Several text ends lost together among the header's empty names: read from the start the
// texts are right up to the damage, read back from the first mark after it. A field both
// readings give alike stands, the others are blanked: no line takes another field's text,
// and every document stands.
TEST_F(QuadrelCabecalhoDeslocado, SeveralTextEndsLostAmongTheHeadersNamesBlankOnlyTheFieldsInDoubt) {
  for (const Conjunto& c : Conjuntos()) {
    if (std::string(c.nome) == "old layout") continue;
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(RodaConjunto(c, c.um, c.dois), 0) << saida;
    const std::set<std::string> som = testkit::LinhasDosDocumentos();
    struct Caso {
      const char* nome;
      size_t byte, perdidos;
    };
    const Caso casos[] = {
        {"eight empty texts before the report's name", c.dois.find("FECHAMENTO CAIXA") - 10, 8},
        {"four empty texts after the means' name", c.dois.find("CARTAO\xff") + 9, 4},
    };
    for (const Caso& k : casos) {
      SCOPED_TRACE(k.nome);
      ASSERT_EQ(c.dois.substr(k.byte, k.perdidos), std::string(k.perdidos, '\xff'));
      std::string dois = c.dois;
      dois.erase(k.byte, k.perdidos);
      EXPECT_EQ(RodaConjunto(c, c.um, dois), 2) << saida;
      const std::string aviso = "ATENCAO: fim de texto perdido nos textos do cabecalho em QM510_12345678.2, byte ";
      const size_t onde = saida.find(aviso);
      ASSERT_NE(onde, std::string::npos) << saida;
      EXPECT_LE(std::stoul(saida.substr(onde + aviso.size())), k.byte) << saida;
      EXPECT_NE(saida.find(" campos apagados", onde), std::string::npos) << saida;
      EXPECT_EQ(saida.find("retirado"), std::string::npos) << saida;
      const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
      for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
      EXPECT_EQ(testkit::Coos(linhas), testkit::Coos(som));
    }
  }
}

TEST_F(QuadrelCabecalhoDeslocado, AByteLostAmongTheHeadersCountersIsPutRightByTheFirstReductions) {
  for (const Conjunto& c : Conjuntos()) {
    if (std::string(c.nome) == "old layout") continue;  // no mark to show where the header ends
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(RodaConjunto(c, c.um, c.dois), 0) << saida;
    const Linhas som = testkit::LinhasEmOrdem();
    ASSERT_EQ(som.size(), 3u) << "the joined file and two day files";
    // After the version mark (7 bytes): model (5), flags (7), ECF number (3), then COO 000100 at
    // 22, GNF 000010 at 28, GRG, CCF, CFD, CRO, and CRZ 0004 at 56.
    ASSERT_EQ(c.um.substr(22, 12), "000100000010");
    ASSERT_EQ(c.um.substr(56, 4), "0004");
    // A zero of the COO, a zero and the '1' of the GNF, the CRZ's '4', a zero of the first rate
    // (11800 at 72) and the second's '7' (10700): the first mark shows the header a byte short,
    // the fields' forms do not tell where; the counts the first reductions state and the image's
    // rates settle it, and every other field reads alike wherever the byte was.
    ASSERT_EQ(c.um.substr(70, 12), "321180010700");
    for (const size_t byte : {size_t{26}, size_t{29}, size_t{32}, size_t{59}, size_t{75}, size_t{79}}) {
      SCOPED_TRACE("byte " + std::to_string(byte));
      const std::string um = c.um.substr(0, byte) + c.um.substr(byte + 1);
      EXPECT_EQ(RodaConjunto(c, um, c.dois), 2) << saida;
      // (The full set's printer data restates the fields in doubt.)
      const std::string aviso = "ATENCAO: cabecalho com 1 byte a menos em QM510_12345678.1 entre os bytes 7 e 218: ";
      EXPECT_NE(saida.find(std::string(c.nome) == "sample" ? aviso + "campos conferidos" : aviso), std::string::npos)
          << saida;
      EXPECT_EQ(saida.find("retirado"), std::string::npos) << saida;
      Iguais(testkit::LinhasEmOrdem(), som);
    }
    // The decimals' first digit lost: no statement tells it, and the items' quantities and
    // prices are read by it. The coupons are withdrawn; every line written is the sound run's.
    if (std::string(c.nome) != "sample") continue;
    const std::string um = c.um.substr(0, 70) + c.um.substr(71);
    EXPECT_EQ(RodaConjunto(c, um, c.dois), 2) << saida;
    EXPECT_NE(saida.find("em duvida contador, versao, casas decimais"), std::string::npos) << saida;
    std::set<std::string> todas;
    for (const auto& [arquivo, deste] : som) todas.insert(deste.begin(), deste.end());
    size_t cupons = 0, reducoes = 0;
    for (const auto& [arquivo, deste] : testkit::LinhasEmOrdem())
      for (const std::string& l : deste) {
        EXPECT_EQ(todas.count(l), 1u) << arquivo << ": " << l;
        cupons += l.rfind("E14", 0) == 0 ? 1 : 0;
        reducoes += l.rfind("E12", 0) == 0 ? 1 : 0;
      }
    EXPECT_EQ(cupons, 0u);
    EXPECT_GT(reducoes, 0u);
  }
}

}  // namespace
