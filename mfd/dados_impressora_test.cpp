// Printer data handed out after a decode, into blank-filled buffers like the engine's.
#include "mfd/dados_impressora.h"

#include "mfd/estado_decodificador.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kestro::mfd;

// Each buffer starts filled with blanks, so a test can tell which bytes a copy left untouched.
struct Buffers {
  std::vector<std::vector<char>> b;
  explicit Buffers(std::initializer_list<size_t> tamanhos) {
    for (size_t t : tamanhos) b.emplace_back(t, ' ');
  }
  char* operator[](size_t i) { return b[i].data(); }
  // This reads as far as the first NUL, so it only fits buffers where the copy wrote a terminator.
  std::string Texto(size_t i) const { return std::string(b[i].data()); }      // up to its NUL
  // Takes n raw bytes, including blanks and NULs the copy left, terminator or not.
  std::string Bruto(size_t i, size_t n) const { return std::string(b[i].data(), n); }
};

// Pads the number to two digits: ("TOT", 7) gives "TOT07".
std::string Dois(const char* prefixo, int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%02d", prefixo, i);
  return buf;
}

void PreencheExemplo() {
  // Resets the state first, so fields not set below keep what Reinicia leaves.
  kestro::EstadoMFD().Reinicia();
  kestro::DadosImpressoraMFD& d = kestro::EstadoMFD().Dados;
  d.Operador = "OPERADOR 1";
  d.Loja = "0001";
  // Holds an ESC 'E' with a parameter, a 0x0E, a CR LF and a two-byte ESC 'x', so every rule of
  // the control stripping is exercised.
  d.RazaoSocial = "AB\x1B" "E1CD\x0E" "EF\r\n\x1B" "xG";
  d.NomeFantasia = "LOJA\x1B";  // a sequence cut by the end ends the text
  d.Endereco = "RUA A, 1";
  for (int i = 0; i <= 20; ++i) d.NomesTotalizadores[i] = Dois("TOT", i);
  d.NomesRelatorios[1] = "Gerencial X";
  for (int i = 2; i <= 20; ++i) d.NomesRelatorios[i] = Dois("REL", i);
  d.NomesFormasPagamento[1] = "Dinheiro";
  d.NomesFormasPagamento[21] = "TROCO";
  d.CodigoImpressora = "QM510";
  d.Flags[0] = '1';
  d.Flags[6] = '7';
  d.Versao = "010400";
  d.CasasDecimais = {'3', '2'};
  d.TabelaAliquotas[1] = "11800";
  d.TabelaAliquotas[16] = "20500";
  d.LeituraIni = "00000100";
  d.LeituraFim = "00000200";
  d.NumeroECF = "007";
}

TEST(DadosImpressora, DadosdoEcfCopiesJoinsAndCleans) {
  PreencheExemplo();
  // The buffer sizes follow the parameter order of Kestro_MFD_DadosdoEcf.
  Buffers b{50, 10, 100, 100, 255, 200, 5, 100, 100, 500, 500, 500, 100, 800, 30,
            40, 40, 40, 10, 20, 10, 5, 5, 10, 20, 5, 5, 100, 20, 30};
  ASSERT_EQ(1, Kestro_MFD_DadosdoEcf(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9],
                                     b[10], b[11], b[12], b[13], b[14], b[15], b[16], b[17], b[18],
                                     b[19], b[20], b[21], b[22], b[23], b[24], b[25], b[26], b[27],
                                     b[28], b[29]));
  EXPECT_EQ("OPERADOR 1", b.Texto(0));
  EXPECT_EQ("ABCDEFG   ", b.Bruto(2, 10));  // controls out, no terminator
  EXPECT_EQ("LOJA  ", b.Bruto(3, 6));
  EXPECT_EQ("RUA A, 1  ", b.Bruto(4, 10));
  std::string totalizadores;
  for (int i = 0; i <= 20; ++i) totalizadores += "TOT" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\xFF";
  EXPECT_EQ(totalizadores, b.Texto(9));
  EXPECT_EQ("Gerencial X", b.Texto(10));
  // Report names 2 to 20 are 19 names of 5 bytes, each with its 0xFF: 114 bytes.
  EXPECT_EQ(19u * 6, b.Texto(11).size());
  EXPECT_EQ(0u, b.Texto(11).find("REL02\xFFREL03\xFF"));
  // Payment slots 2 to 20 are empty, so they give 19 lone 0xFF bytes between "Dinheiro" and
  // "TROCO".
  EXPECT_EQ("Dinheiro\xFF" + std::string(19, '\xFF') + "TROCO\xFF", b.Texto(13));
  EXPECT_EQ("QM510", b.Texto(18));
  EXPECT_EQ("1", b.Texto(20));
  EXPECT_EQ("007", b.Texto(23));
  EXPECT_EQ("01.04.00  ", b.Bruto(24, 10));
  EXPECT_EQ("3", b.Texto(25));
  EXPECT_EQ("2", b.Texto(26));
  // Rates 2 to 15 are empty and give 14 × 6 = 84 NULs; the last 4 bytes of the 100 keep their
  // blanks.
  EXPECT_EQ(std::string("11800\0", 6) + std::string(84, '\0') + std::string("20500\0", 6) + "    ",
            b.Bruto(27, 100));
  // An empty field still gets its terminator, so the buffer reads as "".
  EXPECT_EQ("", b.Texto(7));
}

TEST(DadosImpressora, ExtendedFlagsCountersAndDefaults) {
  PreencheExemplo();
  Buffers b{10, 30, 10, 20, 20, 20, 20, 20, 10, 20, 20};
  ASSERT_EQ(1, Kestro_MFD_DadosdoEcfExtendido(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8],
                                              b[9], b[10]));
  // No terminator: the two blanks after the value are the buffer's own fill.
  EXPECT_EQ("00  ", b.Bruto(0, 4));
  EXPECT_EQ(std::string(30, ' '), b.Bruto(1, 30));  // 20 blanks until set
  EXPECT_EQ("QM510  ", b.Bruto(3, 7));
  EXPECT_EQ("00000000 ", b.Bruto(4, 9));
  EXPECT_EQ("000 ", b.Bruto(8, 4));
  EXPECT_EQ("00000100  ", b.Bruto(9, 10));

  Buffers f{5, 5, 5, 5, 5, 5, 5, 5, 5};
  ASSERT_EQ(1, Kestro_MFD_FlagsECF(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]));
  EXPECT_EQ("1", f.Texto(0));
  // Flag 1 was not set by PreencheExemplo, so this is the digit Reinicia leaves.
  EXPECT_EQ("0", f.Texto(1));
  EXPECT_EQ("7", f.Texto(6));
  EXPECT_EQ("3", f.Texto(7));

  // The counters are written directly into the state, since no decode runs here.
  auto& contadores = kestro::EstadoMFD().Contadores;
  contadores.COO = 123;
  contadores.GNF = 0;
  contadores.CCF = 45;
  contadores.GRG = 999999;
  Buffers c{10, 10, 10, 10};
  ASSERT_EQ(1, Kestro_MFD_Contadores_PDF_Z(c[0], c[1], c[2], c[3]));
  EXPECT_EQ("123", c.Texto(0));
  EXPECT_EQ("0", c.Texto(1));
  EXPECT_EQ("45", c.Texto(2));
  EXPECT_EQ("999999", c.Texto(3));
}

// A capture whose header was never read (a garbage or empty stream) leaves every field
// empty: each buffer gets an empty text, and no copy reads from a field without bytes.
TEST(DadosImpressora, FieldsNeverReadGiveEmptyTexts) {
  kestro::EstadoMFD().Reinicia();
  auto& d = kestro::EstadoMFD().Dados;
  // NUL flags and decimals make Flag return empty views, the case of a header never read.
  d.Flags.fill('\0');
  d.CasasDecimais.fill('\0');
  Buffers f{5, 5, 5, 5, 5, 5, 5, 5, 5};
  ASSERT_EQ(1, Kestro_MFD_FlagsECF(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]));
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ("", f.Texto(i)) << i;
  Buffers b{10, 30, 10, 20, 20, 20, 20, 20, 10, 20, 20};
  ASSERT_EQ(1, Kestro_MFD_DadosdoEcfExtendido(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8],
                                              b[9], b[10]));
  EXPECT_EQ(" ", b.Bruto(3, 1));  // no model: the blank after it alone
  // An empty field under the fixed width gives eight NULs.
  EXPECT_EQ(std::string(8, '\0'), b.Bruto(9, 8));
}

TEST(DadosImpressora, MandaAliqFillsFieldsAndRefusesPositionsOutside) {
  EXPECT_EQ(1, Kestro_MFD_MandaAliq(0, "T18,00%", "12,34"));
  // 35 bytes overflow the 30-byte name field, to show it filled with no terminator.
  const std::string trinta(35, 'N');
  EXPECT_EQ(1, Kestro_MFD_MandaAliq(29, trinta.c_str(), ""));
  EXPECT_EQ(-2, Kestro_MFD_MandaAliq(30, "x", "y"));
  EXPECT_EQ(-2, Kestro_MFD_MandaAliq(-1, "x", "y"));
  const AliquotaDevolvida* a = AliquotasDevolvidas();
  // strncpy pads the 7-byte name with 23 NULs.
  EXPECT_EQ(std::string("T18,00%") + std::string(23, '\0'), std::string(a[0].nome, 30));
  EXPECT_EQ(std::string(30, 'N'), std::string(a[29].nome, 30));  // full, no terminator
  LimpaAliquotasDevolvidas();
  EXPECT_EQ(std::string(30, '\0'), std::string(a[0].nome, 30));
  // The conversion entry only answers 0.
  EXPECT_EQ(0, Kestro_MFD_Decoder_ConvertToNFP(nullptr, nullptr, nullptr));
}

}  // namespace
