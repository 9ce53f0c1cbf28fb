// Quadrel end to end: a byte lost or made among a printer-data record's fields (type 001) puts
// every counter after it a place off. Such a record is no proof of the count: its counters are
// not taken and withdraw no document, its rate table corrects nothing, and it costs itself only
// (it writes no line). The warning names the first stream's bytes where the damage lies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelRegistroDadosImpressora : public testkit::QuadrelE2EBase {};

// The range the warning names: "dano entre os bytes A e B".
bool FaixaDoAviso(const std::string& saida, size_t& de, size_t& ate) {
  const std::string aviso = "dados da impressora lidos fora de passo em QM510_12345678.1, dano entre os bytes ";
  const size_t i = saida.find(aviso);
  if (i == std::string::npos) return false;
  char* fim = nullptr;
  de = std::strtoul(saida.c_str() + i + aviso.size(), &fim, 10);
  ate = std::strtoul(fim + 3, nullptr, 10);  // past " e "
  return true;
}

TEST_F(QuadrelRegistroDadosImpressora, AByteLostOrMadeAmongItsFieldsCostsTheRecordOnly) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  ASSERT_EQ(testkit::Coos(som).count(101), 1u);
  // Past each record's mark (7) and type (3): its time stamp (10), then the flags (7), the ECF
  // number (3) and the counters COO, GNF, GRG, CCF.
  const size_t dia1 = sa.Primeiro(1, 0).inicio1, dia2 = sa.Primeiro(1, 1).inicio1;
  constexpr size_t kFlags = 20, kEcf = 27, kCoo = 30, kGnf = 36, kCcf = 48;
  struct Caso {
    size_t byte;
    bool feito;  // a byte made ('0') there, else the byte lost
  };
  for (const Caso& k : {Caso{dia1 + kFlags + 6, false}, Caso{dia1 + kEcf + 2, true}, Caso{dia1 + kCoo + 3, true},
                        Caso{dia1 + kGnf + 1, false}, Caso{dia1 + kCcf + 4, false}, Caso{dia2 + kFlags + 1, false},
                        Caso{dia2 + kCoo + 5, true}}) {
    SCOPED_TRACE("byte " + std::to_string(k.byte) + (k.feito ? " made" : " lost"));
    std::string um = sa.um;
    if (k.feito) um.insert(k.byte, 1, '0');
    else um.erase(k.byte, 1);
    EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
    // Every document and every day's totals as the sound run wrote them.
    const std::set<std::string> escritas = testkit::LinhasDosDocumentos();
    for (const std::string& l : som) EXPECT_EQ(escritas.count(l), 1u) << l;
    for (const std::string& l : escritas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    size_t de = 0, ate = 0;
    ASSERT_TRUE(FaixaDoAviso(saida, de, ate)) << saida;
    EXPECT_LE(de, k.byte);
    EXPECT_GE(ate, k.byte);
    // Its shifted counters withdraw nothing, and its shifted rates put none right.
    EXPECT_EQ(saida.find("documentos numerados por"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("aliquota 0"), std::string::npos) << saida;
  }
}

// One counter read otherwise where the day before's printer data stated the count, with no
// damage met since: the count stands proven and the field is the damage, named at its byte.
TEST_F(QuadrelRegistroDadosImpressora, OneCounterOtherwiseThanAProvenCountIsThatFieldsDamage) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  const size_t dia2 = sa.Primeiro(1, 1).inicio1;
  constexpr size_t kGnf = 36, kCcf = 48;
  struct Caso {
    size_t byte;
    const char* aviso;
  };
  for (const Caso& k : {Caso{dia2 + kGnf, "dados da impressora com GNF 100016 onde a contagem chegou a 000016"},
                        Caso{dia2 + kCcf + 3, "dados da impressora com CCF 000155 onde a contagem chegou a 000055"}}) {
    SCOPED_TRACE("byte " + std::to_string(k.byte));
    EXPECT_EQ(RodaMembros(testkit::BitVirado(sa.um, k.byte, 0), sa.dois), 2) << saida;
    EXPECT_EQ(testkit::LinhasDosDocumentos(), som);
    EXPECT_NE(saida.find(std::string(k.aviso) + " em QM510_12345678.1, byte " + std::to_string(k.byte) +
                         ": vale a contagem"),
              std::string::npos)
        << saida;
  }
}

// A coupon withdrawn for a control byte in its item's description: the day's reduction stays,
// and its day totals summed without the coupon, left out, are told with the reduction's CRZ.
TEST_F(QuadrelRegistroDadosImpressora, DayTotalsLeftOutForAWithdrawnDocumentAreTold) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  const size_t descricao = dois.find("FEIJAO CARIOCA");
  ASSERT_NE(descricao, std::string::npos);
  EXPECT_EQ(RodaMembros(um, testkit::BitVirado(dois, descricao + 3, 6)), 2) << saida;
  const std::set<std::string> escritas = testkit::LinhasDosDocumentos();
  std::set<std::string> crzs, coos;
  for (const std::string& l : som) {
    if (escritas.count(l) != 0) continue;
    if (const std::string coo = testkit::CooDaLinha(l); !coo.empty()) {
      coos.insert(coo);
      continue;
    }
    const std::string r = l.substr(l.find('|') == std::string::npos ? 0 : l.find('|') + 1);
    EXPECT_TRUE(r.rfind("E17", 0) == 0 || r.rfind("E18", 0) == 0) << l;
    crzs.insert(r.substr(46, 6));
  }
  EXPECT_EQ(coos.size(), 1u);
  EXPECT_EQ(crzs, std::set<std::string>{"000005"});
  EXPECT_NE(saida.find("reducao Z CRZ 000005: documento do dia retirado, os totais do dia por totalizador nao fiscal "
                       "e por meio de pagamento nao foram gravados"),
            std::string::npos)
      << saida;
}

}  // namespace
