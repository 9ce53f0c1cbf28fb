// Quadrel end to end: the real program and libraries copied into an installation folder
// of the test's own, run as a separate process on capture sets made by the test kit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "testing/chave_rsa.h"
#include "testing/files.h"
#include "testing/sample_images.h"

namespace {

namespace fs = std::filesystem;

class QuadrelE2E : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories("inst/mfd");
    for (const char* nome : {"Quadrel", "KestroD.so", "KestroDec.so", "libplatform.so", "Template_MFD.mdb",
                             "Template_Z.mdb", "Template_Ato_COTEPE_17.mdb"})
      fs::copy_file(fs::path(KESTRO_DIST_DIR) / nome, fs::path("inst") / nome,
                    fs::copy_options::overwrite_existing);
  }

  // Runs Quadrel with the arguments; its exit code, and its output in saida.
  int Roda(const std::string& argumentos) {
    const std::string comando = "inst/Quadrel " + argumentos + " </dev/null 2>&1";
    FILE* p = popen(comando.c_str(), "r");
    if (p == nullptr) return -1;
    char buffer[4096];
    saida.clear();
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) saida.append(buffer, n);
    const int estado = pclose(p);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  }

  static std::vector<fs::path> Arquivos(const char* prefixo) {
    std::vector<fs::path> achados;
    const fs::path pasta = "inst/Saida/QM510/12345678";
    if (!fs::is_directory(pasta)) return achados;
    for (const auto& e : fs::directory_iterator(pasta))
      if (e.path().filename().string().rfind(prefixo, 0) == 0) achados.push_back(e.path());
    return achados;
  }

  std::string saida;
};

// The signed file's last line is "EAD", 256 hexadecimal characters and CR LF, and the
// signature verifies the rest of the file.
void ConfereAssinatura(const testkit::ChaveRsa& chave, const fs::path& arquivo) {
  const std::string conteudo = testkit::ReadFile(arquivo.string());
  ASSERT_GT(conteudo.size(), 261u) << arquivo;
  const std::string linha = conteudo.substr(conteudo.size() - 261);
  EXPECT_TRUE(std::regex_match(linha, std::regex("EAD[0-9A-F]{256}\r\n"))) << arquivo;
  EXPECT_TRUE(chave.Verifica(conteudo.substr(0, conteudo.size() - 261), linha.substr(3, 256))) << arquivo;
}

TEST_F(QuadrelE2E, FiscalMemoryOnlySetGivesSignedListingAndRecords) {
  testkit::SampleImageThreeUsers().Save("inst/mfd/QM510_12345678.4");
  const testkit::ChaveRsa chave(1024);
  chave.Grava("inst/rsa_priv.txt");

  ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
  EXPECT_NE(saida.find("Decodificacao MFD nao disponivel"), std::string::npos) << saida;
  EXPECT_NE(saida.find("Geracao de NF nao disponivel"), std::string::npos) << saida;
  for (const char* prefixo : {"EMF_", "CTP_"}) {
    const auto achados = Arquivos(prefixo);
    ASSERT_EQ(achados.size(), 1u) << prefixo;
    ConfereAssinatura(chave, achados.front());
  }
  const auto ctp = Arquivos("CTP_");
  EXPECT_EQ(testkit::ReadFile(ctp.front().string()).rfind("E01", 0), 0u);
  const auto log = Arquivos("LOG_");
  ASSERT_EQ(log.size(), 1u);
  const std::string textoLog = testkit::ReadFile(log.front().string());
  EXPECT_NE(textoLog.find("Arquivo Log"), std::string::npos);
  EXPECT_NE(textoLog.find("\tAss. Dig.: SIM\r\n"), std::string::npos);
}

TEST_F(QuadrelE2E, MissingKeyLeavesFilesUnsignedWithAWarning) {
  testkit::SampleImageThreeUsers().Save("inst/mfd/QM510_12345678.4");
  ASSERT_EQ(Roda("QM510_12345678"), 2) << saida;
  const auto ctp = Arquivos("CTP_");
  ASSERT_EQ(ctp.size(), 1u);
  EXPECT_EQ(testkit::ReadFile(ctp.front().string()).find("EAD"), std::string::npos);
  EXPECT_NE(testkit::ReadFile(Arquivos("LOG_").front().string()).find("Erro 1"), std::string::npos);
}

TEST_F(QuadrelE2E, CommandLinesAndExitCodes) {
  EXPECT_EQ(Roda("/?"), 1);
  EXPECT_NE(saida.find("* Retorno do aplicativo:"), std::string::npos);
  EXPECT_EQ(Roda("QM510_99999999"), 3);
  EXPECT_NE(saida.find("[QM510_99999999] nao encontrado!"), std::string::npos) << saida;
  EXPECT_EQ(Roda("ABCDEFGH -DOS"), 3);
  EXPECT_NE(saida.find("Erro ao ler arquivos DOS [ABCDEFGH]! (1)"), std::string::npos) << saida;
  // A set holding only a Z report: nothing to decode, the log and exit code 0.
  testkit::WriteFile("inst/mfd/QM510_12345678.5", std::string(900, '\0'));
  EXPECT_EQ(Roda("QM510_12345678"), 0) << saida;
  EXPECT_NE(saida.find("Decodificacao MF nao disponivel"), std::string::npos);
  EXPECT_EQ(Arquivos("LOG_").size(), 1u);
}

TEST_F(QuadrelE2E, SampleSetGivesEveryOutputSignedAndSplitPerDay) {
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " inst/mfd QM510_12345678 2 3";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("inst/rsa_priv.txt");

  ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
  for (const char* prefixo : {"EMF_", "CTP_", "TDM"}) {
    const auto achados = Arquivos(prefixo);
    ASSERT_EQ(achados.size(), 1u) << prefixo << "\n" << saida;
    ConfereAssinatura(chave, achados.front());
  }
  EXPECT_EQ(Arquivos("MFD_").size(), 3u) << "database, index part and one listing part";
  EXPECT_EQ(Arquivos("LOG_").size(), 1u);
  // The TDM file joins both memories under the fiscal memory's E01 marked "TDM".
  const std::string tdm = testkit::ReadFile(Arquivos("TDM").front().string());
  EXPECT_EQ(tdm.substr(112, 3), "TDM");
  // Two days of reductions: two per-day files for the state programme, each signed.
  const auto dias = Arquivos("QZ1");
  ASSERT_EQ(dias.size(), 2u) << saida;
  for (const auto& dia : dias) {
    ConfereAssinatura(chave, dia);
    EXPECT_EQ(testkit::ReadFile(dia.string()).rfind("E01", 0), 0u);
  }
}

TEST_F(QuadrelE2E, AFailedStateProgrammeStepEndsWithError) {
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " inst/mfd QM510_12345678 1 1";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  // A folder where the day's file must go: the file cannot be created.
  fs::create_directories("inst/Saida/QM510/12345678/QZ112345.ACA");
  EXPECT_EQ(Roda("QM510_12345678 -nfsp -ad0"), 3) << saida;
  EXPECT_NE(saida.find("Erro ao criar"), std::string::npos) << saida;
  EXPECT_EQ(Arquivos("CTP_").size(), 1u) << "the other steps' files stay";
}

}  // namespace
