// Formatters, character maps and version texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/char_maps.h"
#include "link/config.h"
#include "link/formatters.h"
#include "link/version_texts.h"

namespace {

// Builds expected results from byte values, so bytes above 0x7F are written as numbers rather than
// in source literals.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

// Each case traces FormataValor. For "R$ 3," the separator is the last character, so "00" is added
// and the digits "300" give "000300". For "1,234.5" with 3 decimals, "00" is added, giving
// "0001234500".
TEST(Formatadores, FormataValorAndZerosEsquerda) {
  struct Caso {
    const char* texto;
    int largura, casas;
    const char* esperado;
  } const casos[] = {
      {"12,5", 14, 2, "00000000001250"},
      {"12.345", 14, 2, "00000000001234"},
      {"7", 14, 2, "00000000000007"},
      {"", 4, 2, "0000"},
      {nullptr, 4, 2, "0000"},
      {"1.234,5", 10, 2, "0000123450"},   // the later separator is the decimal one
      {"1,234.5", 10, 3, "0001234500"},
      {"R$ 3,", 6, 2, "000300"},
      {"99999,99", 4, 2, "9999"},          // the rightmost digits
  };
  for (const auto& c : casos) {
    // The result buffer is shared between calls, so each one is compared before the next call.
    EXPECT_STREQ(Kestro_Util_FormataValor(c.texto, c.largura, c.casas), c.esperado)
        << (c.texto != nullptr ? c.texto : "null");
  }
  char digitos[] = "12-34-567";
  EXPECT_STREQ(Kestro_Util_ZerosEsquerda(digitos, 4), "4567");
  // ZerosEsquerda strips the caller's own buffer, which is not const.
  EXPECT_STREQ(digitos, "1234567");  // non-digits removed in place
  char curto[] = "5";
  EXPECT_STREQ(Kestro_Util_ZerosEsquerda(curto, 3), "005");
}

TEST(Formatadores, IntegerFieldsBothWays) {
  struct Caso {
    int32_t valor;
    int largura;
    const char* esperado;
  } const casos[] = {{1234567, 4, "1234"}, {-5, 3, "005"}, {0, 2, "00"}, {INT32_MIN, 10, "2147483648"}};
  for (const auto& c : casos) {
    char out[16];
    // Prefilling with '#' shows whether any byte past the width was written.
    std::memset(out, '#', sizeof out);
    Kestro_Util_InteiroParaCampo(c.valor, out, c.largura);
    EXPECT_EQ(std::string(out, c.largura), c.esperado);
    EXPECT_EQ(out[c.largura], '#');  // no terminator
  }
  EXPECT_EQ(Kestro_Util_CampoParaInteiro("  -0123xyz", 10), -123);
  // Only the first n characters are read: "0012" gives 12.
  EXPECT_EQ(Kestro_Util_CampoParaInteiro("001234", 4), 12);
  EXPECT_EQ(Kestro_Util_CampoParaInteiro("+77", 3), 77);
  // Only 15 characters are read; 123456789012345 is above INT32_MAX, so it saturates.
  EXPECT_EQ(Kestro_Util_CampoParaInteiro("12345678901234567890", 20), INT32_MAX);
  // Text with no digits gives 0.
  EXPECT_EQ(Kestro_Util_CampoParaInteiro("abc", 3), 0);
}

TEST(Formatadores, ConcatenaCampoBySeparador) {
  // The whole configuration is reset, so only Separador changes between cases.
  kestro::Config() = {};
  struct Caso {
    const char* separador;
    const char* campo;
    int n;
    const char* esperado;
  } const casos[] = {
      {",", "007", 3, "007,"},
      {";", "007", 3, "7;"},
      {";", "000", 3, "0;"},     // the last character always stays
      {";", " 0 5x", 4, "5;"},   // blanks skipped too; n characters only
      {"|", "1020", 4, "1020|"},
  };
  for (const auto& c : casos) {
    std::strcpy(kestro::Config().Separador, c.separador);
    char out[32];
    std::memset(out, '#', sizeof out);
    // out already holds a field, so appending and the new terminator are both checked against the
    // '#' fill.
    std::strcpy(out, "A,");
    Kestro_Util_ConcatenaCampo(out, c.campo, c.n);
    EXPECT_EQ(std::string(out), std::string("A,") + c.esperado) << c.campo << c.separador;
  }
}

// "d" pads on the right and "esquerda" pads on the left by its first letter; the last call cuts "
// abc" to its first two characters.
TEST(Formatadores, TextHelpers) {
  char texto[16] = "abc";
  Kestro_Util_PreencheTexto(texto, 6, '0', "E");
  EXPECT_STREQ(texto, "000abc");
  std::strcpy(texto, "abc");
  Kestro_Util_PreencheTexto(texto, 6, '0', "d");
  EXPECT_STREQ(texto, "abc000");
  std::strcpy(texto, "abc");
  Kestro_Util_PreencheTexto(texto, 6, ' ', "esquerda");
  EXPECT_STREQ(texto, "   abc");
  Kestro_Util_PreencheTexto(texto, 2, ' ', "E");
  EXPECT_STREQ(texto, "  ");

  char digitos[16] = "a1b2 3";
  Kestro_Util_SomenteDigitos(digitos);
  EXPECT_STREQ(digitos, "123");
  char out[16];
  Kestro_Util_ExtraiDigitos(out, "(11) 4-5");
  EXPECT_STREQ(out, "1145");
  Kestro_Util_InverteData(out, "31122004");
  EXPECT_STREQ(out, "20041231");

  // 0xFF and blanks are empty, but the '0' makes the second field filled.
  EXPECT_TRUE(Kestro_Util_CampoVazio("\xFF  \xFF", 4));
  EXPECT_FALSE(Kestro_Util_CampoVazio("\xFF 0", 3));
  EXPECT_TRUE(Kestro_Util_TextoPreenchido("x"));
  EXPECT_FALSE(Kestro_Util_TextoPreenchido(""));
  EXPECT_FALSE(Kestro_Util_TextoPreenchido(nullptr));

  // Only three characters follow the '0'; the trailing "4" is ignored.
  EXPECT_EQ(Kestro_Util_LeCodigoMesa(out, "01234"), 1);
  EXPECT_STREQ(out, "123");
  EXPECT_EQ(Kestro_Util_LeCodigoMesa(out, "0"), 1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(Kestro_Util_LeCodigoMesa(out, "1234"), 0);
  EXPECT_STREQ(out, "");
}

TEST(Formatadores, QuebraLinhas) {
  char out[kTamanhoQuebraLinhas];
  Kestro_Util_QuebraLinhas(std::string(100, 'a').c_str(), out);
  // 100 characters break into two full lines and a line of 4, each ended by LF.
  EXPECT_STREQ(out, (std::string(48, 'a') + "\n" + std::string(48, 'a') + "\n" + "aaaa\n").c_str());
  Kestro_Util_QuebraLinhas("", out);
  EXPECT_STREQ(out, "\n");
  Kestro_Util_QuebraLinhas(nullptr, out);
  EXPECT_STREQ(out, "\n");
  Kestro_Util_QuebraLinhas("linha 1\r\nlinha\t2", out);  // control characters dropped, LF kept
  EXPECT_STREQ(out, "linha 1\nlinha2\n");
  // Exactly 48 characters give one line end, with no empty line after it.
  Kestro_Util_QuebraLinhas(std::string(48, 'b').c_str(), out);
  EXPECT_STREQ(out, (std::string(48, 'b') + "\n").c_str());
  // The longest message fills the buffer: 618 characters and 13 line ends.
  Kestro_Util_QuebraLinhas(std::string(700, 'c').c_str(), out);
  EXPECT_EQ(std::strlen(out), 618u + 13u);
}

TEST(Formatadores, FirTemplates) {
  // Both templates start out all 'X'.
  Kestro_Cmd_Config_LimpaFIR();
  EXPECT_EQ(std::string(kestro::CampoConfiguracao()), std::string(5, 'X'));
  EXPECT_TRUE(Kestro_Cmd_Config_DefineCampoFIR(1, '1'));
  EXPECT_TRUE(Kestro_Cmd_Config_DefineCampoFIR(40, '0'));
  // Out-of-range positions are rejected and leave the template unchanged, as the next check shows.
  EXPECT_FALSE(Kestro_Cmd_Config_DefineCampoFIR(0, '0'));
  EXPECT_FALSE(Kestro_Cmd_Config_DefineCampoFIR(41, '0'));
  EXPECT_EQ(std::string(kestro::MascaraConfiguracao()), "1" + std::string(38, 'X') + "0");
  Kestro_Cmd_Config_LimpaFIR();
  EXPECT_EQ(std::string(kestro::MascaraConfiguracao()), std::string(40, 'X'));
  EXPECT_TRUE(Kestro_Cmd_Config_TamanhoValido("abc", 3));
  EXPECT_FALSE(Kestro_Cmd_Config_TamanhoValido("abcd", 3));
}

// The Portuguese letters of Windows-1252 and their printer codes.
const std::pair<int, int> kLetras[] = {
    {0xC0, 0xA1}, {0xC1, 0xA2}, {0xC2, 0xA3}, {0xC3, 0xA4}, {0xC4, 0xA5}, {0xC7, 0xA6},
    {0xC8, 0xA7}, {0xC9, 0xA8}, {0xCA, 0xA9}, {0xCB, 0xAA}, {0xCC, 0xAB}, {0xCD, 0xAC},
    {0xCE, 0xAD}, {0xCF, 0xAE}, {0xD1, 0xAF}, {0xD2, 0xB0}, {0xD3, 0xB1}, {0xD4, 0xB2},
    {0xD5, 0xB3}, {0xD6, 0xB4}, {0xD9, 0xB6}, {0xDA, 0xB7}, {0xDB, 0xB8}, {0xDC, 0xB9},
    {0xE0, 0xC1}, {0xE1, 0xC2}, {0xE2, 0xC3}, {0xE3, 0xC4}, {0xE4, 0xC5}, {0xE7, 0xC6},
    {0xE8, 0xC7}, {0xE9, 0xC8}, {0xEA, 0xC9}, {0xEB, 0xCA}, {0xEC, 0xCB}, {0xED, 0xCC},
    {0xEE, 0xCD}, {0xEF, 0xCE}, {0xF1, 0xCF}, {0xF2, 0xD0}, {0xF3, 0xD1}, {0xF4, 0xD2},
    {0xF5, 0xD3}, {0xF6, 0xD4}, {0xF9, 0xD6}, {0xFA, 0xD7}, {0xFB, 0xD8}, {0xFC, 0xD9},
    {0xAA, 0xDC}, {0xBA, 0xDD},
};

// Each letter goes to its printer code in place and back by length; kLetras holds both directions.
TEST(MapasCaracteres, PrinterCodeRoundTripOfEveryLetter) {
  for (const auto& [cp1252, impressora] : kLetras) {
    char t[2] = {static_cast<char>(cp1252), 0};
    Kestro_Util_ConverteTextoEnvio(t);
    EXPECT_EQ(static_cast<uint8_t>(t[0]), impressora) << std::hex << cp1252;
    Kestro_Util_ConverteTextoImpressora(t, 1);
    // The masculine ordinal comes back as the degree sign, as the printer shows it.
    EXPECT_EQ(static_cast<uint8_t>(t[0]), cp1252 == 0xBA ? 0xB0 : cp1252) << std::hex << cp1252;
  }
}

TEST(MapasCaracteres, FurtherEntriesAndTheReadBackExceptions) {
  // More send entries: some bytes map to plain ASCII letters or blanks, and ASCII passes through.
  // Some printer codes are shared, for example both 0x91 and 0x92 send as 0xBD.
  const std::pair<int, int> envio[] = {
      {0x8C, 0xB5}, {0x91, 0xBD}, {0x92, 0xBD}, {0x93, 0xBB}, {0x94, 0xBB}, {0x9C, 0xD5},
      {0x9F, 0xBA}, {0xA1, 0xC0}, {0xA3, 0xBC}, {0xA7, 0xBE}, {0xB0, 0xBF}, {0xB1, 0xDF},
      {0xB4, 0xBD}, {0xBF, 0xDE}, {0xDF, 0xDB}, {0xC5, 'A'},  {0xE5, 'a'},  {0xFF, 0xFF},
      {0x80, ' '},  {0xA9, ' '},  {0xD7, ' '},  {0xF7, ' '},  {'A', 'A'},   {0x7F, 0x7F},
  };
  for (const auto& [de, para] : envio) {
    char t[2] = {static_cast<char>(de), 0};
    Kestro_Util_ConverteTextoEnvio(t);
    EXPECT_EQ(static_cast<uint8_t>(t[0]), para) << std::hex << de;
  }
  // Reading back is not the exact inverse of sending: a shared printer code returns only one byte,
  // for example 0xBD comes back as 0xB4.
  const std::pair<int, int> volta[] = {
      {0xB5, 0x8C}, {0xBA, 0x9F}, {0xBC, 0xA3}, {0xBD, 0xB4}, {0xBE, 0xA7}, {0xD5, 0x9C},
      {0xDB, 0xDF}, {0xDE, 0xBF}, {0xDF, 0xB1}, {0xA0, ' '},  {0xC0, ' '},  {0xBB, 0xA8},
      {0xBF, 0xBA}, {0xDA, 'y'},  {0xDC, 0xAA}, {0xDD, 0xB0}, {0xE0, 0x80}, {0xFE, 0x9E},
      {0x9F, 0x9F}, {0xFF, 0xFF},
  };
  for (const auto& [de, para] : volta) {
    // No terminator: ConverteTextoImpressora goes by the given length.
    char t[1] = {static_cast<char>(de)};
    Kestro_Util_ConverteTextoImpressora(t, 1);
    EXPECT_EQ(static_cast<uint8_t>(t[0]), para) << std::hex << de;
  }
}

TEST(MapasCaracteres, QM4400CodePage850) {
  // The literal is expected as Windows-1252 bytes; by kLetras its two accented letters become 0xC6
  // and 0xC4.
  char acao[] = "Ação";
  Kestro_Util_ConverteTextoEnvio(acao);
  EXPECT_EQ(std::string(acao), Bytes({0x41, 0xC6, 0xC4, 0x6F}));
  char cp850[8];
  // From printer codes to code page 850, bounded by the size of the output.
  Kestro_Util_ConverteTextoEnvioQM4400(acao, cp850, sizeof cp850);
  EXPECT_EQ(std::string(cp850), Bytes({0x41, 0x87, 0xC6, 0x6F}));

  // Every letter of the code page 850 column goes there and back; the rest become blanks.
  const std::pair<int, int> letras850[] = {
      {0xC1, 0xB5}, {0xC2, 0xB6}, {0xC3, 0xC7}, {0xC7, 0x80}, {0xC9, 0x90}, {0xCA, 0xD2},
      {0xCD, 0xD6}, {0xD3, 0xE0}, {0xD4, 0xE2}, {0xD5, 0xE5}, {0xDA, 0xE9}, {0xDC, 0x9A},
      {0xE1, 0xA0}, {0xE2, 0x83}, {0xE3, 0xC6}, {0xE7, 0x87}, {0xE9, 0x82}, {0xEA, 0x88},
      {0xED, 0xA1}, {0xF3, 0xA2}, {0xF4, 0x93}, {0xF5, 0xE4}, {0xFA, 0xA3}, {0xFC, 0x81},
      {0xAA, 0xA6}, {0xBA, 0xA7},
  };
  int mapeadas = 0;
  // Every byte from 0x80 to 0xFF is tried as a printer code: 26 of them convert, the same count as
  // the entries of letras850.
  for (int b = 0x80; b <= 0xFF; ++b) {
    char t[2] = {static_cast<char>(b), 0};
    char p[2];
    Kestro_Util_ConverteTextoEnvioQM4400(t, p, 1);
    if (static_cast<uint8_t>(p[0]) != ' ') ++mapeadas;
  }
  EXPECT_EQ(mapeadas, 26);
  // The full chain is Windows-1252, printer code, code page 850, printer code again through
  // Tabela, and then back to Windows-1252.
  for (const auto& [cp1252, b850] : letras850) {
    char t[2] = {static_cast<char>(cp1252), 0};
    Kestro_Util_ConverteTextoEnvio(t);
    char p[2], volta[2];
    Kestro_Util_ConverteTextoEnvioQM4400(t, p, 1);
    EXPECT_EQ(static_cast<uint8_t>(p[0]), b850) << std::hex << cp1252;
    Kestro_Util_ConverteTextoQM4400Tabela(p, volta, 1);
    Kestro_Util_ConverteTextoImpressora(volta, 1);
    EXPECT_EQ(static_cast<uint8_t>(volta[0]), cp1252 == 0xBA ? 0xB0 : cp1252) << std::hex << cp1252;
  }
  char outro[2] = {static_cast<char>(0x84), 0};  // ä in code page 850: not a table letter
  char p[2];
  Kestro_Util_ConverteTextoQM4400Tabela(outro, p, 1);
  EXPECT_EQ(p[0], ' ');

  // Code page 850 to Windows-1252: letters as the standard, box drawing as plain marks.
  char caixa[] = "\x87\xC6\xC9\xCD\xBB\xB3\xC4\xDC\xF8";
  // Converts code page 850 text to Windows-1252 in place, for the given length.
  Kestro_Util_ConverteTextoQM4400(caixa, 9);
  EXPECT_EQ(std::string(caixa), Bytes({0xE7, 0xE3, '+', '-', '+', 0xA6, '-', '_', 0xB0}));
}

TEST(MapasCaracteres, ConverteNomeAndUpperCase) {
  char nome[] = "João Ñandú Ýÿ × Çà";
  // With a last argument of 0, accents are removed; the 0xFF byte is left as it is, and the
  // multiplication sign becomes 'x'.
  Kestro_Util_ConverteNome(nome, std::strlen(nome), 0);
  EXPECT_EQ(std::string(nome), "Joao Nandu Y\xFF x Ca");
  // With 1, the same conversion also upper-cases.
  Kestro_Util_ConverteNome(nome, std::strlen(nome), 1);
  EXPECT_EQ(std::string(nome), "JOAO NANDU Y\xFF X CA");
  // MaiusculasCp1252 returns an upper-cased copy, including the Windows-1252 letters above 0x7F.
  EXPECT_EQ(kestro::MaiusculasCp1252("c:\\ação\\œÿ"), "C:\\AÇÃO\\ŒŸ");
}

TEST(Versoes, VersionTexts) {
  char out[16];
  std::memset(out, '#', sizeof out);
  // Writes eight characters with no terminator, as the '#' in the ninth place shows.
  kestro::VersaoDllE01Texto(out, 3, 7);
  EXPECT_EQ(std::string(out, 9), "01.03.07#");
  EXPECT_EQ(Kestro_Util_VersaoDllE01(out), 1);
  char dll[32];
  ASSERT_EQ(Kestro_Util_VersaoDLL(dll), 1);
  const std::string versao = dll;
  EXPECT_TRUE(::testing::internal::RE::FullMatch(versao, "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"));
  char revisao[8];
  // The middle part of the E01 version is the last number of the four-part library version,
  // printed with two digits.
  std::snprintf(revisao, sizeof revisao, "%02d", std::stoi(versao.substr(versao.rfind('.') + 1)));
  EXPECT_EQ(std::string(out, 8), std::string("01.") + revisao + ".00");

  std::memset(out, '#', sizeof out);
  // Sixteen characters with no terminator.
  Kestro_Util_VersaoAtoCotepe(out);
  EXPECT_EQ(std::string(out, 16), "AC1704 01.00.00#");
}

}  // namespace
