// Record-file operations and the join of E1.txt .. E21.txt.
#include "mfd/arquivo_registro.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "mfd/arquivo_geral.h"
#include "testing/files.h"

namespace {

using namespace kestro;
using testkit::ReadFile;
using testkit::WriteFile;

TEST(MontaArquivoGeral, JoinsCompleteLinesInOrderSkippingGaps) {
  std::filesystem::create_directories("temp");
  WriteFile("temp/E1.txt", "E01linha1\r\nE01linha2\r\n");
  WriteFile("temp/e2.txt", "E02\r\n");  // any case, as on Windows
  WriteFile("temp/E9.txt", std::string("E09\0com zero\r\n", 14) + "sem fim");
  WriteFile("temp/E14.txt", "");
  WriteFile("temp/E21.txt", "E21\r\nmeio\rsolto\nE21b\r\n");
  WriteFile("temp/E22.txt", "nao entra\r\n");
  WriteFile("temp/Ato.txt", "conteudo antigo que some\r\n");
  EXPECT_EQ(1, Kestro_MFD_MontaArquivoGeral(".\\temp", "Ato.txt"));
  EXPECT_EQ(
      "E01linha1\r\nE01linha2\r\nE02\r\nE09 com zero\r\nE21\r\nmeio\rsolto\nE21b\r\n",
      ReadFile("temp/Ato.txt"));
  // A folder text with its separator gives a doubled one, which is accepted.
  EXPECT_EQ(1, Kestro_MFD_MontaArquivoGeral(".\\temp\\", "MF.txt"));
  EXPECT_EQ(ReadFile("temp/Ato.txt"), ReadFile("temp/MF.txt"));
}

TEST(MontaArquivoGeral, EmptyFolderGivesAnEmptyTargetAndAMissingOneFails) {
  std::filesystem::create_directories("vazia");
  EXPECT_EQ(1, Kestro_MFD_MontaArquivoGeral("vazia", "Ato.txt"));
  EXPECT_EQ("", ReadFile("vazia/Ato.txt"));
  EXPECT_EQ(-52, Kestro_MFD_MontaArquivoGeral("nao_existe", "Ato.txt"));
  // An empty folder text is the current folder, never the root.
  WriteFile("E1.txt", "E01\r\n");
  const std::string nome = "Ato" + std::to_string(::getpid()) + ".txt";
  EXPECT_EQ(1, Kestro_MFD_MontaArquivoGeral("", nome.c_str()));
  EXPECT_EQ("E01\r\n", ReadFile(nome));
  EXPECT_FALSE(std::filesystem::exists("/" + nome));
  std::filesystem::remove("/" + nome);  // a run as root that went wrong: undo it
}

TEST(MontaArquivoGeral, LongLinesArriveWhole) {
  std::filesystem::create_directories("longa");
  const std::string linha = std::string(2998, 'a') + "\r\n" + std::string(7000, 'b') + "\r\n";
  WriteFile("longa/E3.txt", linha + "fim\r\n");
  // Many lines, several times the join's write block, each in its place.
  std::string muitas;
  for (int i = 0; i < 5000; ++i) muitas += "E04" + std::to_string(100000 + i) + std::string(i % 97, 'x') + "\r\n";
  WriteFile("longa/E4.txt", muitas);
  EXPECT_EQ(1, Kestro_MFD_MontaArquivoGeral("longa", "Ato.txt"));
  EXPECT_EQ(linha + "fim\r\n" + muitas, ReadFile("longa/Ato.txt"));
}

TEST(ArquivoRegistro, OpenWriteReadClose) {
  SlotArquivo slot;
  ASSERT_EQ(1, Kestro_Util_AbreArquivo("E5.txt", slot));
  EXPECT_EQ(1, Kestro_Util_AbreArquivo("outro.txt", slot));  // already open: left as it is
  EXPECT_FALSE(std::filesystem::exists("outro.txt"));
  EXPECT_EQ(1, Kestro_Util_GravaArquivo(slot, "AB\r\n", 4));
  EXPECT_EQ(1, Kestro_Util_GravaArquivo(slot, "CD", 4));  // padded with zero bytes
  EXPECT_EQ(0, Kestro_Util_GravaArquivo(slot, "x", 3001));
  Kestro_Util_FechaArquivo(slot);
  EXPECT_FALSE(slot.Valido());
  EXPECT_EQ(std::string("AB\r\nCD\0\0", 8), ReadFile("E5.txt"));

  ASSERT_EQ(1, Kestro_Util_AbreArquivo("E5.txt", slot));
  char linha[kTamanhoLinhaRegistro];
  EXPECT_EQ(4, Kestro_Util_LeLinhaArquivo(slot, linha));
  EXPECT_EQ("AB\r\n", std::string(linha));
  EXPECT_EQ(0, Kestro_Util_LeLinhaArquivo(slot, linha));
  EXPECT_EQ("CD  ", std::string(linha));
  SlotArquivo fechado;
  EXPECT_EQ(0, Kestro_Util_GravaArquivo(fechado, "x", 1));
}

TEST(ArquivoRegistro, FailuresReturnTheirResults) {
  SlotArquivo slot;
  std::filesystem::create_directories("pasta");
  EXPECT_EQ(0, Kestro_Util_AbreArquivo("sem/pasta/E1.txt", slot));
  EXPECT_FALSE(slot.Valido());
  EXPECT_EQ(-52, Kestro_Util_AnexaArquivo("nao_existe.txt", slot));
  ASSERT_EQ(1, Kestro_Util_AbreArquivo("alvo.txt", slot));
  WriteFile("fonte.txt", "linha\r\n");
  EXPECT_EQ(1, Kestro_Util_AnexaArquivo("fonte.txt", slot));
  // A write that fails closes the slot and the append says so.
  SlotArquivo cheio;
  ASSERT_EQ(1, Kestro_Util_AbreArquivo("cheio.txt", cheio));
  EXPECT_EQ(0, testkit::WithFileSizeLimit(3, [&] { return Kestro_Util_AnexaArquivo("fonte.txt", cheio); }));
  EXPECT_FALSE(cheio.Valido());
  // A link at the name, symbolic or hard, is no record file to open: its file keeps its bytes.
  WriteFile("fora.txt", "keep me");
  std::filesystem::create_symlink(std::filesystem::absolute("fora.txt"), "E2.txt");
  std::filesystem::create_hard_link("fora.txt", "E3.txt");
  for (const char* nome : {"E2.txt", "E3.txt"}) {
    SlotArquivo ligado;
    EXPECT_EQ(0, Kestro_Util_AbreArquivo(nome, ligado)) << nome;
  }
  EXPECT_EQ(ReadFile("fora.txt"), "keep me");
  if (geteuid() != 0) {
    // A target that cannot be written: the join reports it instead of success.
    std::filesystem::create_directories("ro");
    WriteFile("ro/E1.txt", "x\r\n");
    chmod("ro", 0555);
    EXPECT_EQ(-52, Kestro_MFD_MontaArquivoGeral("ro", "Ato.txt"));
    chmod("ro", 0755);
  }
}

}  // namespace
