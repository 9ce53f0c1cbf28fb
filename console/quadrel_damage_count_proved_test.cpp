// Quadrel end to end, damage whose cost the day's reduction shows. A record misread in the full
// fixture's first day puts the count in doubt;
// the day's reduction then states the COO, CRZ and GNF the count reached, so no document was
// lost unseen. What the misread cost stays withdrawn (the record, the documents it may have
// cancelled or reversed, and those numbered by a counter the reduction cannot show again),
// while the day's other documents, held until then, are written, and the reduction stays
// with its day: the day file is written without the day's totals. The next day is whole.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelContagemConferida : public testkit::QuadrelE2EBase {
 protected:
  // The COOs of the documents written; every line written is one of the sound run's (`todas`).
  static std::set<int> Escritos(const std::map<std::string, std::set<std::string>>& linhas,
                                const std::set<std::string>& todas) {
    std::set<int> escritos;
    for (const auto& [nome, deste] : linhas)
      for (const std::string& l : deste) {
        EXPECT_EQ(todas.count(nome == "CTP" ? l : nome + "|" + l), 1u) << "a line of no sound run: " << nome << " " << l;
        if (const std::string coo = testkit::CooDaLinha(l); !coo.empty()) escritos.insert(std::stoi(coo));
      }
    return escritos;
  }
};

TEST_F(QuadrelContagemConferida, TheReductionThatStatesTheCountKeepsItsDayAndTheDocumentsHeldForIt) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  ASSERT_EQ(som.size(), 3u) << "the joined file and two day files";

  const testkit::DocumentoCapturado& cupom = sa.Primeiro(26);
  const testkit::DocumentoCapturado& voucher = sa.Primeiro(38);
  const testkit::DocumentoCapturado& reducao = sa.Primeiro(2);
  // The first day's documents that have lines of their own.
  std::set<int> doDia;
  for (const std::string& l : todas)
    if (const std::string coo = testkit::CooDaLinha(l); !coo.empty() && std::stoi(coo) <= reducao.coo)
      doDia.insert(std::stoi(coo));
  // The coupon's third text (the consumer's address) and its end.
  size_t fimTexto = sa.dois.find('\xff', cupom.inicio2);
  fimTexto = sa.dois.find('\xff', fimTexto + 1);
  fimTexto = sa.dois.find('\xff', fimTexto + 1);
  ASSERT_LT(fimTexto, cupom.fim2);
  const size_t digito = voucher.inicio1 + 71;
  ASSERT_LT(digito, voucher.fim1);
  ASSERT_TRUE(sa.um[digito] >= '0' && sa.um[digito] <= '9');
  std::string dois = sa.dois;
  dois[fimTexto] = static_cast<char>(0xBF);

  struct Caso {
    const char* nome;
    std::string um, dois;
    std::string aviso;  // the reduction's type one byte back where one was lost before it, or the damage
    std::set<int> retirados;  // COOs of the first day not written
  };
  const std::string conferida = "contagem conferida na reducao Z em QM510_12345678.1, byte ";
  const Caso casos[] = {
      // Read on past its mark, the voucher stepped the COO and the GNF; its type, read at its
      // mark, is two digits from a report's, so the GRG stays known. It goes with its own
      // cancellation; the report stays. One record longer than a cancellation, it cancelled
      // nothing: the coupon before it stays.
      {"a digit lost inside a non-fiscal voucher", sa.um.substr(0, digito) + sa.um.substr(digito + 1), sa.dois,
       conferida + std::to_string(reducao.inicio1 + 6), {voucher.coo, voucher.coo + 1}},
      // A text end turned into another byte: the coupon read the next text into its address and
      // its mark disagrees. Its own texts out of place show the mark right: it goes alone, told
      // by its unit, and the X reading after it is read from the mark; no count is in doubt.
      {"a coupon's text end damaged", sa.um, dois, "registro 026 retirado: unidade do item ", {cupom.coo}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, c.dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao contem"), std::string::npos) << saida;
    const auto linhas = testkit::LinhasPorArquivo();
    const std::set<int> escritos = Escritos(linhas, todas);
    for (int coo : doDia) EXPECT_EQ(escritos.count(coo), c.retirados.count(coo) == 0 ? 1u : 0u) << "COO " << coo;
    // The reduction stays with its day, whose file lacks the day's totals; the next day is whole.
    ASSERT_EQ(linhas.count("QZ145678.ACA"), 1u);
    EXPECT_LT(linhas.at("QZ145678.ACA").size(), som.at("QZ145678.ACA").size());
    bool reducaoEscrita = false;
    for (const std::string& l : linhas.at("QZ145678.ACA")) {
      EXPECT_TRUE(l.rfind("E17", 0) != 0 && l.rfind("E18", 0) != 0) << l;
      reducaoEscrita = reducaoEscrita || l.rfind("E12", 0) == 0;
    }
    EXPECT_TRUE(reducaoEscrita);
    ASSERT_EQ(linhas.count("QZ145678.BCA"), 1u);
    EXPECT_EQ(linhas.at("QZ145678.BCA"), som.at("QZ145678.BCA"));
  }
}

// On the sample shape (no printer-data record in a day): a byte lost at a record's end makes it
// read the next mark's first sync byte as its last digit. That record goes; the mark, a byte
// short, still holds the stream-2 position with the next record's type after it, so the record
// after it is read in place and the day's reduction states the count. A day that lost a record
// keeps its file without the day's totals; the next days are whole.
TEST_F(QuadrelContagemConferida, AByteLostBeforeAMarkCostsOnlyTheRecordItTouched) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  ASSERT_EQ(som.size(), 4u);
  const std::set<int> escritosSom = testkit::Coos(todas);
  auto marcas = testkit::MarcasPorTipo(um);
  ASSERT_GE(marcas["026"].size(), 2u);
  ASSERT_FALSE(marcas["570"].empty());
  ASSERT_FALSE(marcas["041"].empty());
  const auto sem = [&um](size_t i) { return um.substr(0, i) + um.substr(i + 1); };
  struct Caso {
    const char* nome;
    std::string um;
    std::set<int> retirados;
    bool diaInteiro;  // no record of the first day withdrawn
  };
  // The first day: supply 101, coupons 102 to 106, withdrawal 107, report 108, reduction 109.
  const Caso casos[] = {
      {"a byte lost at a coupon's end", sem(marcas["026"][1] - 2), {102}, false},
      {"a byte lost in a time stamp record", sem(marcas["570"][0] - 33), {}, false},
      {"a sync byte lost before the withdrawal", sem(marcas["041"][0]), {}, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    EXPECT_NE(saida.find("QM510_12345678.1, byte"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nao conferido"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << saida;
    const auto linhas = testkit::LinhasPorArquivo();
    const std::set<int> escritos = Escritos(linhas, todas);
    for (int coo : escritosSom) EXPECT_EQ(escritos.count(coo), c.retirados.count(coo) == 0 ? 1u : 0u) << "COO " << coo;
    ASSERT_EQ(linhas.count("QZ145678.ACA"), 1u);
    if (c.diaInteiro) EXPECT_EQ(linhas.at("QZ145678.ACA"), som.at("QZ145678.ACA"));
    for (const std::string& l : linhas.at("QZ145678.ACA"))
      EXPECT_TRUE(c.diaInteiro || (l.rfind("E17", 0) != 0 && l.rfind("E18", 0) != 0)) << l;
    for (const char* dia : {"QZ145678.BCA", "QZ145678.CCA"}) {
      ASSERT_EQ(linhas.count(dia), 1u) << dia;
      EXPECT_EQ(linhas.at(dia), som.at(dia)) << dia;
    }
  }
}

// A record's type damaged puts the day's count in doubt; the day's reduction is then damaged
// past the counts it states (COO, CRZ, GNF), so it goes. Its COO and CRZ agree with the count
// and with the image's reduction of that CRZ: the documents held for the count are written, and
// the pair costs what each damage costs alone, no more.
TEST_F(QuadrelContagemConferida, AReductionDamagedPastItsCountsStillProvesThemWithTheImage) {
  const auto [amostra1, amostra2] = Amostra("QM510_12345678", 3, 5);
  const std::string amostra4 = testkit::ReadFile("inst/mfd/QM510_12345678.4");
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  const auto doCoo = [&sa](int coo) {
    for (const auto& d : sa.documentos)
      if (d.coo == coo) return d.inicio1;
    ADD_FAILURE() << "COO " << coo;
    return uint64_t{0};
  };
  const auto marcas = testkit::MarcasPorTipo(amostra1);
  ASSERT_EQ(marcas.at("002").size(), 3u);
  ASSERT_EQ(marcas.at(":58").size(), 3u);
  const size_t zAmostra = marcas.at("002")[2] + 7, zCompleto = sa.Primeiro(2).inicio1 + 7;
  const auto sem = [](const std::string& s, size_t i) { return s.substr(0, i) + s.substr(i + 1); };
  struct Caso {
    const char* nome;
    bool completo;
    size_t virado;  // the first damage: a bit turned
    int bit;
    size_t perdido;  // the second: a byte lost inside the day's reduction, past its GNF
    size_t reducao;  // told there; 0: past the warnings shown
    std::set<int> retirados;
  };
  const Caso casos[] = {
      // The sample's last day: coupon 121's type, then its reduction 127.
      {"a coupon's type, the sample", false, marcas.at("026")[11] + 8, 4, zAmostra + 569, zAmostra, {121, 127}},
      {"the day's printer data's type, the sample", false, marcas.at(":58")[2] + 7, 3, zAmostra + 96, zAmostra, {127}},
      // A byte lost among the first reduction's counts shifts its GNF: it proves nothing, and
      // the count stated wrong is never taken (coupon 104's text, then reduction 109).
      {"a byte lost among the reduction's counts, the sample", false, marcas.at("026")[2] + 22, 0,
       marcas.at("002")[0] + 7 + 35, 0, {104, 109}},
      // The full set's first day: coupon 110's type (its cancellation 111 goes with it), then
      // reduction 113.
      {"a coupon's type, the full set", true, doCoo(110) + 9, 4, zCompleto + 207, zCompleto, {110, 111, 113}},
      // Voucher 105's sub-code (its cancellation 106 goes with it).
      {"a voucher's sub-code, the full set", true, doCoo(105) + 11, 0, zCompleto + 89, 0, {105, 106, 113}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string um = c.completo ? sa.um : amostra1, dois = c.completo ? sa.dois : amostra2;
    testkit::WriteFile("inst/mfd/QM510_12345678.4", c.completo ? sa.quatro : amostra4);
    ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
    const std::set<int> coosSom = testkit::Coos(testkit::LinhasDosDocumentos());
    ASSERT_EQ(RodaMembros(testkit::BitVirado(um, c.virado, c.bit), dois), 2) << saida;
    const auto soPrimeiro = testkit::LinhasPorArquivo();
    ASSERT_EQ(RodaMembros(sem(um, c.perdido), dois), 2) << saida;
    const auto soSegundo = testkit::LinhasPorArquivo();
    EXPECT_EQ(RodaMembros(sem(testkit::BitVirado(um, c.virado, c.bit), c.perdido), dois), 2) << saida;
    if (c.reducao != 0) {
      EXPECT_NE(saida.find("contagem conferida na reducao Z danificada e na memoria fiscal em QM510_12345678.1, byte " +
                           std::to_string(c.reducao)),
                std::string::npos)
          << saida;
    }
    EXPECT_EQ(saida.find("ate o fim da captura"), std::string::npos) << saida;
    // Every line as in both single runs; the documents withdrawn are those the two cost.
    std::map<std::string, std::set<std::string>> ambos;
    for (const auto& [nome, linhas] : soPrimeiro)
      if (soSegundo.count(nome) != 0)
        for (const std::string& l : linhas)
          if (soSegundo.at(nome).count(l) != 0) ambos[nome].insert(l);
    EXPECT_EQ(testkit::LinhasPorArquivo(), ambos);
    const std::set<int> escritos = testkit::Coos(testkit::LinhasDosDocumentos());
    for (int coo : coosSom) EXPECT_EQ(escritos.count(coo), c.retirados.count(coo) == 0 ? 1u : 0u) << "COO " << coo;
  }
}

// A reversal's type damaged: the coupon it changed goes, told, since what was skipped may have
// reversed a payment of it. The last day's reduction then loses a byte too, so the doubt lasts
// to the end of the capture: that coupon still goes, never written as not reversed.
TEST_F(QuadrelContagemConferida, ACouponWhoseReversalWasLostGoesAlsoWhereTheDoubtLastsToTheEnd) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const testkit::DocumentoCapturado& estorno = sa.Primeiro(43, 1);
  const testkit::DocumentoCapturado& reducao = sa.Primeiro(2, 1);
  const int alterado = sa.CupomEstornado(estorno);
  std::string um = testkit::BitVirado(sa.um, estorno.inicio1 + 9, 4);
  um.erase(reducao.inicio1 + 41, 1);
  EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
  EXPECT_NE(saida.find("registros perdidos em QM510_12345678.1, byte " + std::to_string(estorno.inicio1 + 7) +
                       " e seguintes podem conter um estorno de pagamento"),
            std::string::npos)
      << saida;
  EXPECT_NE(saida.find("ate o fim da captura"), std::string::npos) << saida;
  // Every line written is a sound run's: the coupon is not written as never reversed.
  const std::set<int> escritos = Escritos(testkit::LinhasPorArquivo(), todas);
  EXPECT_EQ(escritos.count(alterado), 0u) << saida;
}

}  // namespace
