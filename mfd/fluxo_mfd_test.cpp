// Stream readers over small stream files written by the tests.
#include "mfd/fluxo_mfd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/files.h"

namespace {

using namespace kestro::mfd;
using testkit::WriteFile;

class Fluxos : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      if (e.is_regular_file()) std::filesystem::remove(e.path());
    }
    Reinicia();
  }
  void TearDown() override { Reinicia(); }  // nothing open or ended for the next test
  // A new decode: both streams closed, progress from 0.
  void Reinicia() {
    char b[kTamanhoBufferLeitura];
    Kestro_MFD_LeFluxoNumerico(0, b, "MFD1.BIN");
    Kestro_MFD_LeFluxoAlfanumerico(0, b, "MFD2.bin", 1);
    IniciaProgresso();
    DefineFimDaEntrada(false);
  }
  std::string Numerico(int n, int* r = nullptr) {
    char b[kTamanhoBufferLeitura];
    const int resultado = Kestro_MFD_LeFluxoNumerico(n, b, "MFD1.BIN");
    if (r != nullptr) *r = resultado;
    return resultado == 1 ? std::string(b) : "<" + std::to_string(resultado) + ">";
  }
  std::pair<std::string, int> Texto(int modo = 1, int n = 1) {
    char b[kTamanhoBufferLeitura];
    const int r = Kestro_MFD_LeFluxoAlfanumerico(n, b, "MFD2.bin", modo);
    return {r < 0 ? std::string() : std::string(b, r < 0 ? 0 : (modo == 1 ? r : r + 1)), r};
  }
};

TEST_F(Fluxos, ProgressIsZeroBeforeAnyDecode) { EXPECT_EQ(0, Kestro_MFD_Bytes_Lidos_MFD()); }

TEST_F(Fluxos, NumericReadsAndTheExactEndOfTheLastFile) {
  WriteFile("mfd1.bin", "0123456789");  // found whatever the case of the name
  EXPECT_EQ("012", Numerico(3));
  EXPECT_EQ("3456789", Numerico(7));
  EXPECT_EQ("<-1>", Numerico(3));
  EXPECT_FALSE(FimDaEntrada());
}

TEST_F(Fluxos, EachStreamContinuesInItsOwnNumberedFiles) {
  WriteFile("MFD1.BIN", "01234");
  WriteFile("MFD1_1.BIN", "X567");
  WriteFile("MFD1_2.BIN", "Y89");
  WriteFile("MFD2.bin", "GH");
  WriteFile("MFD2_1.bin", "ZIJ\xFF" "K");
  EXPECT_EQ("0123456", Numerico(7));  // never stream 2's file
  EXPECT_EQ("789", Numerico(3));
  EXPECT_EQ((std::pair<std::string, int>{"GHIJ", 4}), Texto());
  // 5 + 4 + 3 + 2 + 4 bytes, the dropped first bytes included.
  EXPECT_EQ(18u, BytesLidos());
  EXPECT_EQ(6u, PosicaoFluxoAlfanumerico());
  EXPECT_FALSE(FimDaEntrada());

  // A text cut by the end of the last file: the input ends.
  EXPECT_EQ(-1, Texto().second);
  EXPECT_TRUE(FimDaEntrada());
  EXPECT_EQ(-1, Texto().second);  // and stays ended, without starting over

  // A new decode (streams closed) counts its continuations from 1 again.
  Reinicia();
  EXPECT_EQ((std::pair<std::string, int>{"GHIJ", 4}), Texto());
}

TEST_F(Fluxos, NumericShortReadWithoutContinuationEndsTheInput) {
  WriteFile("MFD1.BIN", "0123");
  EXPECT_EQ("<-1>", Numerico(6));
  EXPECT_TRUE(FimDaEntrada());
  EXPECT_EQ("<-1>", Numerico(1));  // the first file is not read again
}

TEST_F(Fluxos, TextReads) {
  const std::string longo(1000, 'L');
  WriteFile("MFD2.bin", "AB\xFF" "CD\xFF\xFF" + longo + "\xFF" "EF\xFF" + std::string("x\0y", 3) + "z");
  EXPECT_EQ((std::pair<std::string, int>{"AB", 2}), Texto());
  EXPECT_EQ((std::pair<std::string, int>{"CD", 2}), Texto());
  EXPECT_EQ((std::pair<std::string, int>{"", 0}), Texto());
  // Too long for the read buffer: cut, but consumed whole so the stream stays in step.
  EXPECT_EQ((std::pair<std::string, int>{std::string(699, 'L'), 699}), Texto());
  EXPECT_EQ((std::pair<std::string, int>{"EF", 2}), Texto());
  char b[kTamanhoBufferLeitura];
  EXPECT_EQ(1, Kestro_MFD_LeFluxoAlfanumericoTexto(3, b, "MFD2.bin", 0));
  EXPECT_EQ("x y", std::string(b));
  EXPECT_EQ(0, Kestro_MFD_LeFluxoAlfanumerico(5, b, "MFD2.bin", 0));  // one byte: result 0
  EXPECT_EQ(-1, Kestro_MFD_LeFluxoAlfanumerico(5, b, "MFD2.bin", 9));  // mode 9 stays put
  EXPECT_FALSE(FimDaEntrada());
  EXPECT_EQ(-1, Kestro_MFD_LeFluxoNumerico(kTamanhoBufferLeitura, b, "MFD1.BIN"));
}

TEST_F(Fluxos, SyncMarks) {
  const std::string marca0("\x16\x16\x16\0\0\0\0", 7);
  const std::string marca5("\x16\x16\x16\x05\x00\x00\x00", 7);
  const std::string marca7("\x16\x16\x16\x07\x01\x00\x00", 7);
  // In step, out of step by two digits, and out of step with the mark inside the window.
  WriteFile("MFD1.BIN", marca0 + "123" + "ab" + marca5 + "456" + "9" + marca7 + "\x16");
  EXPECT_EQ(0u, Kestro_MFD_LeMarcaSincronismo("MFD1.BIN"));
  EXPECT_EQ("123", Numerico(3));
  EXPECT_EQ(5u, Kestro_MFD_LeMarcaSincronismo("MFD1.BIN"));
  EXPECT_EQ("456", Numerico(3));
  EXPECT_EQ(0x107u, Kestro_MFD_LeMarcaSincronismo("MFD1.BIN"));
  EXPECT_EQ(0u, Kestro_MFD_LeMarcaSincronismo("MFD1.BIN"));  // the stream ends
  // A damaged mark's offset holds zero bytes: the search steps over any byte to the next mark.
  Reinicia();
  WriteFile("MFD1.BIN", std::string("\x96\x16\x16\x05\0\0\0" "123\0", 11) + marca5 + "\x16\x16");
  uint32_t valor = 9;
  EXPECT_TRUE(ProcuraMarcaSincronismo("MFD1.BIN", valor));
  EXPECT_EQ(5u, valor);
  EXPECT_EQ(18u, PosicaoFluxo(1));
  EXPECT_FALSE(ProcuraMarcaSincronismo("MFD1.BIN", valor));  // a piece of a mark, then the end
  EXPECT_EQ(20u, PosicaoFluxo(1));
}

TEST_F(Fluxos, ProgressAndStreamTwoRepositioning) {
  WriteFile("MFD1.BIN", std::string(59, '1'));
  WriteFile("MFD2.bin", std::string(30, 'a') + "\xFF" + std::string(9, 'b') + "\xFF");
  char b[kTamanhoBufferLeitura];
  Kestro_MFD_LeFluxoNumerico(10, b, "MFD1.BIN");
  Kestro_MFD_LeFluxoAlfanumerico(1, b, "MFD2.bin", 1);
  FixaTotalBytes();
  EXPECT_EQ(100u, TotalBytes());
  EXPECT_EQ(41, Kestro_MFD_Bytes_Lidos_MFD());
  EXPECT_FALSE(PosicionaFluxoAlfanumerico(1000000));  // a damaged mark: not followed
  EXPECT_EQ(41, Kestro_MFD_Bytes_Lidos_MFD());
  EXPECT_TRUE(PosicionaFluxoAlfanumerico(35));  // skip forward 4 bytes
  EXPECT_EQ(45, Kestro_MFD_Bytes_Lidos_MFD());
  EXPECT_EQ((std::pair<std::string, int>{"bbbbb", 5}), Texto());
  PosicionaFluxoAlfanumerico(0);
  EXPECT_EQ(10, Kestro_MFD_Bytes_Lidos_MFD());
  EXPECT_EQ(30, Texto().second);
  RebobinaFluxoNumerico();
  EXPECT_EQ("1111111111", Numerico(10));
}

// Files larger than the reader's block: fields and texts that straddle a refill, a long
// text cut across it, a move back to a byte whose block was dropped, and the rewind.
TEST_F(Fluxos, ReadsAcrossBlockRefillsStayInStep) {
  std::string digitos;
  for (int i = 0; i < 300000; ++i) digitos.push_back(static_cast<char>('0' + i % 7));
  WriteFile("MFD1.BIN", digitos);
  std::string textos;
  std::vector<std::pair<uint32_t, std::string>> esperados;  // offset and text as read
  for (int i = 0; textos.size() < 600000; ++i) {
    const std::string t(static_cast<size_t>(i * 37 % 1200), static_cast<char>('a' + i % 26));
    esperados.emplace_back(static_cast<uint32_t>(textos.size()), t.substr(0, 699));
    textos += t + "\xFF";
  }
  WriteFile("MFD2.bin", textos);

  for (size_t p = 0; p + 7 <= digitos.size(); p += 7) ASSERT_EQ(digitos.substr(p, 7), Numerico(7)) << p;
  for (size_t k = 0; k < esperados.size(); ++k) {
    const auto [texto, n] = Texto();
    ASSERT_EQ(esperados[k].second, texto) << k;
    ASSERT_EQ(static_cast<int>(esperados[k].second.size()), n) << k;
  }
  EXPECT_EQ(textos.size(), PosicaoFluxoAlfanumerico());
  EXPECT_FALSE(FimDaEntrada());

  const auto& volta = esperados[esperados.size() / 3];
  ASSERT_TRUE(PosicionaFluxoAlfanumerico(volta.first));
  EXPECT_EQ(volta.second, Texto().first);
  RebobinaFluxoNumerico();
  EXPECT_EQ(digitos.substr(0, 9), Numerico(9));
}

// A record read past its own mark: the first mark from a byte up to another (and pointing far
// enough into stream 2) is found going back in stream 1, whether that byte is in the block
// held, in one dropped, or in the file the stream ran out of; with none there the stream
// stands where it stood, its end as it was.
TEST_F(Fluxos, AMarkFoundGoingBackForARecordReadPastIt) {
  const std::string marca9("\x16\x16\x16\x09\x00\x00\x00", 7);
  const std::string marca4("\x16\x16\x16\x04\x01\x00\x00", 7);
  struct Caso {
    const char* nome;
    size_t antes;  // digits before the record's type
    size_t depois;  // digits read on past the marks (0: up to the end)
  };
  const Caso casos[] = {
      {"in the block held", 20, 30},
      {"in a block dropped", 300000, 300000},
      {"after the end", 20, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Reinicia();
    const std::string antes(c.antes, '1');
    const std::string fim = c.depois == 0 ? std::string() : std::string(c.depois, '3');
    WriteFile("MFD1.BIN", antes + "041" + "22" + marca9 + "5555" + marca4 + "66" + fim);
    const uint64_t tipo = antes.size(), primeira = tipo + 5, segunda = primeira + 7 + 4;
    // Read as one long record, on into the digits after the marks or past the file's end.
    const size_t lidos = antes.size() + 3 + 2 + 7 + 4 + 7 + 2 + (c.depois == 0 ? 5 : fim.size() / 2);
    for (size_t n = 0; n < lidos; n += 600) Numerico(static_cast<int>(std::min<size_t>(600, lidos - n)));
    EXPECT_EQ(c.depois == 0, FimDaEntrada());
    const uint64_t onde = PosicaoFluxo(1);
    MarcaLida m;
    // None between the type and the first mark's start.
    EXPECT_FALSE(MarcaAntes("MFD1.BIN", tipo + 3, primeira, 0, m));
    EXPECT_EQ(onde, PosicaoFluxo(1));
    EXPECT_EQ(c.depois == 0, FimDaEntrada());
    ASSERT_TRUE(MarcaAntes("MFD1.BIN", tipo + 3, onde, 0, m));
    EXPECT_EQ(primeira, m.inicio);
    EXPECT_EQ(9u, m.valor);
    EXPECT_EQ("5555", Numerico(4));
    ASSERT_TRUE(MarcaAntes("MFD1.BIN", primeira + 1, onde, 0, m));
    EXPECT_EQ(segunda, m.inicio);
    EXPECT_EQ(0x104u, m.valor);
    EXPECT_EQ("66", Numerico(2));
    EXPECT_EQ(segunda + 9, PosicaoFluxo(1));
    // One pointing back before the texts the record started at is passed over.
    ASSERT_TRUE(MarcaAntes("MFD1.BIN", tipo + 3, onde, 10, m));
    EXPECT_EQ(segunda, m.inicio);
    EXPECT_EQ("66", Numerico(2));
  }
}

TEST(NomeContinuacao, KeepsTheFolderAndExtension) {
  EXPECT_EQ(".\\temp\\MFD1_1.BIN", NomeContinuacao(".\\temp\\MFD1.BIN", 1));
  EXPECT_EQ("a.b/MFD2_12.bin", NomeContinuacao("a.b/MFD2.bin", 12));
  EXPECT_EQ(".\\x\\MFD_3", NomeContinuacao(".\\x\\MFD", 3));
}

}  // namespace
