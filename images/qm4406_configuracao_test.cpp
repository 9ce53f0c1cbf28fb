// Settings of the QM4406 side and the writer of values into existing keys.
#include "images/qm4406_configuracao.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "link/config.h"
#include "link/registry_key.h"
#include "platform/store.h"
#include "testing/files.h"

namespace {

class Qm4406ConfiguracaoTest : public ::testing::Test {
 protected:
  // The keys as the installation and the library's load leave them.
  void SetUp() override {
    Kestro_Util_IniciaBiblioteca();
    ASSERT_TRUE(platform::Registry::CreateKey("QM4406"));
  }
  static std::optional<std::string> Lido(const char* chave, const char* nome) {
    return platform::Registry::Read(chave, nome);
  }
};

TEST_F(Qm4406ConfiguracaoTest, RecordFolder) {
  char padrao[] = "default";
  EXPECT_EQ(Kestro_Registry_QM4406_Path(padrao), 1);
  EXPECT_EQ(Lido("QM4406", "Path"), ".\\");
  // The caller's buffer comes back upper-cased, and "DEFAULT" then stores the default ".\" rather
  // than itself.
  EXPECT_STREQ(padrao, "DEFAULT");

  char pasta[] = "c:\\registros\\qm4406\\";
  EXPECT_EQ(Kestro_Registry_QM4406_Path(pasta), 1);
  // Both the stored value and the caller's text are upper-cased.
  EXPECT_EQ(Lido("QM4406", "Path"), "C:\\REGISTROS\\QM4406\\");
  EXPECT_STREQ(pasta, "C:\\REGISTROS\\QM4406\\");

  char vazio[] = "";
  EXPECT_EQ(Kestro_Registry_QM4406_Path(vazio), 1);
  // An empty text also stores the default.
  EXPECT_EQ(Lido("QM4406", "Path"), ".\\");

  // 199 characters are taken; one more is refused and the caller's text left alone.
  std::string longa(199, 'a');
  EXPECT_EQ(Kestro_Registry_QM4406_Path(longa.data()), 1);
  EXPECT_EQ(Lido("QM4406", "Path"), std::string(199, 'A'));
  std::string demais(200, 'b');
  EXPECT_EQ(Kestro_Registry_QM4406_Path(demais.data()), -2);
  EXPECT_EQ(demais, std::string(200, 'b'));
  EXPECT_EQ(Lido("QM4406", "Path"), std::string(199, 'A'));
}

TEST_F(Qm4406ConfiguracaoTest, DatabaseNameOfTheMicroTerminal) {
  char vazio[] = "";
  EXPECT_EQ(Kestro_Registry_QM4406_NomeArquivo(vazio), 1);
  // The read names the key "PT8800\GERAL" while the setter writes under "Geral"; the test expects
  // both spellings to reach the same value.
  EXPECT_EQ(Lido("PT8800\\GERAL", "Banco"), "Lumbrad.mdb");
  char nome[] = "vendas.mdb";
  EXPECT_EQ(Kestro_Registry_QM4406_NomeArquivo(nome), 1);
  EXPECT_EQ(Lido("PT8800\\GERAL", "Banco"), "VENDAS.MDB");
  // A null text stores the default, and nothing is copied back.
  EXPECT_EQ(Kestro_Registry_QM4406_NomeArquivo(nullptr), 1);
  EXPECT_EQ(Lido("PT8800\\GERAL", "Banco"), "Lumbrad.mdb");
}

// A setter whose key is missing stores nothing, creates no key, and says so.
TEST_F(Qm4406ConfiguracaoTest, MissingKeyStoresNothing) {
  // With the store file removed no key exists, so both setters must fail with -4.
  std::remove(platform::Registry::StorePath().c_str());
  char pasta[] = "c:\\x\\";
  EXPECT_EQ(Kestro_Registry_QM4406_Path(pasta), -4);
  char nome[] = "a.mdb";
  EXPECT_EQ(Kestro_Registry_QM4406_NomeArquivo(nome), -4);
  // A failed setter creates neither key.
  EXPECT_FALSE(platform::Registry::KeyExists("QM4406"));
  EXPECT_FALSE(platform::Registry::KeyExists("PT8800\\GERAL"));
}

TEST_F(Qm4406ConfiguracaoTest, KeyWriterReachesOnlyExistingKeysOfTheTree) {
  const struct {
    const char* chave;
    const char* nome;
    int resultado;
  } casos[] = {
      {"SOFTWARE\\KESTRO\\QM4406\\", "NomeFitaDetalhe", 1},
      {"software\\kestro\\QM4406", "RecuperacaoZ", 1},
      {"SOFTWARE\\KESTRO\\PT8800\\Geral", "Banco", 1},
      {"SOFTWARE\\KESTRO\\NOVA\\", "Valor", 0},            // not created
      {"SOFTWARE\\OUTRA\\QM4406\\", "Valor", 0},           // outside the tree
      {"SYSTEM\\CurrentControlSet\\", "Valor", 0},
      {"SOFTWARE\\KESTRO\\", "Valor", 0},                  // the tree's root is no key
      {"SOFTWARE\\KESTRO\\QM4406\\..\\..\\X", "Valor", 0},
      {"SOFTWARE\\KESTRO\\QM4406\\", "../Valor", 0},
      {"SOFTWARE\\KESTRO\\QM4406\\", "Va\nlor", 0},
      {nullptr, "Valor", 0},
      {"SOFTWARE\\KESTRO\\QM4406\\", nullptr, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.chave != nullptr ? c.chave : "(null)");
    // The store is read before each call so that a refused call can be shown to change nothing.
    const std::string antes = testkit::ReadFile(platform::Registry::StorePath());
    // Both writers accept and refuse the same cases: key names match regardless of case, and only
    // keys already made are reached.
    EXPECT_EQ(Kestro_QM4406_Cria_Registry_Chave(c.chave, c.nome, "V.TXT"), c.resultado);
    EXPECT_EQ(Kestro_PT8800_Cria_Registry_Chave(c.chave, c.nome, "V.TXT"), c.resultado);
    // A refusal leaves the store unchanged byte for byte.
    if (c.resultado == 0) {
      EXPECT_EQ(testkit::ReadFile(platform::Registry::StorePath()), antes);
    }
  }
  // The lower-case spelling without the trailing backslash reached the QM4406 key too.
  EXPECT_EQ(Lido("QM4406", "NomeFitaDetalhe"), "V.TXT");
  EXPECT_EQ(Lido("QM4406", "RecuperacaoZ"), "V.TXT");
  // The refused NOVA key was not created.
  EXPECT_FALSE(platform::Registry::KeyExists("NOVA"));
}

}  // namespace
