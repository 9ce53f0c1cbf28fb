// The shared field routines of the older-model converters, case by case.
#include "images/antigos_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testing/imagem_antiga.h"

namespace kestro {
namespace {

// Checks the shared field routines of the older-model converters against expected texts. Bytes are
// built as strings with B and viewed as image bytes with U. Campo hands each routine a pre-filled
// field and returns what it holds afterwards. Each table case pairs a name with a lambda and the
// text expected, so a failure names its case. Separate tests cover empty amounts, the owner
// header's name and address, decimal totals and listing names.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A field of the given width, pre-filled, handed to a routine; the text it ends with.
template <size_t N>
std::string Campo(const std::function<void(std::span<char, N>)>& f, char fill = '#') {
  // The fill character ('#' by default) stays visible wherever the routine leaves the field
  // untouched, so a short write shows up in the comparison.
  std::string c(N, fill);
  f(std::span<char, N>(c.data(), N));
  return c;
}

struct Caso {
  const char* nome;
  std::function<std::string()> obtido;
  std::string esperado;
};

TEST(AntigosUtilTest, FieldRoutines) {
  const std::string cnpjLinha = std::string("RAZAO 12.345.678/0001-90 IE 123.456.789.110") + std::string(4, ' ');
  const std::string onzeDigitos = "CNPJ 123.456.789-01" + std::string(29, ' ');
  const std::string ie12 = "IE 123456789012" + std::string(33, ' ');
  const std::string ieLetras = "CNPJ 12345678000190 ie:ISENTO" + std::string(19, ' ');
  const std::string cnpj13 = "1234567890123 X" + std::string(33, ' ');
  // Worked cases: 0x94 is below 0x95, giving "20"; 0xFF is not, giving "19" with the nibbles
  // copied as they are. 0x52 without its two flag bits is hour 12. 0xFFFF plus one wraps to 0.
  // 0x6E is 110, so it gets 'S' and shows 10. "V1.2" has the digits 1 and 2, right-aligned as
  // 00.12. Eight amounts of 100 to 800 sum to 3600. The digits 0,0,1,2,3 stop at nibble F, giving
  // 123.
  const Caso casos[] = {
      {"date 0x94 is 2094", [] { return Campo<8>([](auto c) { Kestro_Util_DataBCDTexto(c, U(B({0x31, 0x12, 0x94}))); }); }, "20941231"},
      {"date 0x95 is 1995", [] { return Campo<8>([](auto c) { Kestro_Util_DataBCDTexto(c, U(B({0x01, 0x01, 0x95}))); }); }, "19950101"},
      {"date never written", [] { return Campo<8>([](auto c) { Kestro_Util_DataBCDTexto(c, U(B({0xFF, 0xFF, 0xFF}))); }); }, "19FFFFFF"},
      {"time without flag bits", [] { return Campo<6>([](auto c) { Kestro_Util_HoraBCDTexto(c, U(B({0x52, 0x30, 0x00}))); }); }, "123000"},
      {"counter wraps in 16 bits", [] { return Campo<6>([](auto c) { Kestro_Util_Contador06(c, U(B({0xFF, 0xFF})), true); }); }, "000000"},
      {"counter big-endian", [] { return Campo<6>([](auto c) { Kestro_Util_Contador06(c, U(B({0x01, 0x00})), false); }); }, "000256"},
      {"rate code service", [] { return Campo<5>([](auto c) { Kestro_Util_CodigoAliquota(c, 0x6E, 0x00); }); }, "S1000"},
      {"rate code ICMS", [] { return Campo<5>([](auto c) { Kestro_Util_CodigoAliquota(c, 17, 0); }); }, "T1700"},
      {"rate code QM830 in hex", [] { return Campo<5>([](auto c) { Kestro_Util_CodigoAliquota_QM830(c, 0x17, 0x50); }); }, "T1750"},
      {"version V1.2", [] { return Campo<10>([](auto c) { Kestro_Util_VersaoSBTexto(c, U(std::string("V1.2"))); }); }, "00.12.00  "},
      {"version 1.23", [] { return Campo<10>([](auto c) { Kestro_Util_VersaoSBTexto(c, U(std::string("1.23"))); }); }, "01.23.00  "},
      {"CNPJ group with punctuation", [&] { return Campo<14>([&](auto c) { Kestro_Util_CNPJDoTexto(c, U(cnpjLinha), 48); }); }, "12345678000190"},
      {"CNPJ of 13 digits", [&] { return Campo<14>([&](auto c) { Kestro_Util_CNPJDoTexto(c, U(cnpj13), 48); }); }, "01234567890123"},
      {"CNPJ 11 digits only", [&] { return Campo<14>([&](auto c) { Kestro_Util_CNPJDoTexto(c, U(onzeDigitos), 48); }); }, "00000000000000"},
      {"CNPJ past the QM830 width", [&] { return Campo<14>([&](auto c) { Kestro_Util_CNPJDoTexto(c, U(std::string(38, ' ') + "12345678000190"), 38); }); }, "00000000000000"},
      {"IE after IE", [&] { return Campo<14>([&](auto c) { Kestro_Util_IEDoTexto(c, U(cnpjLinha), 48); }); }, "123456789110  "},
      {"IE with 12 digits stays blank", [&] { return Campo<14>([&](auto c) { Kestro_Util_IEDoTexto(c, U(ie12), 48); }); }, std::string(14, ' ')},
      {"IE letters pass", [&] { return Campo<14>([&](auto c) { Kestro_Util_IEDoTexto(c, U(ieLetras), 48); }); }, "ISENTO        "},
      {"ECF number QM190", [] { return Campo<3>([](auto c) { Kestro_Util_NumeroECFCliche(c, ":0123LOJA", VarianteCliche::QM190); }, '0'); }, "123"},
      {"ECF number QM190 not digits", [] { return Campo<3>([](auto c) { Kestro_Util_NumeroECFCliche(c, ":01A3LOJA", VarianteCliche::QM190); }, '0'); }, "000"},
      {"ECF number QM270T", [] { return Campo<3>([](auto c) { Kestro_Util_NumeroECFCliche(c, ":X12345678LOJA", VarianteCliche::QM270T); }, '0'); }, "678"},
      {"ECF number QM830", [] { return Campo<3>([](auto c) { Kestro_Util_NumeroECFCliche(c, ":XXX045LOJA", VarianteCliche::QM830); }, '0'); }, "045"},
      {"BCD to 14", [] { return Campo<14>([](auto c) { Kestro_Util_BCDParaTexto14(c, U(testkit::BcdAmount(123456, 7)), 7); }); }, "00000000123456"},
      {"BCD to 14, 6 bytes", [] { return Campo<14>([](auto c) { Kestro_Util_BCDParaTexto14(c, U(testkit::BcdAmount(123456, 6)), 6); }); }, "00000000123456"},
      {"BCD to 13", [] { return Campo<13>([](auto c) { Kestro_Util_BCDParaTexto13(c, U(testkit::BcdAmount(98765432109876, 7)), 7); }); }, "8765432109876"},
      {"BCD to 13, 6 bytes", [] { return Campo<13>([](auto c) { Kestro_Util_BCDParaTexto13(c, U(testkit::BcdAmount(123, 6)), 6); }); }, "0000000000123"},
      {"sum of eight amounts", [] {
         std::string oito;
         for (int i = 1; i <= 8; ++i) oito += testkit::BcdAmount(static_cast<uint64_t>(i) * 100, 7);
         return Campo<14>([&](auto c) { Kestro_Util_SomaValoresBCD8Texto(c, U(oito)); });
       }, "00000000003600"},
      {"amount stops at a nibble above 9", [] { return std::to_string(Kestro_Util_ValorBCD(U(B({0x00, 0x12, 0x3F, 0xFF, 0, 0, 0})), 7)); }, "123"},
      {"listing amount", [] { return Kestro_Util_ImprimeValorBCD(U(B({0x00, 0x00, 0x00, 0x01, 0x23, 0x45, 0x67})), 7); }, "       12345,67"},
      {"listing amount zero", [] { return Kestro_Util_ImprimeValorBCD(U(std::string(7, '\0')), 7); }, "           0,00"},
      {"listing amount QM830 never written", [] { return Kestro_Util_ImprimeValorBCD(U(std::string(6, '\xFF')), 6); }, "         0,00"},
  };
  // Every case runs even after one fails, and the streamed name tells which one it was.
  for (const Caso& c : casos) EXPECT_EQ(c.obtido(), c.esperado) << c.nome;
}

TEST(AntigosUtilTest, EmptyAmountsAndZeros) {
  // 0x00, 0x99 and 0xFF all lie outside 0x01..0x98, so this amount counts as empty. A single 0x98
  // makes the next one non-empty.
  EXPECT_TRUE(Kestro_Util_ValorBCDVazio(U(B({0x00, 0x99, 0xFF, 0x00, 0x99, 0xFF, 0x00})), 7));
  EXPECT_FALSE(Kestro_Util_ValorBCDVazio(U(B({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x98})), 7));
  EXPECT_TRUE(Kestro_Util_ValorBCDVazio(U(B({0, 0, 0, 0, 0, 0, 0x01})), 6));  // the seventh is not looked at
  EXPECT_TRUE(Kestro_Util_SoZeros("00000000000000", 14));
  EXPECT_FALSE(Kestro_Util_SoZeros("00000000000001", 14));
  // With a length of 0 nothing is compared, so any text counts as all zeros.
  EXPECT_TRUE(Kestro_Util_SoZeros("x", 0));
  std::string t = "123";
  // "123" padded to width 6 gives "000123". A width of 35 is past the limit of 34, so the second
  // call leaves the text as it is.
  Kestro_Util_CompletaZeros(t, 6);
  EXPECT_EQ(t, "000123");
  Kestro_Util_CompletaZeros(t, 35);  // wider than the routine's buffer: left alone
  EXPECT_EQ(t, "000123");
}

TEST(AntigosUtilTest, NameAndAddressFromTheOwnerHeader) {
  struct CasoCliche {
    const char* nome;
    std::string resposta;
    std::string nomeEsperado, enderecoEsperado;
  };
  // Every answer ends with 0xFF and CR after its header lines. It starts with ':' and four digits,
  // or on QM270T with ':X' and eight digits.
  const std::string fim = "\xFF\r";
  // With two lines, the name is the first and the address the second. With three, the first line
  // is skipped. With four, the last two are joined with a blank. Escape sequences are dropped. A
  // single line, a non-digit in the number or more than 226 characters leaves both fields blank.
  const CasoCliche casos[] = {
      {"two lines", ":0001LOJA UM\nRUA A, 1\n" + fim, "LOJA UM", "RUA A, 1"},
      {"three lines", ":0001CNPJ 1\nLOJA DOIS\nRUA B\n" + fim, "LOJA DOIS", "RUA B"},
      {"four lines join the rest", ":0001CNPJ\nLOJA\nRUA C\nCENTRO" + fim, "LOJA", "RUA C CENTRO"},
      {"escape sequences skipped", ":0001\x1B" "W1LOJA\x1B" "E\nRUA\n" + fim, "LOJA", "RUA"},
      {"one line", ":0001LOJA\n" + fim, "", ""},
      {"no digits", ":00X1LOJA\nRUA\n" + fim, "", ""},
      {"longer than 226", ":0001" + std::string(227, 'A') + "\n" + fim, "", ""},
      {"QM270T", ":X12345678LOJA T\nRUA T\n" + fim, "LOJA T", "RUA T"},
  };
  for (const CasoCliche& c : casos) {
    std::string nome(40, ' '), endereco(120, ' ');
    // The answer is kept so the test can show that the routine changed nothing in it.
    const std::string original = c.resposta;
    Kestro_Util_NomeEnderecoCliche(std::span<char, 40>(nome.data(), 40),
                                   std::span<char, 120>(endereco.data(), 120), c.resposta,
                                   std::string(c.nome) == "QM270T" ? VarianteCliche::QM270T
                                                                   : VarianteCliche::QM190);
    std::string n = c.nomeEsperado, e = c.enderecoEsperado;
    // Expected texts are blank-padded to the field widths, because the routine fills each field
    // whole.
    n.resize(40, ' ');
    e.resize(120, ' ');
    EXPECT_EQ(nome, n) << c.nome;
    EXPECT_EQ(endereco, e) << c.nome;
    EXPECT_EQ(c.resposta, original) << c.nome;
  }
  // A name longer than its field ends on its 40th character.
  std::string nome(40, ' '), endereco(120, ' ');
  Kestro_Util_NomeEnderecoCliche(std::span<char, 40>(nome.data(), 40), std::span<char, 120>(endereco.data(), 120),
                                 ":0001" + std::string(45, 'N') + "\nRUA\n" + fim, VarianteCliche::QM190);
  EXPECT_EQ(nome, std::string(40, 'N'));
  // Only the first six characters are checked. They show that the rest of the long name line
  // spills over into the address.
  EXPECT_EQ(endereco.substr(0, 6), "NNNNNN");
}

TEST(AntigosUtilTest, TotalsCarryAndPrint) {
  TotalDecimal sub(18), periodo(18);
  // 99999999999999 plus 1 carries into a fifteenth digit, giving 1 followed by fourteen zeros in
  // the 18-digit text.
  sub.SomaBCD(reinterpret_cast<const uint8_t*>(testkit::BcdAmount(99999999999999, 7).data()), 7);
  sub.SomaBCD(reinterpret_cast<const uint8_t*>(testkit::BcdAmount(1, 7).data()), 7);
  EXPECT_EQ(sub.Texto(), "000100000000000000");
  // The integer part keeps 16 digits, with its leading zeros blanked, and ",00" follows. One user
  // adds only "\n\n". The call also adds the subtotal into periodo, which the next line checks.
  EXPECT_EQ(Kestro_Util_ImprimeTotal(sub, periodo, 1), "   1000000000000,00\n\n");
  EXPECT_EQ(periodo.Texto(), sub.Texto());
  TotalDecimal zero(18);
  // A zero total still shows "0,00", and with no users the line is marked TREINAMENTO.
  EXPECT_EQ(Kestro_Util_ImprimeTotal(zero, periodo, 0), "               0,00  TREINAMENTO\n\n");
  TotalDecimal qm830(16), p830(16);
  qm830.SomaBCD(reinterpret_cast<const uint8_t*>(testkit::BcdAmount(12345, 6).data()), 6);
  // QM830 totals have 16 digits: 12345 prints as 11 blanks, "123", ',' and "45".
  EXPECT_EQ(Kestro_Util_ImprimeTotal(qm830, p830, 2), "           123,45\n\n");
}

TEST(AntigosUtilTest, ListingNames) {
  std::string l;
  ASSERT_TRUE(NomeListagem("saida.bin", "MF.bin", l));
  EXPECT_EQ(l, "saida.txt");
  // A '.' that lies only in the folder part is not cut; ".txt" is appended to the whole name.
  ASSERT_TRUE(NomeListagem(".\\temp\\QM190", "MF.bin", l));
  EXPECT_EQ(l, ".\\temp\\QM190.txt");
  // A missing image, whether empty or null, yields no name.
  EXPECT_FALSE(NomeListagem("saida", "", l));
  EXPECT_FALSE(NomeListagem("saida", nullptr, l));
  // A 200-character name leaves no room in the 200-byte buffer, so it is refused.
  EXPECT_FALSE(NomeListagem(std::string(200, 'a').c_str(), "MF.bin", l));
}

}  // namespace
}  // namespace kestro
