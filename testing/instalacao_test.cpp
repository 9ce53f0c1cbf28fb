// The installation the build lays out: the project's own libraries in lib/, a folder that
// holds only them, and every run path of what is shipped leading there and nowhere else;
// never to the installation folder itself, where anything another user added would be
// loaded before a program's first line.
#include <gtest/gtest.h>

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

// The entries of the file's RPATH and RUNPATH, as readelf -d shows them.
std::vector<std::string> CaminhosDeExecucao(const fs::path& arquivo) {
  std::vector<std::string> caminhos;
  FILE* p = popen(("readelf -d '" + arquivo.string() + "' 2>&1").c_str(), "r");
  if (p == nullptr) return caminhos;
  char linha[4096];
  while (std::fgets(linha, sizeof linha, p) != nullptr) {
    const std::string texto = linha;
    if (texto.find("(RPATH)") == std::string::npos && texto.find("(RUNPATH)") == std::string::npos) continue;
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
  EXPECT_EQ(bibliotecas, (std::set<std::string>{"Brevix.so", "KestroD.so", "KestroDec.so", "Tornel.so",
                                                 "libplatform.so"}));
  int programas = 0;
  for (const fs::path& pasta : {dist, lib}) {
    for (const auto& e : fs::directory_iterator(pasta)) {
      if (!e.is_regular_file() || !Elf(e.path())) continue;
      SCOPED_TRACE(e.path().string());
      const std::vector<std::string> caminhos = CaminhosDeExecucao(e.path());
      // A program needs its way to libplatform.so; a library finds the others beside it.
      EXPECT_FALSE(caminhos.empty());
      if (pasta == dist) ++programas;
      for (std::string caminho : caminhos) {
        for (const std::string origem : {"${ORIGIN}", "$ORIGIN"})
          if (caminho.rfind(origem, 0) == 0) caminho = pasta.string() + caminho.substr(origem.size());
        const fs::path onde = fs::weakly_canonical(caminho);
        EXPECT_EQ(onde, lib) << caminho;
        EXPECT_NE(onde, dist) << caminho;
      }
    }
  }
  EXPECT_GE(programas, 1);  // Quadrel, and Ordalix where the windows are built
}

}  // namespace
