// Quadrel end to end on captures of the old layout (no sync marks) damaged in their first day:
// reading picks up at the next day's printer data, and what it reads from there stands only
// when the next reduction's count and the texts' end confirm it.
#include <gtest/gtest.h>

#include <cstdio>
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
using testkit::LinhasPorArquivo;

class QuadrelOldLayoutPickUp : public testkit::QuadrelE2EBase {
 protected:
  explicit QuadrelOldLayoutPickUp(int dias = 2) : sa(testkit::MontaConjuntoCompleto(dias)) {}

  void SetUp() override {
    QuadrelE2EBase::SetUp();
    testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
    antigo = testkit::SemMarcas(sa.um);
  }

  // Where a record's type stands without the marks.
  size_t Tipo(const testkit::DocumentoCapturado& d) const {
    size_t marcas = 0;
    for (size_t i = sa.um.find("\x16\x16\x16"); i != std::string::npos && i <= d.inicio1;
         i = sa.um.find("\x16\x16\x16", i + 7))
      ++marcas;
    return d.inicio1 + 7 - 7 * marcas;
  }

  const testkit::ConjuntoCompleto sa;
  std::string antigo;
};

std::string Troca(std::string s, size_t i, const std::string& bytes) { return s.replace(i, bytes.size(), bytes); }

class QuadrelOldLayoutPickUpThreeDays : public QuadrelOldLayoutPickUp {
 protected:
  QuadrelOldLayoutPickUpThreeDays() : QuadrelOldLayoutPickUp(3) {}
};

// The COO of a document's line in the joined file; 0 for lines of no document.
int CooDaLinha(const std::string& l) {
  const std::string coo = testkit::CooDaLinha(l);
  return coo.empty() ? 0 : std::stoi(coo);
}

// Damage in the first day: the second day, opened by printer data found whole with its texts,
// is written as in the sound run when its reduction's count agrees and the texts end with the
// records; otherwise nothing after the damage is written, told as bytes not read in step.
TEST_F(QuadrelOldLayoutPickUp, TheNextDaysPrinterDataTakesTheReadingOnWhenItsReductionConfirmsIt) {
  ASSERT_EQ(RodaMembros(antigo, sa.dois), 2) << saida;  // the old layout's own warning
  const auto sound = LinhasPorArquivo();
  std::vector<std::string> dias;
  for (const auto& [nome, linhas] : sound)
    if (nome != "CTP") dias.push_back(nome);
  ASSERT_EQ(dias.size(), 2u);
  const std::string segundoDia = dias[1];

  const size_t dados0 = Tipo(sa.Primeiro(1, 0)), dados1 = Tipo(sa.Primeiro(1, 1));
  ASSERT_EQ(antigo.substr(dados0, 3), "001");
  ASSERT_EQ(antigo.substr(dados1, 3), "001");
  const auto& cupom = sa.Primeiro(26, 0);
  const auto& relatorio = sa.Primeiro(45, 0);
  ASSERT_EQ(antigo.substr(Tipo(relatorio), 3), "045");
  ASSERT_EQ(antigo.substr(Tipo(cupom), 3), "026");
  // The second day's reduction states its COO right after its sub-code and time stamp.
  const auto& reducao = sa.Primeiro(2, 1);
  char coo[8];
  std::snprintf(coo, sizeof coo, "%06d", reducao.coo);
  const size_t cooReducao = antigo.find(coo, Tipo(reducao));
  ASSERT_LT(cooReducao, Tipo(reducao) + 20);
  const std::string pdVirado = Troca(antigo, dados0, "101");
  const int primeiraReducao = sa.Primeiro(2, 0).coo;

  struct Caso {
    const char* nome;
    std::string um, dois;
    size_t dano;
    size_t retomada;  // where reading picks up, confirmed; 0: not confirmed
    std::string aviso;
    bool comImagem = true;  // the fiscal-memory image beside the tape
  };
  const size_t z0 = Tipo(sa.Primeiro(2, 0));
  const std::vector<Caso> casos = {
      {"the first printer data's type read as an unknown one", pdVirado, sa.dois, dados0, dados1, ""},
      {"a coupon's type read as an unknown one", Troca(antigo, Tipo(cupom), "099"), sa.dois, Tipo(cupom), dados1, ""},
      // Read as the user's registration, which changes the printer data, and then a record read
      // as printer data with a date past 2031: both go, and what the first changed with them.
      {"a report's type read as a registration", Troca(antigo, Tipo(relatorio) + 1, "6"), sa.dois, Tipo(relatorio),
       dados1, ""},
      // The reduction reads its fields shifted on to the end of the capture: that end was its own.
      {"a byte lost in the first day's reduction", antigo.substr(0, z0 + 99) + antigo.substr(z0 + 100), sa.dois, z0,
       dados1 - 1, "registros perdidos em QM510_12345678.1, byte " + std::to_string(z0) + " ate o byte " +
                       std::to_string(dados1 - 2) + ", a reducao Z CRZ "},
      {"the next reduction's stated COO disagrees with the count",
       Troca(pdVirado, cooReducao + 5, reducao.coo % 10 == 9 ? "0" : std::to_string(reducao.coo % 10 + 1)),
       sa.dois, dados0, 0, "", false},
      // The image states that reduction at the count's CRZ and COO: its own COO is the misread
      // field, and the count confirms the pick-up.
      {"the next reduction's stated COO disagrees with the count and the image",
       Troca(pdVirado, cooReducao + 5, reducao.coo % 10 == 9 ? "0" : std::to_string(reducao.coo % 10 + 1)),
       sa.dois, dados0, dados1,
       "QM510_12345678.1, byte " + std::to_string(cooReducao + 5) + ", onde a contagem chegou a "},
      {"texts are left after the last record", pdVirado, sa.dois + "SOBRA\xFF", dados0, 0, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.comImagem) testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
    else fs::remove("inst/mfd/QM510_12345678.4");
    EXPECT_EQ(RodaMembros(c.um, c.dois), 2) << saida;
    const auto linhas = LinhasPorArquivo();
    // No line the sound run does not have.
    for (const auto& [nome, deste] : linhas) {
      ASSERT_EQ(sound.count(nome), 1u) << nome;
      for (const std::string& l : deste) EXPECT_EQ(sound.at(nome).count(l), 1u) << nome << ": " << l;
    }
    const std::string retomada = "leitura retomada nos dados da impressora em QM510_12345678.1, byte " +
                                 std::to_string(c.retomada) + " e em QM510_12345678.2, byte ";
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << c.aviso << "\n" << saida;
    if (c.retomada != 0) {
      EXPECT_NE(saida.find(retomada), std::string::npos) << saida;
      ASSERT_EQ(linhas.count(segundoDia), 1u) << saida;
      EXPECT_EQ(linhas.at(segundoDia), sound.at(segundoDia));
      for (const std::string& l : sound.at("CTP")) {
        if (CooDaLinha(l) > primeiraReducao) {
          EXPECT_EQ(linhas.at("CTP").count(l), 1u) << l;
        }
      }
    } else {
      EXPECT_EQ(saida.find("leitura retomada"), std::string::npos) << saida;
      EXPECT_EQ(linhas.count(segundoDia), 0u);
      if (linhas.count("CTP") != 0) {
        for (const std::string& l : linhas.at("CTP")) EXPECT_LE(CooDaLinha(l), primeiraReducao) << l;
      }
      // Everything from the damage on is told as not read in step.
      const std::string ignorados = "registros ignorados em QM510_12345678.1: " +
                                    std::to_string(c.um.size() - c.dano) + " bytes danificados a partir do byte " +
                                    std::to_string(c.dano);
      EXPECT_NE(saida.find(ignorados), std::string::npos) << ignorados << "\n" << saida;
    }
  }
}

// A second damage before the first pick-up was confirmed: what was read since that pick-up goes
// too, and reading picks up again at the third day, which is written as in the sound run.
TEST_F(QuadrelOldLayoutPickUpThreeDays, ADamageBeforeThePickUpIsConfirmedTakesWhatWasReadSinceAndPicksUpAgain) {
  ASSERT_EQ(RodaMembros(antigo, sa.dois), 2) << saida;
  const auto sound = LinhasPorArquivo();
  std::vector<std::string> dias;
  for (const auto& [nome, linhas] : sound)
    if (nome != "CTP") dias.push_back(nome);
  ASSERT_EQ(dias.size(), 3u);
  const size_t dados0 = Tipo(sa.Primeiro(1, 0)), dados2 = Tipo(sa.Primeiro(1, 2));
  const size_t cupom = Tipo(sa.Primeiro(26, 1));
  ASSERT_EQ(antigo.substr(dados0, 3), "001");
  ASSERT_EQ(antigo.substr(cupom, 3), "026");
  EXPECT_EQ(RodaMembros(Troca(Troca(antigo, dados0, "101"), cupom, "099"), sa.dois), 2) << saida;
  EXPECT_NE(saida.find("leitura retomada nos dados da impressora em QM510_12345678.1, byte " + std::to_string(dados2)),
            std::string::npos)
      << saida;
  const auto linhas = LinhasPorArquivo();
  EXPECT_EQ(linhas.count(dias[0]), 0u);
  EXPECT_EQ(linhas.count(dias[1]), 0u);
  ASSERT_EQ(linhas.count(dias[2]), 1u) << saida;
  EXPECT_EQ(linhas.at(dias[2]), sound.at(dias[2]));
  ASSERT_EQ(linhas.count("CTP"), 1u);
  const int segundaReducao = sa.Primeiro(2, 1).coo;
  for (const std::string& l : linhas.at("CTP")) {
    EXPECT_EQ(sound.at("CTP").count(l), 1u) << l;
    if (CooDaLinha(l) != 0) {
      EXPECT_GT(CooDaLinha(l), segundaReducao) << l;
    }
  }
  for (const std::string& l : sound.at("CTP")) {
    if (CooDaLinha(l) > segundaReducao) {
      EXPECT_EQ(linhas.at("CTP").count(l), 1u) << l;
    }
  }
}

}  // namespace
