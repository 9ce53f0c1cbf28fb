// The installation the build lays out: the project's own libraries in lib/, a folder that
// holds only them, and every run path of what is shipped leading there and nowhere else;
// never to the installation folder itself, where anything another user added would be
// loaded before a program's first line. The programs themselves have no run path and need
// none of our libraries: their starter checks the installation before the loader looks in
// lib/ at all.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool Elf(const fs::path& arquivo) {
  char magia[4] = {};
  std::ifstream(arquivo, std::ios::binary).read(magia, sizeof magia);
  return std::string(magia, 4) == "\x7f" "ELF";
}

// The entries of the file's RPATH and RUNPATH (or, with `etiqueta` "(NEEDED)", the libraries
// it needs), as readelf -d shows them.
std::vector<std::string> CaminhosDeExecucao(const fs::path& arquivo, const std::string& etiqueta = "") {
  std::vector<std::string> caminhos;
  FILE* p = popen(("readelf -d '" + arquivo.string() + "' 2>&1").c_str(), "r");
  if (p == nullptr) return caminhos;
  char linha[4096];
  while (std::fgets(linha, sizeof linha, p) != nullptr) {
    const std::string texto = linha;
    if (etiqueta.empty() ? texto.find("(RPATH)") == std::string::npos && texto.find("(RUNPATH)") == std::string::npos
                         : texto.find(etiqueta) == std::string::npos)
      continue;
    const size_t abre = texto.find('['), fecha = texto.rfind(']');
    if (abre == std::string::npos || fecha == std::string::npos || fecha < abre) continue;
    std::stringstream lista(texto.substr(abre + 1, fecha - abre - 1));
    for (std::string caminho; std::getline(lista, caminho, ':');) caminhos.push_back(caminho);
  }
  pclose(p);
  return caminhos;
}

TEST(InstalacaoTest, EveryRunPathLeadsToTheLibrariesFolderAndNowhereElse) {
  const fs::path dist = fs::canonical(KESTRO_DIST_DIR), lib = fs::canonical(KESTRO_LIB_DIR);
  std::set<std::string> bibliotecas;
  for (const auto& e : fs::directory_iterator(lib)) bibliotecas.insert(e.path().filename().string());
  std::set<std::string> esperadas{"Brevix.so", "KestroD.so", "KestroDec.so", "Tornel.so", "libplatform.so",
                                  "libquadrel.so"};
  if (bibliotecas.count("libordalix.so") != 0) esperadas.insert("libordalix.so");  // where the windows are built
  EXPECT_EQ(bibliotecas, esperadas);
  int programas = 0;
  for (const auto& e : fs::directory_iterator(dist)) {
    if (!e.is_regular_file() || !Elf(e.path())) continue;
    SCOPED_TRACE(e.path().string());
    ++programas;
    // Nothing of ours before the starter's check: no run path, none of lib/'s libraries.
    EXPECT_TRUE(CaminhosDeExecucao(e.path()).empty());
    for (const std::string& necessaria : CaminhosDeExecucao(e.path(), "(NEEDED)"))
      EXPECT_EQ(bibliotecas.count(necessaria), 0u) << necessaria;
  }
  EXPECT_GE(programas, 1);  // Quadrel, and Ordalix where the windows are built
  for (const auto& e : fs::directory_iterator(lib)) {
    if (!e.is_regular_file() || !Elf(e.path())) continue;
    SCOPED_TRACE(e.path().string());
    const std::vector<std::string> caminhos = CaminhosDeExecucao(e.path());
    // A library finds the others beside it.
    EXPECT_FALSE(caminhos.empty());
    for (std::string caminho : caminhos) {
      for (const std::string origem : {"${ORIGIN}", "$ORIGIN"})
        if (caminho.rfind(origem, 0) == 0) caminho = lib.string() + caminho.substr(origem.size());
      const fs::path onde = fs::weakly_canonical(caminho);
      EXPECT_EQ(onde, lib) << caminho;
      EXPECT_NE(onde, dist) << caminho;
    }
  }
}

// Each program checks the installation before anything of ours, or of its window toolkit, is
// loaded: in an installation others may write in, with a toolkit setting file another user
// added beside the programs, the program ends at once with the refusal and its exit code, and
// the toolkit never looked for a plugin (it says so when asked to trace its loading).
TEST(InstalacaoTest, AProgramRefusesAnOpenInstallationBeforeItLoadsAnything) {
  const struct {
    const char* programa;
    int codigo;
  } programas[] = {{"Quadrel", 3}, {"Ordalix", 1}};
  for (const auto& p : programas) {
    if (!fs::exists(fs::path(KESTRO_DIST_DIR) / p.programa)) continue;  // Ordalix: where the windows are built
    SCOPED_TRACE(p.programa);
    fs::remove_all("inst");
    fs::create_directories("inst");
    fs::copy_file(fs::path(KESTRO_DIST_DIR) / p.programa, fs::path("inst") / p.programa);
    fs::copy(KESTRO_LIB_DIR, "inst/lib");
    std::ofstream("inst/qt.conf") << "[Paths]\nPlugins=" << fs::absolute("plugins").string() << "\n";
    fs::permissions("inst", fs::perms::all | fs::perms::sticky_bit);
    const std::string instalacao = fs::canonical("inst").string();
    FILE* f = popen(("QT_DEBUG_PLUGINS=1 QT_QPA_PLATFORM=offscreen inst/" + std::string(p.programa) +
                     " </dev/null 2>&1").c_str(),
                    "r");
    ASSERT_NE(f, nullptr);
    std::string saida;
    char bloco[4096];
    for (size_t n; (n = std::fread(bloco, 1, sizeof bloco, f)) > 0;) saida.append(bloco, n);
    const int estado = pclose(f);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == p.codigo) << saida;
    EXPECT_EQ(saida.rfind("Pasta de instalacao " + instalacao + " pode ser alterada por outros usuarios", 0), 0u)
        << saida;
    EXPECT_EQ(saida.find("qt.core.plugin"), std::string::npos) << saida;
    fs::permissions("inst", fs::perms::owner_all);
  }
}

}  // namespace
