// The fiscal-memory listing and record files under a disk that fills up and a writer killed
// while it writes, through the exports: a cut file is a failed call (0 for the listing, the
// writer's 0 for the record run) and leaves the earlier file whole under its name; what a
// killed writer left beside it goes at the next write in that folder. The failures come
// from the test kit's file preload, in a child process that runs the case in this test's
// folder.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "images/exportacoes_mf.h"
#include "images/hora_arquivo.h"
#include "testing/filho_preload.h"
#include "testing/sample_images.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using testkit::ReadFile;
using testkit::WriteFile;

const std::string kTudo = [] {
  std::string c(20, '\0');
  c[0] = '3';
  c[1] = c[10] = c[19] = '|';
  return c;
}();

// The calls of the cases, by name: the listing, and the record run into temp/.
int Chama(const std::string& nome) {
  if (nome == "listagem") return Kestro_LeituraConversaoMemoriaFiscal("Listagem.txt", "MF.bin", 1);
  return Kestro_QM510_MontaAtoCotep("MF.bin", "temp/", "MF", 0, kTudo.data(), nullptr, 1);
}

class SaidaInteira : public ::testing::Test {
 protected:
  void SetUp() override {
    DefineFonteHoraArquivo([](const std::string&) { return std::optional<std::time_t>(1202655600); });
  }
  void TearDown() override { DefineFonteHoraArquivo({}); }

  // In the child: the call of the case, its result left in resultado.txt.
  static void RodaNoFilho() {
    ASSERT_TRUE(testkit::EntraNaPastaDoPai());
    const std::string resultado = std::to_string(Chama(std::getenv("KESTRO_CASO")));
    // Through open itself: the preload watches a descriptor from the open it sees.
    const int fd = ::open("resultado.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, resultado.data(), resultado.size()), static_cast<ssize_t>(resultado.size()));
    ::close(fd);
  }
  // The earlier good files: a listing and a record run of another image.
  static void Anteriores() {
    testkit::SampleImageForSelection().Save("MF.bin");
    fs::create_directories("temp");
    ASSERT_EQ(Chama("listagem"), 1);
    ASSERT_EQ(Chama("registros"), 1);
    testkit::SampleImageThreeUsers().Save("MF.bin");
  }
};

TEST_F(SaidaInteira, ACutFileFailsTheCallAndKeepsTheEarlierOne) {
  if (testkit::PastaDoFilho() != nullptr) return RodaNoFilho();
  Anteriores();
  struct Caso {
    const char* chamada;
    const char* arquivo;  // the file that fills the disk
    const char* corte;    // the bytes it may take
    int esperado;
  };
  const Caso casos[] = {
      {"listagem", "Listagem.txt", "1000", 0},
      {"listagem", "Listagem.txt", "0", 0},
      {"registros", "temp/E4.txt", "100", 0},
      {"registros", "temp/E12.txt", "103", 0},
      {"registros", "temp/E11.txt", "0", 0},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::string(caso.arquivo) + ":" + caso.corte);
    const std::string nome = fs::path(caso.arquivo).filename().string();
    const std::string antes = ReadFile(caso.arquivo);
    const std::string e13 = ReadFile("temp/E13.txt");
    fs::remove("resultado.txt");
    const int estado = testkit::RodaFilho("SaidaInteira.ACutFileFailsTheCallAndKeepsTheEarlierOne",
                                          std::string("KESTRO_CASO=") + caso.chamada + " KESTRO_DISCO_CHEIO=" + nome +
                                              ":" + caso.corte);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << estado << ReadFile("filho.out");
    EXPECT_EQ(ReadFile("resultado.txt"), std::to_string(caso.esperado)) << ReadFile("filho.out");
    EXPECT_EQ(ReadFile(caso.arquivo), antes);
    EXPECT_EQ(testkit::HiddenTemporaries("."), std::vector<std::string>{});
    // The record run goes on with its other files, which are the new image's.
    if (std::string(caso.chamada) == "registros") EXPECT_NE(ReadFile("temp/E13.txt"), e13);
    ASSERT_EQ(Chama("listagem"), 1);  // back to a known state for the next case
    ASSERT_EQ(Chama("registros"), 1);
    testkit::SampleImageForSelection().Save("MF.bin");
    ASSERT_EQ(Chama("listagem"), 1);
    ASSERT_EQ(Chama("registros"), 1);
    testkit::SampleImageThreeUsers().Save("MF.bin");
  }
}

// A listing or record run killed at its file (on a file system without unnamed files)
// leaves a hidden file; the next write in that folder, by either, removes it and leaves
// every user's file of a like name.
TEST_F(SaidaInteira, TheNextWriteSweepsWhatAKilledOneLeft) {
  if (testkit::PastaDoFilho() != nullptr) {
    RodaNoFilho();
    ADD_FAILURE() << "not killed";
    return;
  }
  testkit::SampleImageThreeUsers().Save("MF.bin");
  fs::create_directories("temp");
  struct Caso {
    const char* morta;
    const char* arquivo;
    const char* pasta;
    const char* seguinte;
  };
  const Caso casos[] = {
      {"listagem", "Listagem.txt", ".", "listagem"},
      {"registros", "E4.txt", "temp", "registros"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.arquivo);
    const int estado = testkit::RodaFilho("SaidaInteira.TheNextWriteSweepsWhatAKilledOneLeft",
                                          std::string("KESTRO_CASO=") + caso.morta +
                                              " KESTRO_SO_NOMEADOS=1 KESTRO_INTERROMPE=" + caso.arquivo + ":KILL");
    ASSERT_TRUE(testkit::MortoPorKill(estado)) << estado << ReadFile("filho.out");
    const std::vector<std::string> deixados = testkit::HiddenTemporaries(caso.pasta);
    ASSERT_EQ(deixados.size(), 1u);
    EXPECT_EQ(fs::path(deixados[0]).filename().string().rfind(std::string(".") + caso.arquivo + ".", 0), 0u)
        << deixados[0];
    const testkit::LiveProcess vivo;
    const auto nomes = testkit::SweepCases(caso.arquivo, vivo);
    for (const auto& n : nomes) WriteFile(std::string(caso.pasta) + "/" + n.name, "do usuario");
    EXPECT_EQ(Chama(caso.seguinte), 1);
    EXPECT_FALSE(fs::exists(deixados[0]));
    for (const auto& n : nomes) {
      const std::string caminho = std::string(caso.pasta) + "/" + n.name;
      EXPECT_EQ(fs::exists(caminho), !n.swept) << n.name;
      if (!n.swept) EXPECT_EQ(ReadFile(caminho), "do usuario") << n.name;
      fs::remove(caminho);
    }
  }
}

}  // namespace
}  // namespace kestro
