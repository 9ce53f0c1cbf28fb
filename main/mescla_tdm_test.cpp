#include "main/mescla_tdm.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "testing/files.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// A line of the given width whose character at each offset tells the side and the offset,
// so that every character of the merge shows where it came from.
std::string Marcada(const std::string& tipo, size_t largura, char lado) {
  std::string l(largura, lado);
  for (size_t i = 3; i + 3 <= largura; i += 10) {
    char posicao[8];
    std::snprintf(posicao, sizeof posicao, "%03zu", i);
    l.replace(i, 3, posicao);
  }
  return l.replace(0, 3, tipo) + "\r\n";
}

class MesclaTdmTest : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories("temp"); }
  const std::string e01mf = Marcada("E01", 166, 'm'), e02mf = Marcada("E02", 272, 'm');
  const std::string e01ato = Marcada("E01", 166, 'a'), e02ato = Marcada("E02", 272, 'a');
  const std::string ead = "EAD" + std::string(256, 'F') + "\r\n";

  // The merged E01 and E02 of the two headers above.
  std::string CabecalhoTDM() const {
    std::string e01 = e01mf;
    e01.replace(95, 3, e01ato, 95, 3);      // sequence number
    e01.replace(112, 3, "TDM");
    e01.replace(115, 28, e01ato, 115, 28);  // CRZ range and dates
    std::string e02 = e02mf;
    e02.replace(72, 160, e02ato, 72, 160);  // name and address
    return e01 + e02;
  }
};

TEST_F(MesclaTdmTest, OneHeaderFromBothSidesThenEveryRecord) {
  const std::string e12 = Marcada("E12", 101, 'm'), e13 = Marcada("E13", 72, 'm');
  const std::string e14 = Marcada("E14", 191, 'a'), e21 = Marcada("E21", 99, 'a');
  testkit::WriteFile("temp/MF.txt", e01mf + e02mf + e12 + e13 + ead);
  testkit::WriteFile("temp/Ato.txt", e01ato + e02ato + e14 + e21 + ead);
  ASSERT_EQ(MesclaTDM("temp/"), "");
  EXPECT_EQ(testkit::ReadFile("temp/TDM.txt"), CabecalhoTDM() + e12 + e13 + e14 + e21);
}

// Inputs of some megabytes are read in blocks: records that straddle a block's end, and a
// header or signature line among them, come out as a line-by-line copy gives them. A line
// is taken in pieces of 1023 characters (a piece that starts as a header line is left out)
// and a piece ends at a zero byte in it.
TEST_F(MesclaTdmTest, LargeInputsCopyAsLineByLine) {
  std::string longa = Marcada("E12", 1500, 'm');
  longa.replace(1023, 3, "EAD");
  const std::string comZero = std::string("E13ab\0cd", 9) + "\r\n";
  testkit::WriteFile("temp/MF.txt", e01mf + e02mf + longa + comZero + ead);

  std::string ato = e01ato + e02ato, esperado = CabecalhoTDM() + longa.substr(0, 1023) + "E13ab";
  for (int i = 0; i < 15000; ++i) {
    // Every seventh hundred line a header or signature line that the merge leaves out.
    const std::string linha = i % 700 == 699 ? (i % 1400 == 699 ? e01ato : ead)
                                             : Marcada("E15", 150 + i % 120, static_cast<char>('a' + i % 26));
    ato += linha;
    if (i % 700 != 699) esperado += linha;
  }
  ASSERT_GT(ato.size(), 2u << 20);
  testkit::WriteFile("temp/Ato.txt", ato);
  ASSERT_EQ(MesclaTDM("temp/"), "");
  EXPECT_TRUE(testkit::ReadFile("temp/TDM.txt") == esperado);
}

// An input that does not start with its E01 and E02 at their widths would lose or mix a
// whole side: the merge refuses it and leaves no TDM file, not even an earlier one.
TEST_F(MesclaTdmTest, InputsWithoutTheirHeaderAreRefused) {
  const std::string e14 = Marcada("E14", 191, 'a');
  const struct {
    const char* nome;
    std::string mf, ato;
    const char* erro;
  } kCasos[] = {
      {"detail tape without E02", e01mf + e02mf, e01ato + e14, "Erro TDM (2) temp/Ato.txt."},
      {"empty detail tape", e01mf + e02mf, "", "Erro TDM (2) temp/Ato.txt."},
      {"detail tape E02 cut short", e01mf + e02mf, e01ato + e02ato.substr(0, 200) + "\r\n", "Erro TDM (2) temp/Ato.txt."},
      {"fiscal memory E01 in the 145 form", Marcada("E01", 145, 'm') + e02mf, e01ato + e02ato, "Erro TDM (1) temp/MF.txt."},
      {"fiscal memory without E01", e02mf, e01ato + e02ato, "Erro TDM (1) temp/MF.txt."},
      {"fiscal memory E01 without line end", e01mf.substr(0, 166), e01ato + e02ato, "Erro TDM (1) temp/MF.txt."},
  };
  for (const auto& c : kCasos) {
    testkit::WriteFile("temp/TDM.txt", "from an earlier run\r\n");
    testkit::WriteFile("temp/MF.txt", c.mf);
    testkit::WriteFile("temp/Ato.txt", c.ato);
    EXPECT_EQ(MesclaTDM("temp/"), c.erro) << c.nome;
    EXPECT_FALSE(fs::exists("temp/TDM.txt")) << c.nome;
  }
  fs::remove("temp/MF.txt");
  EXPECT_EQ(MesclaTDM("temp/"), "Erro TDM (1) temp/MF.txt.");
  testkit::WriteFile("temp/MF.txt", e01mf + e02mf);
  fs::remove("temp/Ato.txt");
  EXPECT_EQ(MesclaTDM("temp/"), "Erro TDM (2) temp/Ato.txt.");
  EXPECT_FALSE(fs::exists("temp/TDM.txt"));
}

// The merge writes on a thread of its own while it reads on: a write that fails midway is
// the merge's error, and no TDM file is left.
TEST_F(MesclaTdmTest, AWriteThatFailsMidwayLeavesNoTdm) {
  std::string ato = e01ato + e02ato;
  const std::string linha = Marcada("E15", 250, 'a');
  while (ato.size() < (size_t{3} << 20)) ato += linha;
  testkit::WriteFile("temp/MF.txt", e01mf + e02mf + linha);
  testkit::WriteFile("temp/Ato.txt", ato);
  // The file and the system's cause are named.
  EXPECT_EQ(testkit::WithFileSizeLimit(size_t{1} << 20,
                                       [] {
                                         int causa = 0;
                                         return MesclaTDM("temp/", &causa) == "Erro TDM (3) temp/TDM.txt." &&
                                                        causa == EFBIG
                                                    ? 1
                                                    : 0;
                                       }),
            1);
  EXPECT_FALSE(fs::exists("temp/TDM.txt"));
}

}  // namespace
}  // namespace kestro
