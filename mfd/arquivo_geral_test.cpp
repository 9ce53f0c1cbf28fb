// The join's block reader against the line-by-line append it stands for.
#include "mfd/arquivo_geral.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mfd/arquivo_registro.h"
#include "testing/files.h"

namespace {

using kestro::SlotArquivo;
using testkit::ReadFile;
using testkit::WriteFile;

// What appending the file line by line gives.
std::string PorLinhas(const std::string& conteudo) {
  WriteFile("fonte.txt", conteudo);
  std::filesystem::remove("esperado.txt");
  {
    SlotArquivo alvo;
    EXPECT_EQ(1, kestro::Kestro_Util_AbreArquivo("esperado.txt", alvo));
    EXPECT_EQ(1, kestro::Kestro_Util_AnexaArquivo("fonte.txt", alvo));
  }
  return ReadFile("esperado.txt");
}

TEST(MontaArquivoGeral, BlocksGiveWhatTheLineReaderGives) {
  const std::string a(2997, 'a');
  const size_t bloco = size_t{1} << 20;
  // Lines ending where the reader's pieces and the join's read blocks end.
  std::string ateBloco;
  while (ateBloco.size() + 3000 < bloco) ateBloco += std::string(2900, 'c') + "\r\n";
  const std::string crNaBorda = ateBloco + std::string(bloco - 1 - ateBloco.size(), 'd') + "\r\nfim\r\n";
  const std::string longaNaBorda = ateBloco.substr(0, ateBloco.size() - 3000) + std::string(9000, 'e') + "\r\nx\r\n";
  const struct {
    const char* nome;
    std::string conteudo;
  } casos[] = {
      {"CR LF closing a full piece", a + "\r\nz\r\n"},
      {"CR as a full piece's last byte, LF after", a + "a\r\nz\r\n"},
      {"full piece, then CR LF", a + "aa\r\nz\r\n"},
      {"CR as a full piece's last byte, no LF after", a + "a\rb\r\nz\r\n"},
      {"long fragment without an end", "linha\r\n" + std::string(5000, 'b')},
      {"full piece then a lone CR at the end", a + "a\r"},
      {"zero bytes, lone CR and LF", std::string("\0a\rb\nc\0\r\n\0", 10)},
      {"only a fragment", "sem fim"},
      {"CR LF across the read block", crNaBorda},
      {"long line across the read block", longaNaBorda},
  };
  std::filesystem::create_directories("j");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string esperado = PorLinhas(c.conteudo);
    WriteFile("j/E7.txt", c.conteudo);
    ASSERT_EQ(1, Kestro_MFD_MontaArquivoGeral("j", "Ato.txt"));
    EXPECT_TRUE(esperado == ReadFile("j/Ato.txt"));
  }
}

// The join writes on a thread of its own while it reads on: a write that fails midway, in
// the first file or a later one, still ends the join with its error, and the target is
// the earlier one as it was (none when there was none).
TEST(MontaArquivoGeral, AWriteThatFailsMidwayLeavesTheEarlierTarget) {
  const std::string linha = std::string(998, 'x') + "\r\n";
  std::string grande;
  while (grande.size() < (size_t{3} << 20)) grande += linha;
  std::filesystem::create_directories("cheia");
  WriteFile("cheia/E2.txt", grande);
  WriteFile("cheia/E9.txt", grande);
  for (const size_t limite : {size_t{1} << 20, size_t{5} << 20}) {
    SCOPED_TRACE(limite);
    EXPECT_EQ(-52, testkit::WithFileSizeLimit(limite, [] { return Kestro_MFD_MontaArquivoGeral("cheia", "Ato.txt"); }));
    EXPECT_FALSE(std::filesystem::exists("cheia/Ato.txt"));
  }
  ASSERT_EQ(1, Kestro_MFD_MontaArquivoGeral("cheia", "Ato.txt"));
  EXPECT_TRUE(ReadFile("cheia/Ato.txt") == grande + grande);
  WriteFile("cheia/E12.txt", "E12\r\n");
  EXPECT_EQ(-52, testkit::WithFileSizeLimit(size_t{5} << 20, [] { return Kestro_MFD_MontaArquivoGeral("cheia", "Ato.txt"); }));
  EXPECT_TRUE(ReadFile("cheia/Ato.txt") == grande + grande);
  for (const auto& e : std::filesystem::directory_iterator("cheia"))
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
}

}  // namespace
