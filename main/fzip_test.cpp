#include "main/fzip.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testing/files.h"

namespace kestro::fzip {
namespace {

using namespace std::string_literals;

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s += static_cast<char>(x);
  return s;
}

// Files whose every bit was worked out by hand from the format: the header, the starting
// codes (symbols 64 to 287 in 8 bits as symbol - 64, 0 to 63 in 9 bits as 448 + symbol,
// distances in 5 bits) and the match choices.
TEST(FzipTest, CompressesToTheFormatsBytes) {
  const struct {
    const char* nome;
    std::string entrada, saida;
  } casos[] = {
      {"empty", "", "Fzip"s + Bytes({0, 0, 0, 0})},
      {"abc: three 8-bit literals and fill", "abc", "Fzip"s + Bytes({0, 0, 0, 3, 0x21, 0x22, 0x23, 0})},
      {"a 9-bit literal", "\0"s, "Fzip"s + Bytes({0, 0, 0, 1, 0xE0, 0x00})},
      // 'a', then length 7 at distance 1 (symbol 260); the lazy search at position 2
      // finds only 6.
      {"eight a", std::string(8, 'a'), "Fzip"s + Bytes({0, 0, 0, 8, 0x21, 0xC4, 0x08, 0x00})},
      // 'a', length 514 at distance 1 (symbol 287, extra 63), then length 85 (symbol 277,
      // extra 2) at distance 1: no lazy gain anywhere.
      {"600 a", std::string(600, 'a'),
       "Fzip"s + Bytes({0, 0, 2, 0x58, 0x21, 0xDF, 0xFC, 0x3A, 0xA4, 0x10})},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(Compacta(c.entrada), c.saida) << c.nome;
    EXPECT_EQ(Descompacta(c.saida), c.entrada) << c.nome;
  }
}

std::string Aleatorio(size_t n, unsigned semente, int alfabeto) {
  std::mt19937 g(semente);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>('A' + static_cast<int>(g() % static_cast<unsigned>(alfabeto)));
  return s;
}

// Texts that reach the steady rebuild schedule, tree flattening, chain expiry past 64 KB
// and the window's wrap, each read back as it went in.
TEST(FzipTest, RoundTrips) {
  std::string texto;
  for (int i = 0; texto.size() < 70000; ++i)
    texto += "E14000" + std::to_string(i % 977) + " CUPOM FISCAL ITEM " + std::to_string(i * 7919 % 1000) + "\r\n";
  std::string periodico = Aleatorio(70000, 1, 256);
  for (size_t i = 66000; i < periodico.size(); ++i) periodico[i] = periodico[i - 65533];
  const struct {
    const char* nome;
    std::string dados;
  } casos[] = {
      {"one to five bytes", "\x01"},
      {"two", "ab"},
      {"four", "abcd"},
      {"five", "aaaaa"},
      {"record text 70 000", texto},
      {"random bytes 70 000", Aleatorio(70000, 2, 256)},
      {"skewed letters 70 000", Aleatorio(70000, 3, 3)},
      {"matches at the farthest distance", periodico},
      {"one byte 70 000 times", std::string(70000, 'x')},
      {"window wrap 300 000", Aleatorio(150000, 4, 4) + Aleatorio(150000, 4, 4)},
  };
  for (const auto& c : casos) {
    const std::string comprimido = Compacta(c.dados);
    ASSERT_EQ(comprimido.substr(0, 4), "Fzip") << c.nome;
    int codigo = -1;
    const auto volta = Descompacta(comprimido, &codigo);
    ASSERT_TRUE(volta.has_value()) << c.nome << " code " << codigo;
    EXPECT_TRUE(*volta == c.dados) << c.nome;
  }
  EXPECT_LT(Compacta(std::string(70000, 'x')).size(), 1000u);
}

TEST(FzipTest, DamagedInputsFailWithTheirCodes) {
  int codigo = -1;
  EXPECT_FALSE(Descompacta("Fzap" + Bytes({0, 0, 0, 1, 0x21, 0}), &codigo));
  EXPECT_EQ(codigo, kSemMagica);
  EXPECT_FALSE(Descompacta("", &codigo));
  EXPECT_EQ(codigo, kSemMagica);

  // A stream cut anywhere stops where its source ends, not at the header's size.
  const std::string inteiro = Compacta(Aleatorio(5000, 5, 16));
  for (size_t corte : {size_t{6}, size_t{9}, inteiro.size() / 2, inteiro.size() - 2}) {
    EXPECT_FALSE(Descompacta(inteiro.substr(0, corte), &codigo)) << corte;
    EXPECT_EQ(codigo, kFluxoDanificado) << corte;
  }
  // A header promising more than the stream holds.
  std::string maior = Compacta("abc");
  maior[7] = 100;
  EXPECT_FALSE(Descompacta(maior, &codigo));
  EXPECT_EQ(codigo, kFluxoDanificado);
  // A match before any byte was produced: symbol 256 (code 0xC0), distance symbol 1.
  EXPECT_FALSE(Descompacta("Fzip"s + Bytes({0, 0, 0, 3, 0xC0, 0x08, 0, 0}), &codigo));
  EXPECT_EQ(codigo, kFluxoDanificado);
}

TEST(FzipTest, FilesAndModes) {
  const std::string dados = Aleatorio(20000, 6, 5);
  testkit::WriteFile("fonte.bin", dados);
  EXPECT_EQ(FzipArquivo("fonte.bin", "comprimido.bin", 'c'), 1);
  EXPECT_EQ(testkit::ReadFile("comprimido.bin"), Compacta(dados));
  EXPECT_EQ(FzipArquivo("comprimido.bin", "volta.bin", 'd'), 1);
  EXPECT_TRUE(testkit::ReadFile("volta.bin") == dados);
  EXPECT_EQ(FzipArquivo("fonte.bin", "x.bin", 'x'), 0);
  EXPECT_EQ(FzipArquivo("naoexiste.bin", "x.bin", 'c'), 0);
  EXPECT_EQ(FzipArquivo("fonte.bin", "x.bin", 'd'), 0);  // no magic
  EXPECT_EQ(FzipArquivo("fonte.bin", "pasta-que-nao-ha/x.bin", 'c'), 0);
}

}  // namespace
}  // namespace kestro::fzip
