// Quadrel end to end on the sample shape: a record's duration or time stamp misread so that it
// closes after the next record opened, or opens after it. The printer closes a record before it
// opens the next: the record goes with a warning naming the byte, and every other document is
// written as in the sound run.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDuracaoMalLida : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelDuracaoMalLida, AClosingAfterTheNextRecordCostsItsRecordOnly) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> escritosSom = testkit::Coos(todas);
  ASSERT_EQ(escritosSom.size(), 27u);

  // Where each record's mark starts, by its type, in order, and where the next one starts.
  std::map<std::string, std::vector<size_t>> marcas;
  std::map<size_t, size_t> seguinte;
  size_t anterior = std::string::npos;
  for (size_t i = um.find("\x16\x16\x16", 7); i != std::string::npos; i = um.find("\x16\x16\x16", i + 7)) {
    marcas[um.substr(i + 7, 3)].push_back(i);
    if (anterior != std::string::npos) seguinte[anterior] = i;
    anterior = i;
  }
  seguinte[anterior] = um.size();
  ASSERT_EQ(marcas["002"].size(), 3u);
  ASSERT_EQ(marcas["041"].size(), 3u);
  ASSERT_EQ(marcas["045"].size(), 3u);
  ASSERT_EQ(marcas["026"].size(), 15u);
  const auto troca = [&um](size_t i, char antes, char depois) {
    EXPECT_EQ(um[i], antes) << "byte " << i;
    std::string d = um;
    d[i] = depois;
    return d;
  };
  // The duration's 7 digits: right after a withdrawal's stamp (mark 7, type 3, stamp 10); last
  // in a report or a reduction; before the amount (12) that ends a coupon.
  const size_t sangria1 = marcas["041"][0] + 20;
  const size_t cupom2 = seguinte[marcas["026"][1]] - 19;
  const size_t relatorio2 = seguinte[marcas["045"][1]] - 7;
  const size_t reducao1 = seguinte[marcas["002"][0]] - 7;

  struct Caso {
    const char* nome;
    std::string um;
    const char* motivo;
    size_t byte;
    int coo;
    int tambem = 0;  // a sound record that goes with it, where nothing tells which stamp is misread
  };
  // The days: supply 101, coupons 102-106, withdrawal 107, report 108, reduction 109; then
  // 110-118 and 119-127 alike.
  const char* fechamento = "fechamento depois da abertura do registro seguinte";
  const Caso casos[] = {
      {"a withdrawal closed eleven days on", troca(sangria1, '0', '1'), fechamento, sangria1, 107},
      {"a coupon closed hours on", troca(cupom2 + 2, '0', '1'), fechamento, cupom2, 103},
      {"a report closed a day on", troca(relatorio2 + 1, '0', '1'), fechamento, relatorio2, 117},
      {"a reduction closed after the next day opened", troca(reducao1, '0', '8'), fechamento, reducao1, 109},
      // Its stamp (the 10 digits before the duration) an hour on, past the report after it: the
      // report may as well be the one misread an hour back, and goes with it.
      {"a withdrawal opened after the report that follows it", troca(sangria1 - 4, '3', '7'),
       "data depois da do registro seguinte", sangria1 - 10, 107, 108},
      // Some hours on, past the reduction after the report too: the record after the next
      // comes before it as well, so the report sits in order and stays.
      {"a withdrawal opened after the two records that follow it", troca(sangria1 - 5, '1', '2'),
       "data depois da do registro seguinte", sangria1 - 10, 107},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    char aviso[160];
    std::snprintf(aviso, sizeof aviso, "documento COO %06d retirado: %s em QM510_12345678.1, byte %zu", c.coo,
                  c.motivo, c.byte);
    EXPECT_NE(saida.find(aviso), std::string::npos) << saida;
    std::set<int> escritos;
    for (const auto& [nome, deste] : testkit::LinhasPorArquivo())
      for (const std::string& l : deste) {
        EXPECT_EQ(todas.count(nome == "CTP" ? l : nome + "|" + l), 1u) << "a line of no sound run: " << nome << " " << l;
        if (const std::string coo = testkit::CooDaLinha(l); !coo.empty()) escritos.insert(std::stoi(coo));
      }
    for (int coo : escritosSom)
      EXPECT_EQ(escritos.count(coo), coo == c.coo || coo == c.tambem ? 0u : 1u) << "COO " << coo;
  }
}

// A byte added in a report's time stamp moves its fields: its stamp, read a place off, comes
// before the withdrawal ahead of it. The report, not reading to its mark, is the damaged one
// and goes alone; the withdrawal is weighed against nothing and is written whole.
TEST_F(QuadrelDuracaoMalLida, AReportNotReadingToItsMarkCostsNoStampToTheRecordBefore) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> escritosSom = testkit::Coos(todas);
  std::set<std::string> sangriaSom;
  for (const std::string& l : todas)
    if (testkit::CooDaLinha(l) == "000107") sangriaSom.insert(l);
  ASSERT_FALSE(sangriaSom.empty());

  // The day's report (COO 108): its mark, type 045, opening 01, then its stamp; the next mark
  // ends it.
  size_t marca = um.find("\x16\x16\x16", 7);
  while (marca != std::string::npos && um.compare(marca + 7, 5, "04501") != 0) marca = um.find("\x16\x16\x16", marca + 7);
  ASSERT_NE(marca, std::string::npos);
  const size_t carimbo = marca + 7 + 5, fim = um.find("\x16\x16\x16", marca + 7);
  ASSERT_NE(fim, std::string::npos);
  for (const size_t onde : {carimbo + 5, carimbo + 6}) {
    SCOPED_TRACE(onde);
    std::string d = um;
    d.insert(onde, 1, '0');
    EXPECT_EQ(RodaMembros(d, dois), 2) << saida;
    EXPECT_NE(saida.find("registro 045 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os "
                         "bytes " + std::to_string(marca + 7) + " e " + std::to_string(fim)),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("data depois da do registro seguinte"), std::string::npos) << saida;
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    const std::set<int> escritos = testkit::CoosEscritos(todas);
    for (int coo : escritosSom) EXPECT_EQ(escritos.count(coo), coo == 108 ? 0u : 1u) << "COO " << coo;
    for (const std::string& l : sangriaSom) EXPECT_EQ(linhas.count(l), 1u) << "withdrawal line lost: " << l;
  }
}

}  // namespace
