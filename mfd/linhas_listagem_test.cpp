/*
 * Tests the detail-tape listing writers against an in-memory output. The fixture prepares the
 * decoder state over that output before each test. Each layout case clears the captured text,
 * calls one writer with the folder, and expects exactly one 48-column line plus CR LF. The rate
 * row writer is also checked for padding its name and count arguments in place. The last test
 * checks that nothing is written while recording is off, and that terminator mode adds a brace
 * before CR LF.
 */
#include "mfd/linhas_listagem.h"

#include <gtest/gtest.h>

#include <functional>

#include "mfd/estado_decodificador.h"
#include "testing/saida_memoria.h"

namespace kestro {
namespace {

class LinhasListagem : public ::testing::Test {
 protected:
  void SetUp() override { testkit::PreparaEstado(saida); }
  testkit::SaidaMemoria saida;
  const std::string pasta = "out/";
};

// Builds n spaces, so each expected line shows its column arithmetic.
std::string B(size_t n) { return std::string(n, ' '); }

TEST_F(LinhasListagem, LayoutsAlignTheirValuesInFortyEightColumns) {
  struct Caso {
    const char* nome;
    std::function<void(const std::string&)> escreve;
    std::string linha;
  };
  const std::string a45(45, 'A');
  // Every expected text adds up to 48 columns. For example, 45 'A' and the six-digit "000123" make
  // 51, so the line stops at " 00". "N:" with 1234567 at width 4 keeps only "1234": 2+42+4. A zero
  // amount, as "0" or "0,00", prints as 14 asterisk columns after 32 spaces. Two values split as
  // 10+13+5+14+6. The centred "ABC", trimmed of spaces and CR, starts after (48-3)/2 = 22 spaces.
  const Caso casos[] = {
      {"numero", [](auto& p) { Kestro_MFD_LinhaNumero(p, "Contador de Reduções Z:", 12, 4); },
       "Contador de Reduções Z:" + B(21) + "0012"},
      {"numero longo cortado a 48", [&](auto& p) { Kestro_MFD_LinhaNumero(p, a45, 123, 6); },
       a45 + " 00"},
      {"numero mais largo que a largura", [](auto& p) { Kestro_MFD_LinhaNumero(p, "N:", 1234567, 4); },
       "N:" + B(42) + "1234"},
      {"valor zero", [](auto& p) { Kestro_MFD_LinhaValor(p, "X:", "0"); }, "X:" + B(42) + "0,00"},
      {"valor de 48 exatos", [](auto& p) { Kestro_MFD_LinhaValor(p, std::string(44, 'L'), "1,00"); },
       std::string(44, 'L') + "1,00"},
      {"asteriscos de 0,00", [](auto& p) { Kestro_MFD_LinhaValorAsteriscos(p, "D:", "0,00"); },
       "D:" + B(32) + "***********,**"},
      {"asteriscos de 0", [](auto& p) { Kestro_MFD_LinhaValorAsteriscos(p, "D:", "0"); },
       "D:" + B(32) + "***********,**"},
      {"asteriscos com valor", [](auto& p) { Kestro_MFD_LinhaValorAsteriscos(p, "D:", "   12,34"); },
       "D:" + B(38) + "   12,34"},
      {"dois valores 10 5 6",
       [](auto& p) { Kestro_MFD_LinhaDoisValores(p, "AAAAAAAAAA", "BBBBB", "CCCCCC"); },
       "AAAAAAAAAA" + B(13) + "BBBBB" + B(14) + "CCCCCC"},
      {"dois valores em colunas",
       [](auto& p) { Kestro_MFD_LinhaDoisValoresColunas(p, "Total ICMS:", "100,00", "0"); },
       "Total ICMS:" + B(10) + "100,00" + B(17) + "0,00"},
      {"centralizada", [](auto& p) { std::string t = "  ABC \r"; Kestro_MFD_LinhaCentralizada(p, t); },
       B(22) + "ABC"},
  };
  for (const auto& c : casos) {
    saida.listagem.clear();
    c.escreve(pasta);
    // The exact text shows padding, cutting and the CR LF ending.
    EXPECT_EQ(saida.listagem, c.linha + "\r\n") << c.nome;
    // Guards the 48-column width for every case, CR LF aside.
    EXPECT_LE(saida.listagem.size(), 48u + 2u) << c.nome;
  }
}

TEST_F(LinhasListagem, RateRowPadsNameAndCountInPlace) {
  std::string nome = "01 SANGRIA", contador = "3";
  Kestro_MFD_LinhaAliquota(pasta, nome, contador, "12,00");
  // The name is padded to 18 columns in the caller's own string.
  EXPECT_EQ(nome, "01 SANGRIA        ");
  // The count is zero-filled to four digits in place.
  EXPECT_EQ(contador, "0003");
  // The 48 columns are 18 of name, one space, 4 of count, 20 spaces and "12,00".
  EXPECT_EQ(saida.listagem, "01 SANGRIA         0003" + B(20) + "12,00\r\n");
  std::string longo = "01 UM NOME MUITO MAIS LONGO", muitos = "123456";
  saida.listagem.clear();
  Kestro_MFD_LinhaAliquota(pasta, longo, muitos, "0");
  // Too-long arguments are cut rather than widening the line. The name keeps its first 18
  // characters and "123456" keeps "1234".
  EXPECT_EQ(saida.listagem, "01 UM NOME MUITO M 1234" + B(21) + "0,00\r\n");
}

TEST_F(LinhasListagem, NothingWhileRecordingIsOffAndBraceInTerminatorMode) {
  auto& e = EstadoMFD();
  // With recording off, both the value line and the blank line are dropped.
  e.GravacaoAtiva = 0;
  Kestro_MFD_LinhaValor(pasta, "X:", "1,00");
  EscreveLinhaEmBranco(pasta);
  EXPECT_EQ(saida.listagem, "");
  e.GravacaoAtiva = 1;
  e.ModoTerminador = 1;
  EscreveLinha(pasta, "AB");
  EscreveLinhaEmBranco(pasta);  // a blank line is CR LF whatever the mode
  EscreveLinha(pasta, "");      // an empty text writes nothing
  // Only the non-empty text gets the brace before its CR LF.
  EXPECT_EQ(saida.listagem, "AB}\r\n\r\n");
}

}  // namespace
}  // namespace kestro
