// Quadrel end to end: a coupon misread for a byte lost or added inside it. It stepped the COO
// and the CCF as read; its bytes took texts and are longer than any document that steps the
// COO alone, and the day's reduction states the COO and the GNF the count reached: it was the
// one document lost. It costs itself (and the coupon before it, which it may have cancelled):
// the rest of its day is kept, the day keeps its reduction and file without the day's totals,
// and the next days are whole. The grand total is not known from the lost coupon up to that
// reduction: the footers in between leave it blank. A reduction misread so stepped the COO
// and the CRZ only: when the next reduction's CRZ agrees, it was one, and the next days are
// whole too.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/instalacao.h"
#include "testing/quadrel_e2e.h"

namespace {

namespace fs = std::filesystem;
using testkit::LinhasEmOrdem;

class QuadrelDanoNoCupom : public testkit::QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
  }

  // The listing's lines.
  static std::vector<std::string> Listagem() {
    std::vector<std::string> linhas;
    for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678")) {
      if (e.path().filename().string().rfind("MFD_001", 0) != 0) continue;
      const std::string texto = testkit::ReadFile(e.path().string());
      for (size_t i = 0, f; (f = texto.find("\r\n", i)) != std::string::npos; i = f + 2) linhas.push_back(texto.substr(i, f - i));
    }
    return linhas;
  }

  // Runs the damaged streams against the sound run's files and listing: exit 2, the misread
  // coupon named, no counter left unknown, every record line the sound run's, the days named
  // whole line for line the sound run's, the damaged day's file written without the misread
  // coupon and the day's totals, and every footer's grand total the sound one or blank.
  void Confere(const std::string& um, const std::string& dois, size_t registro, const std::string& danificado,
               const std::set<std::string>& inteiros, const std::map<std::string, std::vector<std::string>>& som,
               const std::vector<std::string>& listagemSadia) {
    EXPECT_EQ(RodaMembros(um, dois), 2) << saida;
    const std::string tipo = um.substr(registro + 7, 3);
    EXPECT_NE(saida.find("ATENCAO: registro " + tipo + " retirado: nao termina na marca seguinte; dano em QM510_12345678.1 "
                         "entre os bytes " +
                         std::to_string(registro + 7) + " e "),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("nao conferido"), std::string::npos) << saida;
    if (tipo != "002") EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << saida;
    std::set<std::string> todas;
    for (const auto& [nome, linhas] : som)
      for (const std::string& l : linhas) todas.insert(nome + "|" + l);
    const auto linhas = LinhasEmOrdem();
    for (const auto& [nome, deste] : linhas)
      for (const std::string& l : deste) EXPECT_EQ(todas.count(nome + "|" + l), 1u) << "a line of no sound run: " << l;
    for (const std::string& dia : inteiros) {
      ASSERT_EQ(linhas.count(dia), 1u) << dia;
      EXPECT_EQ(linhas.at(dia), som.at(dia)) << dia;
    }
    if (danificado.empty()) return;
    ASSERT_EQ(linhas.count(danificado), 1u) << danificado;
    EXPECT_LT(linhas.at(danificado).size(), som.at(danificado).size());
    for (const std::string& l : linhas.at(danificado))
      EXPECT_TRUE(l.rfind("E17", 0) != 0 && l.rfind("E18", 0) != 0) << l;
    // A footer's second line: the grand total coded in letters, then the closing time.
    const std::set<std::string> rodapes(listagemSadia.begin(), listagemSadia.end());
    size_t semGT = 0;
    for (const std::string& l : Listagem()) {
      if (l.size() < 47 || l.compare(18, 10, std::string(10, ' ')) != 0 || l[30] != '/' || l[33] != '/') continue;
      if (l.compare(0, 18, std::string(18, ' ')) == 0)
        ++semGT;
      else
        EXPECT_EQ(rodapes.count(l), 1u) << "a grand total of no sound run: " << l;
    }
    EXPECT_GT(semGT, 0u);
  }

};

// The marks of the records of stream 1 with their types.
std::vector<std::pair<size_t, std::string>> Registros(const std::string& um) {
  std::vector<std::pair<size_t, std::string>> r;
  for (size_t i = um.find("\x16\x16\x16", 7); i != std::string::npos; i = um.find("\x16\x16\x16", i + 7))
    r.push_back({i, um.substr(i + 7, 3)});
  return r;
}

TEST_F(QuadrelDanoNoCupom, ACouponOrReductionMisreadCostsNoLaterDay) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = LinhasEmOrdem();
  ASSERT_EQ(som.size(), 4u) << "the joined file and three day files";
  const auto listagem = Listagem();
  // Each day: a time stamp, a supply, five coupons, a withdrawal, a report, the reduction.
  std::vector<size_t> cupons, reducoes;
  for (const auto& [marca, tipo] : Registros(um)) {
    if (tipo == "026") cupons.push_back(marca);
    if (tipo == "002") reducoes.push_back(marca);
  }
  ASSERT_EQ(cupons.size(), 15u);
  ASSERT_EQ(reducoes.size(), 3u);
  struct Caso {
    const char* nome;
    std::string um;
    size_t registro;                  // the misread record's mark
    std::string danificado;           // its day's file, written without it (none for a reduction)
    std::set<std::string> inteiros;   // day files as the sound run's
  };
  const auto sem = [&um](size_t i) { return std::string(um).erase(i, 1); };
  const auto com = [&um](size_t i) { return std::string(um).insert(i, 1, '7'); };
  const std::vector<Caso> casos = {
      {"a byte lost in the first day's second coupon", sem(cupons[1] + 155), cupons[1], "QZ145678.ACA",
       {"QZ145678.BCA", "QZ145678.CCA"}},
      {"a digit added in the first day's second coupon", com(cupons[1] + 110), cupons[1], "QZ145678.ACA",
       {"QZ145678.BCA", "QZ145678.CCA"}},
      {"a byte lost in the second day's second coupon", sem(cupons[6] + 155), cupons[6], "QZ145678.BCA",
       {"QZ145678.ACA", "QZ145678.CCA"}},
      {"a byte lost in the second day's last coupon", sem(cupons[9] + 100), cupons[9], "QZ145678.BCA",
       {"QZ145678.ACA", "QZ145678.CCA"}},
      // Read on shifted, its opening sub-code came again inside it: one record still stepped
      // the COO and the CCF once.
      {"a digit added near the end of the first day's first coupon", com(cupons[0] + 150), cupons[0],
       "QZ145678.ACA", {"QZ145678.BCA", "QZ145678.CCA"}},
      // Read as a reduction, it stepped the COO and the CRZ only: the next reduction's CRZ, COO
      // and GNF agree, so it was one, and it ended its day. The next days are whole; the grand
      // total it stated, misread, is not used.
      {"a byte lost in the first reduction", sem(reducoes[0] + 56), reducoes[0], "", {"QZ145678.BCA", "QZ145678.CCA"}},
      // Lost in its CRZ, so that its GNF reads one digit over: what it stated, read before its
      // mark showed it misread, says nothing of the header's GNF.
      {"a byte lost in the first reduction's CRZ", sem(reducoes[0] + 41), reducoes[0], "",
       {"QZ145678.BCA", "QZ145678.CCA"}},
      // Added in its later fields: read on shifted, it meets its main data's sub-code again. What
      // it would state there is no count, and reading on would take the next day along.
      {"a digit added in the first reduction's later fields", com(reducoes[0] + 367), reducoes[0], "",
       {"QZ145678.BCA", "QZ145678.CCA"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Confere(c.um, dois, c.registro, c.danificado, c.inteiros, som, listagem);
  }
}

// The same on the full set (each day opened by the printer's data): a digit added inside the
// first coupon, after a supply. Every other document of its day is written.
TEST_F(QuadrelDanoNoCupom, ACouponMisreadKeepsTheRestOfItsDay) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto som = LinhasEmOrdem();
  ASSERT_EQ(som.size(), 3u) << "the joined file and two day files";
  const auto listagem = Listagem();
  const auto& cupom = sa.Primeiro(26);
  // Of its day's documents only it is not written.
  const auto coos = [](const std::vector<std::string>& linhas) {
    std::set<std::string> c;
    for (const std::string& l : linhas)
      if (l.rfind("E14", 0) == 0) c.insert(l.substr(52, 6));
      else if (l.rfind("E16", 0) == 0) c.insert(l.substr(46, 6));
    return c;
  };
  char coo[8];
  std::snprintf(coo, sizeof coo, "%06d", cupom.coo);
  std::set<std::string> esperados = coos(som.at("QZ145678.ACA"));
  ASSERT_EQ(esperados.erase(coo), 1u);
  // The second read on shifted to its opening again, stepping the COO twice as read: the
  // payment reversal of the day's next coupon is not taken for one of a document withdrawn,
  // and that coupon is written reversed, as the printer recorded it.
  for (const size_t onde : {146, 113}) {
    SCOPED_TRACE(onde);
    Confere(std::string(sa.um).insert(cupom.inicio1 + onde, 1, '7'), sa.dois, cupom.inicio1, "QZ145678.ACA",
            {"QZ145678.BCA"}, som, listagem);
    EXPECT_EQ(coos(LinhasEmOrdem().at("QZ145678.ACA")), esperados);
  }
}

// A non-fiscal voucher whose type reads as a coupon's cancellation (038 as 030): misread, it
// stepped the COO and the CCF as that type does. Its stretch up to the sound mark is a
// voucher's, its type alone damaged: it is counted as the voucher it was (COO and GNF), and the
// reduction's count agrees. It goes with its cancellation; the rest of its day is written, with
// its day file, none under another number, and the next day is whole.
TEST_F(QuadrelDanoNoCupom, ARecordOfAnotherKindReadAsACouponIsShownByTheGNF) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto som = LinhasEmOrdem();
  std::set<std::string> todas;
  for (const auto& [nome, linhas] : som)
    for (const std::string& l : linhas) todas.insert(nome + "|" + l);
  const auto& comprovante = sa.Primeiro(38);
  const auto& cancelamento = sa.Primeiro(39);
  const auto& reducao = sa.Primeiro(2);
  std::string um = sa.um;
  ASSERT_EQ(um.substr(comprovante.inicio1 + 7, 3), "038");
  um[comprovante.inicio1 + 9] = '0';
  EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
  EXPECT_NE(saida.find("registro 030 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
                       std::to_string(comprovante.inicio1 + 7)),
            std::string::npos)
      << saida;
  EXPECT_EQ(saida.find("onde a contagem chegou a"), std::string::npos) << saida;
  EXPECT_NE(saida.find("contagem conferida na reducao Z em QM510_12345678.1, byte " + std::to_string(reducao.inicio1 + 7)),
            std::string::npos)
      << saida;
  const auto linhas = LinhasEmOrdem();
  for (const auto& [nome, deste] : linhas)
    for (const std::string& l : deste) EXPECT_EQ(todas.count(nome + "|" + l), 1u) << "a line of no sound run: " << l;
  EXPECT_EQ(linhas.count("QZ145678.ACA"), 1u);
  ASSERT_EQ(linhas.count("QZ145678.BCA"), 1u);
  EXPECT_EQ(linhas.at("QZ145678.BCA"), som.at("QZ145678.BCA"));
  // The voucher and its cancellation go; every document of the day after them is written.
  std::set<int> escritos, depois;
  for (const std::string& l : linhas.at("CTP"))
    if (l.rfind("E14", 0) == 0) escritos.insert(std::stoi(l.substr(52, 6)));
  for (const std::string& l : som.at("CTP"))
    if (l.rfind("E14", 0) == 0 && std::stoi(l.substr(52, 6)) > cancelamento.coo &&
        std::stoi(l.substr(52, 6)) <= reducao.coo)
      depois.insert(std::stoi(l.substr(52, 6)));
  EXPECT_EQ(escritos.count(comprovante.coo), 0u);
  EXPECT_EQ(escritos.count(cancelamento.coo), 0u);
  ASSERT_FALSE(depois.empty());
  for (const int coo : depois) EXPECT_EQ(escritos.count(coo), 1u) << "COO " << coo;
}

// The header's software version, 01.05.00 or later: a coupon's cancellation steps the COO
// alone. A stretch misread as a coupon that took texts and is no cancellation's length (60
// bytes, 63 for type 30, one more or less) is none: the next reduction's COO and GNF prove the
// CCF as before, and the later days are whole.
TEST_F(QuadrelDanoNoCupom, FromVersion010500ACouponMisreadStillCostsNoLaterDay) {
  auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  // The header's fields after its mark: model 5, flags 7, ECF 3, five counters of 6, three of 4.
  constexpr size_t kVersao = 7 + 5 + 7 + 3 + 5 * 6 + 3 * 4;
  ASSERT_EQ(um.substr(kVersao, 6), "010000");
  um.replace(kVersao, 6, "010500");
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = LinhasEmOrdem();
  const auto listagem = Listagem();
  std::vector<size_t> cupons;
  for (const auto& [marca, tipo] : Registros(um))
    if (tipo == "026") cupons.push_back(marca);
  ASSERT_EQ(cupons.size(), 15u);
  Confere(std::string(um).erase(cupons[1] + 155, 1), dois, cupons[1], "QZ145678.ACA",
          {"QZ145678.BCA", "QZ145678.CCA"}, som, listagem);
}

// The same printer on the full set: the day's coupon cancellation (which then does not step
// the CCF) read as a fiscal document of type 040, which does. Its stretch is a cancellation's
// length: nothing proves the CCF, so the coupon after it is not written with one too many.
TEST_F(QuadrelDanoNoCupom, FromVersion010500ACancellationReadAsACouponLeavesTheCCFUnproven) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2, "010500");
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto som = LinhasEmOrdem();
  std::set<std::string> todas;
  for (const auto& [nome, linhas] : som)
    for (const std::string& l : linhas) todas.insert(nome + "|" + l);
  const auto& cancelamento = sa.Primeiro(29);
  std::string um = sa.um;
  ASSERT_EQ(um.substr(cancelamento.inicio1 + 7, 3), "029");
  um.replace(cancelamento.inicio1 + 7, 3, "040");
  EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
  EXPECT_NE(saida.find("registro 040 retirado: nao termina na marca seguinte"), std::string::npos) << saida;
  EXPECT_NE(saida.find("CCF nao conferido pela reducao Z"), std::string::npos) << saida;
  const auto linhas = LinhasEmOrdem();
  for (const auto& [nome, deste] : linhas)
    for (const std::string& l : deste) EXPECT_EQ(todas.count(nome + "|" + l), 1u) << "a line of no sound run: " << l;
  // The next day, opened by the printer's data, is whole.
  ASSERT_EQ(linhas.count("QZ145678.BCA"), 1u);
  EXPECT_EQ(linhas.at("QZ145678.BCA"), som.at("QZ145678.BCA"));
}

}  // namespace
