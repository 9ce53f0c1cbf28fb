// Listing output: line modes, split parts and their index, trims.
#include "mfd/saida_mfd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/files.h"

namespace {

using namespace kestro::mfd;

// Starts a fresh single-file decode with the given write flag and line terminator, writes one text
// in one mode, and closes with the decode marked complete so MFD.txt takes its name before it is
// read back.
std::string Escreve(int modo, const std::string& texto, int terminador = 0, int ativa = 1) {
  IniciaSaida(0);
  DefineGravacaoAtiva(ativa);
  DefineModoTerminador(terminador);
  std::filesystem::remove("MFD.txt");
  Kestro_MFD_GravaTexto("", nullptr, 0);  // creates MFD.txt even when nothing is written
  Kestro_MFD_GravaLinhas("", texto.c_str(), modo);
  FechaSaida(true);
  return testkit::ReadFile("MFD.txt");
}

// cem is 100 characters (48 'a', 48 'b', "cccc"), so mode 2 splits it into lines of 48, 48 and 4
// columns; with a '\n' at index 10 the expectation drops the first line's "\r\n".
TEST(GravaLinhas, Modes) {
  const std::string cem = std::string(48, 'a') + std::string(48, 'b') + "cccc";
  std::string comLf = cem;
  comLf[10] = '\n';
  const std::string q48(48, 'q');
  struct Caso {
    int modo;
    std::string texto;
    int terminador;
    std::string esperado;
  };
  const Caso casos[] = {
      {2, cem, 0, cem.substr(0, 48) + "\r\n" + cem.substr(48, 48) + "\r\n" + "cccc\r\n"},
      {2, comLf, 0, comLf.substr(0, 48) + comLf.substr(48, 48) + "\r\n" + "cccc\r\n"},
      {2, "", 1, "\r\n"},
      {2, q48 + q48, 0, q48 + "\r\n" + q48 + "\r\n\r\n"},
      {4, q48, 0, q48 + "\r\n\r\n"},
      {4, "", 0, ""},
      {1, cem, 1, cem.substr(0, 48) + "}\r\n"},
      {1, "", 0, ""},
      {3, cem, 0, cem.substr(0, 48)},
      {7, "xy", 0, "xy"},
      {5, "ignored", 1, "\r\n"},
  };
  // The mode is printed with a failure so a broken case can be found.
  for (const Caso& c : casos) {
    EXPECT_EQ(c.esperado, Escreve(c.modo, c.texto, c.terminador)) << "mode " << c.modo;
  }
  EXPECT_EQ("", Escreve(5, "", 0, 0));  // nothing while GravacaoAtiva is 0
  // GravaLinha keeps all 100 characters and ends with "}\r\n" under terminator 1, while the blank
  // line after it is expected as a plain "\r\n".
  IniciaSaida(0);
  DefineGravacaoAtiva(1);
  DefineModoTerminador(1);
  std::filesystem::remove("MFD.txt");
  Kestro_MFD_GravaLinha("", cem.c_str());
  Kestro_MFD_LinhaEmBranco("");
  FechaSaida(true);
  EXPECT_EQ(cem + "}\r\n\r\n", testkit::ReadFile("MFD.txt"));
}

// Parts are written only into an existing MFDsplit folder, so it is created first.
TEST(GravaTexto, SplitPartsAndTheirIndex) {
  std::filesystem::create_directories("out/MFDsplit");
  IniciaSaida(1);
  DefineGravacaoAtiva(1);
  const std::string bloco(1 << 20, 'x');
  // Writes n bytes in 1 MiB blocks, then the remainder, which may be 0.
  auto grava = [&](uint64_t n) {
    for (; n >= bloco.size(); n -= bloco.size()) {
      Kestro_MFD_GravaTexto("out\\", bloco.data(), static_cast<int>(bloco.size()));
    }
    Kestro_MFD_GravaTexto("out\\", bloco.data(), static_cast<int>(n));
  };
  ControlePartes("out\\", 99, false);   // before the interval: no first COO yet
  ControlePartes("out\\", 100, true);
  grava(kLimiteParte);
  ControlePartes("out\\", 150, true);   // exactly 30 MiB: the part stays open
  grava(1);
  // COO 200 is noted as part 1's last, and part 1 closes at the next write, so COO 201 opens part
  // 2.
  ControlePartes("out\\", 200, true);   // one byte more: part 1 is done
  grava(5);
  ControlePartes("out\\", 201, true);
  FechaSaida(true);
  EXPECT_EQ(2, NumeroParte());
  EXPECT_FALSE(std::filesystem::exists("out/MFD.txt"));
  // The part closes only after a ControlePartes call, so the extra byte stays in part 1: 31457280
  // + 1.
  EXPECT_EQ(kLimiteParte + 1, std::filesystem::file_size("out/MFDsplit/MFD_001.txt"));
  EXPECT_EQ(5u, std::filesystem::file_size("out/MFDsplit/MFD_002.txt"));
  EXPECT_EQ(
      "Arquivo   COO Ini - COO Fim\r\n"
      "001:      000100  - 000200\r\n"
      "002:      000201  - 000201\r\n",
      testkit::ReadFile("out/MFDsplit/MFD_000.txt"));
}

TEST(GravaTexto, MissingPartFolderIsSkippedSilently) {
  IniciaSaida(1);
  DefineGravacaoAtiva(1);
  // With no part folder the write still reports 1, and no folder is created.
  EXPECT_EQ(1, Kestro_MFD_GravaLinhas("nada\\", "abc", 1));
  FechaSaida(true);
  EXPECT_FALSE(std::filesystem::exists("nada"));
}

TEST(Trims, BothEndsAndRightOnly) {
  struct Caso {
    std::string texto, ambos, direita;
  };
  const Caso casos[] = {
      {"\t  AB  \r", "AB", "\t  AB"},
      {"   ", "", " "},
      {"", "", ""},
      {"A", "A", "A"},
  };
  for (const Caso& c : casos) {
    std::string a = c.texto, d = c.texto;
    Kestro_Util_RetiraEspacos(a.data());
    Kestro_Util_RetiraEspacosDireita(d.data());
    EXPECT_EQ(c.ambos, std::string(a.c_str()));
    EXPECT_EQ(c.direita, std::string(d.c_str()));
  }
  char saida[16];
  // Leading blanks are skipped and the trailing blank is kept.
  EXPECT_EQ(0, Kestro_MFD_CopiaSemBrancosEsquerda(saida, "   x y "));
  EXPECT_EQ("x y ", std::string(saida));
}

}  // namespace
