// Quadrel end to end, the outputs of one damaged capture kept in step: the day files hold the
// documents the joined record file holds, a reading by date keeps its start when a withdrawn
// record's date was misread, and each warning is told once.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelSaidasEmPasso : public testkit::QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
    std::tie(um_, dois_) = Amostra("QM510_12345678", 3, 5);
    for (size_t i = um_.find("\x16\x16\x16", 7); i != std::string::npos; i = um_.find("\x16\x16\x16", i + 7))
      marcas_[um_.substr(i + 7, 3)].push_back(i);
  }

  // The first stream with one bit of byte i turned.
  std::string Vira(size_t i, int bit) const { return testkit::BitVirado(um_, i, bit); }

  // The first stream read from `ini` to `fim` (yyyymmdd), as the header states a reading by date.
  static std::string PorData(std::string um, const std::string& ini, const std::string& fim) {
    um.replace(204, 8, ini);
    um.replace(212, 8, fim);
    return um;
  }

  // The COOs of the documents in each record file.
  static std::map<std::string, std::set<std::string>> CoosPorArquivo() {
    std::map<std::string, std::set<std::string>> coos;
    for (const auto& [nome, linhas] : testkit::LinhasEmOrdem())
      for (const std::string& l : linhas)
        if (const std::string coo = testkit::CooDaLinha(l); !coo.empty()) coos[nome].insert(coo);
    return coos;
  }

  std::string um_, dois_;
  std::map<std::string, std::vector<size_t>> marcas_;  // where each record's mark starts, by type
};

// A reading by date: the day-opening stamp of a later day misread (a non-digit in its date) is
// withdrawn, and the reading still starts at its first day: every day keeps its day file, and
// the day files hold the documents the joined file holds.
TEST_F(QuadrelSaidasEmPasso, AMisreadDayStampKeepsTheEarlierDaysFiles) {
  const std::vector<size_t>& dias = marcas_[":58"];  // the day-opening stamps (type 1058)
  ASSERT_EQ(dias.size(), 3u);
  const std::string periodo[2] = {"20101210", "20101212"};
  ASSERT_EQ(RodaMembros(PorData(um_, periodo[0], periodo[1]), dois_), 0) << saida;
  const auto som = CoosPorArquivo();
  ASSERT_EQ(som.size(), 4u) << saida;
  struct Caso {
    const char* nome;
    size_t byte;  // a digit of the stamp's date
  };
  const Caso casos[] = {
      {"the third day's stamp", dias[2] + 7 + 10},
      {"the second day's stamp", dias[1] + 7 + 4},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(PorData(Vira(c.byte, 5), periodo[0], periodo[1]), dois_), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: dado nao numerico em QM510_12345678.1, byte " + std::to_string(c.byte)),
              std::string::npos)
        << saida;
    const auto coos = CoosPorArquivo();
    // No document is lost; each day file is there with its day's documents.
    EXPECT_EQ(coos, som) << saida;
  }
}

// Each warning once in the run's output and once in its log, also when the decoder gives
// several together, or the engine's box adds a note to one.
TEST_F(QuadrelSaidasEmPasso, EachWarningIsToldOnce) {
  struct Caso {
    const char* nome;
    std::string um;
    std::string aviso;  // one of the warnings
  };
  // A digit of the second day's reduction turned into another byte: the reduction is withdrawn,
  // with three warnings.
  const size_t reducao = marcas_[":58"][2] - 8;
  ASSERT_GT(reducao, marcas_["002"][1]);
  const Caso casos[] = {
      {"a reduction withdrawn", Vira(reducao, 5),
       "ATENCAO: reducao Z retirada em QM510_12345678.1, byte " + std::to_string(marcas_["002"][1] + 7)},
      // The engine's box tells the cut with a closing note.
      {"a capture cut inside a coupon", um_.substr(0, marcas_["026"][1] + 20),
       "ATENCAO: captura cortada em QM510_12345678.1, byte "},
  };
  const auto vezes = [](const std::string& texto, const std::string& aviso) {
    size_t n = 0;
    for (size_t i = texto.find(aviso); i != std::string::npos; i = texto.find(aviso, i + 1)) ++n;
    return n;
  };
  // The warning lines of a text, without the time before them.
  const auto avisos = [](const std::string& texto) {
    std::vector<std::string> linhas;
    for (size_t i = texto.find("ATENCAO: "); i != std::string::npos; i = texto.find("ATENCAO: ", i + 1))
      linhas.push_back(texto.substr(i, texto.find_first_of("\r\n", i) - i));
    return linhas;
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(RodaMembros(c.um, dois_), 2) << saida;
    const auto logs = Arquivos("LOG_");
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = testkit::ReadFile(logs[0].string());
    EXPECT_EQ(vezes(saida, c.aviso), 1u) << saida;
    EXPECT_EQ(vezes(log, c.aviso), 1u) << log;
    // No warning is told twice, whole or cut.
    for (const std::string* texto : {static_cast<const std::string*>(&saida), &log}) {
      const std::vector<std::string> linhas = avisos(*texto);
      EXPECT_GE(linhas.size(), 2u) << *texto;
      for (size_t i = 0; i < linhas.size(); ++i)
        for (size_t j = 0; j < linhas.size(); ++j)
          if (i != j) EXPECT_NE(linhas[j].rfind(linhas[i], 0), 0u) << linhas[i] << "\n" << *texto;
    }
  }
}

}  // namespace
