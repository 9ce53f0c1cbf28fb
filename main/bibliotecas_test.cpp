// The start-up's binding of the four libraries, on stand-ins laid out under the
// deliverable names beside the real driver and engine, in the installation's lib/.
#include "main/bibliotecas.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/other_user.h"

namespace kestro::ordalix {
namespace {

namespace fs = std::filesystem;

void Leitura(int, const char*) {}
int Scanner(const unsigned char*, int) { return 0; }

// Links the named libraries into the lib/ of the working folder, the installation (a link
// keeps one loaded instance per library across tests).
void Instala(std::initializer_list<std::pair<const char*, const char*>> bibliotecas) {
  fs::create_directories("lib");
  for (const auto& [pasta, nome] : bibliotecas) fs::create_symlink(fs::path(pasta) / nome, fs::path("lib") / nome);
}

TEST(BibliotecasTest, WithoutTheReaderNothingElseHappens) {
  const Programa p = IniciaPrograma({"-nfsp"}, "/opt/Ordalix", &Leitura, &Scanner);
  EXPECT_EQ(p.erro.rfind("Erro ao carregar 'Tornel.so' - ", 0), 0u) << p.erro;
  EXPECT_GT(p.erro.size(), std::string("Erro ao carregar 'Tornel.so' - ").size());  // the loader's text
  EXPECT_FALSE(p.tornelCarregado);
  EXPECT_FALSE(p.driver);
  for (const char* pasta : {"mfd", "temp", "Saida"}) EXPECT_FALSE(fs::exists(pasta)) << pasta;
  EXPECT_TRUE(p.linha.ufPreset.empty());  // the command line is not read either
}

TEST(BibliotecasTest, AnEngineThatRefusesItsSettings) {
  Instala({{KESTRO_FALSAS_DIR, "Tornel.so"}, {KESTRO_LIB_DIR, "KestroDec.so"}, {KESTRO_FALSAS_DIR, "KestroD.so"}});
  const Programa p = IniciaPrograma({}, "/opt/Ordalix", &Leitura, &Scanner);
  EXPECT_EQ(p.erro.rfind("Erro ao carregar 'KestroD.so' (2)", 0), 0u) << p.erro;
  EXPECT_TRUE(p.tornelCarregado);
  EXPECT_TRUE(p.driver);
  for (const char* pasta : {"mfd", "temp", "Saida"}) EXPECT_TRUE(fs::is_directory(pasta)) << pasta;
}

// An installation others may write in, sticky or not, is refused at start, before a library
// is loaded from it, the settings record, the history or an import could use its work
// folder: the program ends with the folder named and how to close it.
TEST(BibliotecasTest, AnInstallationOthersMayChangeEndsTheStart) {
  Instala({{KESTRO_FALSAS_DIR, "Tornel.so"}, {KESTRO_LIB_DIR, "KestroDec.so"}});
  const auto modo = fs::status(".").permissions();
  const std::string instalacao = fs::canonical(".").string();
  for (const fs::perms aberta : {fs::perms::all, fs::perms::all | fs::perms::sticky_bit}) {
    fs::permissions(".", aberta);
    const Programa p = IniciaPrograma({}, "/opt/Ordalix", &Leitura, &Scanner);
    fs::permissions(".", modo);
    EXPECT_EQ(p.erro.rfind("Erro ao carregar 'Tornel.so' - pasta " + instalacao + " pode ser alterada por outros", 0),
              0u)
        << p.erro;
    EXPECT_NE(p.erro.find("restrinja-a: chmod go-w " + instalacao), std::string::npos) << p.erro;
    EXPECT_FALSE(p.tornelCarregado);
    for (const char* pasta : {"mfd", "temp", "Saida"}) EXPECT_FALSE(fs::exists(pasta)) << pasta;
  }
}

// A work folder of another user is refused whatever its mode, before the driver is loaded.
TEST(BibliotecasTest, AWorkFolderOfAnotherUserEndsTheStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  Instala({{KESTRO_FALSAS_DIR, "Tornel.so"}, {KESTRO_LIB_DIR, "KestroDec.so"}});
  fs::create_directory("temp");
  fs::permissions("temp", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  ASSERT_EQ(::chown("temp", testkit::kOtherUser, testkit::kOtherUser), 0);
  const Programa p = IniciaPrograma({}, "/opt/Ordalix", &Leitura, &Scanner);
  const std::string temp = fs::canonical("temp").string();
  EXPECT_EQ(p.erro.rfind("A pasta de trabalho " + temp + " pode ser alterada por outros usuários (dono 12345, modo 0755)", 0), 0u)
      << p.erro;
  EXPECT_NE(p.erro.find("restrinja-a: chown root " + temp + "; chmod go-w " + temp + "."), std::string::npos)
      << p.erro;
  EXPECT_FALSE(p.driver);
}

// The folders of the stored captures and of the outputs, which the windows list and delete in,
// are checked at start too: one that others may change ends it, named with how to close it.
TEST(BibliotecasTest, ACaptureOrOutputFolderOthersMayChangeEndsTheStart) {
  Instala({{KESTRO_FALSAS_DIR, "Tornel.so"}, {KESTRO_LIB_DIR, "KestroDec.so"}});
  for (const auto& [pasta, rotulo] : {std::pair{"mfd", "A pasta de capturas "}, {"Saida", "A pasta de saída "}}) {
    SCOPED_TRACE(pasta);
    fs::create_directory(pasta);
    fs::permissions(pasta, fs::perms::all | fs::perms::sticky_bit);
    const Programa p = IniciaPrograma({}, "/opt/Ordalix", &Leitura, &Scanner);
    const std::string caminho = fs::absolute(pasta).lexically_normal().string();
    EXPECT_EQ(p.erro.rfind(rotulo + caminho + " pode ser alterada por outros usuários (dono ", 0), 0u) << p.erro;
    EXPECT_NE(p.erro.find("restrinja-a: chmod go-w " + caminho + "."), std::string::npos) << p.erro;
    EXPECT_FALSE(p.driver);
    fs::permissions(pasta, fs::perms::owner_all);
  }
}

TEST(BibliotecasTest, MissingLibrariesAndTheRecoveryMode) {
  Instala({{KESTRO_FALSAS_DIR, "Tornel.so"}, {KESTRO_LIB_DIR, "KestroDec.so"}});
  Programa p = IniciaPrograma({}, "/opt/Ordalix", &Leitura, &Scanner);
  EXPECT_EQ(p.erro.rfind("Erro ao carregar 'KestroD.so' (1) - ", 0), 0u) << p.erro;
  // The recovery mode takes driver and engine from their own folder.
  p = IniciaPrograma({"-RMFKestro"}, "/opt/Ordalix", &Leitura, &Scanner);
  EXPECT_EQ(p.erro.rfind("Erro ao carregar 'KestroDec_RMF.so' - ", 0), 0u) << p.erro;
  EXPECT_TRUE(p.linha.recuperacao);
  // A library that loads without the exports asked of it is refused by name at start.
  fs::create_symlink(fs::path(KESTRO_LIB_DIR) / "KestroDec.so", "lib/Brevix.so");
  Instala({{KESTRO_LIB_DIR, "KestroD.so"}});
  p = IniciaPrograma({}, "/opt/Ordalix", &Leitura, &Scanner);
  EXPECT_EQ(p.erro.rfind("Erro ao carregar 'Brevix.so' - ", 0), 0u) << p.erro;
  EXPECT_NE(p.erro.find("Brevix_ExecuteScan"), std::string::npos) << p.erro;
}

// A library file others may write, or the recovery mode's folder open to them, would run their
// code as this user: not loaded, and the file or folder named with how to close it.
TEST(BibliotecasTest, ALibraryOrItsFolderOthersMayChangeIsNotLoaded) {
  Instala({{KESTRO_FALSAS_DIR, "Tornel.so"}});
  fs::copy_file(fs::path(KESTRO_LIB_DIR) / "KestroDec.so", "lib/KestroDec.so");
  fs::permissions("lib/KestroDec.so", fs::perms::all);
  const std::string biblioteca = fs::absolute("lib/KestroDec.so").lexically_normal().string();
  Programa p = IniciaPrograma({}, "/opt/Ordalix", &Leitura, &Scanner);
  EXPECT_EQ(p.erro.rfind("Erro ao carregar 'Tornel.so' - biblioteca " + biblioteca + " pode ser alterada", 0), 0u)
      << p.erro;
  EXPECT_NE(p.erro.find(", modo 0777); restrinja-a: chmod go-w " + biblioteca), std::string::npos) << p.erro;
  fs::permissions("lib/KestroDec.so", fs::perms::owner_all);

  fs::create_directory("KestroRMF");
  fs::create_symlink(fs::path(KESTRO_LIB_DIR) / "KestroDec.so", "KestroRMF/KestroDec_RMF.so");
  fs::permissions("KestroRMF", fs::perms::all | fs::perms::sticky_bit);
  p = IniciaPrograma({"-RMFKestro"}, "/opt/Ordalix", &Leitura, &Scanner);
  const std::string rmf = fs::absolute("KestroRMF").lexically_normal().string();
  EXPECT_EQ(p.erro.rfind("Erro ao carregar 'KestroDec_RMF.so' - pasta " + rmf + " pode ser alterada", 0), 0u)
      << p.erro;
  EXPECT_FALSE(p.driver);
}

TEST(BibliotecasTest, AllFourBoundWithTheEngineOnItsOwnThread) {
  Instala({{KESTRO_LIB_DIR, "Tornel.so"}, {KESTRO_LIB_DIR, "KestroDec.so"}, {KESTRO_LIB_DIR, "KestroD.so"},
           {KESTRO_FALSAS_DIR, "Brevix.so"}});
  const Programa p = IniciaPrograma({"COM5", "-ad0"}, "/opt/kestro/Ordalix", &Leitura, &Scanner);
  ASSERT_TRUE(p.erro.empty()) << p.erro;
  ASSERT_TRUE(p.leitor && p.driver && p.motor && p.scanner && p.threadMotor);
  EXPECT_EQ(p.linha.portaPreset, 5);
  EXPECT_TRUE(p.linha.semAssinatura);
  EXPECT_EQ(p.versoes.programa, "/opt/kestro/Ordalix: v" + VersaoArquivo());
  EXPECT_EQ(p.versoes.kestroDec, "KestroDec.so........: v" + VersaoArquivo());
  EXPECT_EQ(p.versoes.titulo, "Kestro Ordalix v" + VersaoArquivo().substr(0, 8));
  // The engine answers on its thread: no decode runs, so there is no progress.
  int32_t status = 0;
  p.threadMotor->Executa([&] {
    int16_t tipo = 1;
    status = p.motor->DecStatus(&tipo);
  });
  EXPECT_GE(status, 0);
  char nome[8] = "x";  // no capture yet: no name
  EXPECT_EQ(p.leitor->GetMFDFileName(nome, sizeof nome), 0);
  EXPECT_STREQ(nome, "");
}

}  // namespace
}  // namespace kestro::ordalix
