// The capture fuzz targets' seeds are whole captures: each decodes to the end without a
// message and leaves its documents in the database, so the fuzzers start from the depths of
// the decoders and builders, not from their first refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/captura_fuzz.h"
#include "engine/messages.h"
#include "testing/capture_seeds.h"
#include "testing/files.h"
#include "testing/linhas_banco.h"

namespace {

struct Mensagens : SaidaEngine {
  std::vector<std::string> Textos;
  void CaixaMensagem(std::string_view texto, std::string_view, unsigned) override { Textos.emplace_back(texto); }
};

std::string Tipos(const std::string& banco) {
  std::set<int> tipos;
  for (const auto& l : testkit::LinhasBanco(banco, "Select * From COO", {"TipoDocumento"})) tipos.insert(std::stoi(l[0]));
  std::string t;
  for (int tipo : tipos) t += (t.empty() ? "" : " ") + std::to_string(tipo);
  return t;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The runs set the engine's base folder to their own: the next test starts from a fresh state.
class SementesFuzz : public testing::Test {
 protected:
  void TearDown() override {
    Estado() = Variaveis{};
    std::error_code ec;
    std::filesystem::remove_all("w", ec);
  }
};

// Each seed's result and the document types its database holds.
struct Esperado {
  int resultado;
  const char* tipos;
};

TEST_F(SementesFuzz, DetailTapeSeedsDecodeWhole) {
  const std::map<std::string, Esperado> esperados = {
      {"cupom", {0, "26"}},
      {"comprovantes", {0, "38 39 41 43 45 57"}},
      {"credito_debito", {0, "26 31"}},
      {"bilhete", {0, "26"}},
      {"reducao_z", {0, "2 26 27 29 48"}},
      // The old layout is decoded after its warning.
      {"leiaute_antigo", {1, "26"}},
  };
  Mensagens mensagens;
  DefineSaidaEngine(&mensagens);
  const auto sementes = testkit::DetailTapeSeeds();
  ASSERT_EQ(sementes.size(), esperados.size());
  for (const auto& [nome, entrada] : sementes) {
    SCOPED_TRACE(nome);
    mensagens.Textos.clear();
    const Esperado& e = esperados.at(nome);
    EXPECT_EQ(captura_fuzz::DecodificaMFD(Bytes(entrada), entrada.size(), 1), e.resultado)
        << testing::PrintToString(mensagens.Textos);
    EXPECT_EQ(Tipos("w/qm510/mfd/MFD.mdb"), e.tipos);
    EXPECT_EQ(mensagens.Textos.size(), e.resultado == 0 ? 0u : 1u);
    EXPECT_FALSE(testkit::ReadFile("w/Ato.txt").empty());
  }
  DefineSaidaEngine(nullptr);
}

TEST_F(SementesFuzz, ZReportSeedsDecodeWhole) {
  const std::map<std::string, std::string> esperados = {
      {"cupom_reducao", "2 26"},
      {"cupom_reducao_quadros", "2 26"},
      {"comprovantes_reducao", "2 31 37 41 45 48"},
      {"comprovantes_reducao_quadros", "2 31 37 41 45 48"},
  };
  Mensagens mensagens;
  DefineSaidaEngine(&mensagens);
  const auto sementes = testkit::ZReportSeeds();
  ASSERT_EQ(sementes.size(), esperados.size());
  for (const auto& [nome, entrada] : sementes) {
    SCOPED_TRACE(nome);
    mensagens.Textos.clear();
    EXPECT_EQ(captura_fuzz::DecodificaRZ(Bytes(entrada), entrada.size(), 1), -1);
    EXPECT_EQ(Tipos("w/qm510/ReducaoZ/Z.mdb"), esperados.at(nome));
    EXPECT_TRUE(mensagens.Textos.empty());
    EXPECT_FALSE(testkit::ReadFile("w/qm510/ReducaoZ/AtoCotep/AtoCotep_Z.txt").empty());
  }
  DefineSaidaEngine(nullptr);
}

}  // namespace
