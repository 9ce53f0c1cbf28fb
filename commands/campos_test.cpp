// The strict readers of the command families: the texts each takes and what they read as,
// and texts that would have become another value by cutting or skipping characters.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "commands/campos.h"

namespace {

using kestro::kAceitaMenos;
using kestro::kAceitaVazio;
using kestro::kAceitaZero;
using kestro::kDigitosInteiros;

TEST(Campos, AmountsAsTheyAreWrittenOrRefused) {
  const struct {
    const char* texto;
    int inteiros, decimais;
    uint8_t marcas;
    std::optional<std::string> lido;
  } casos[] = {
      {"1.234,56", 10, 2, 0, "123456"},   // thousands points before a decimal comma
      {"1.234.567,00", 10, 2, 0, "123456700"},
      {"1234.5", 10, 2, 0, "123450"},     // a decimal point
      {",5", 10, 2, 0, "50"},
      {"750", 10, 2, 0, "750"},           // digits alone are the field's: 7,50
      {"2", 5, 3, kDigitosInteiros, "2000"},  // or whole units
      {"0,001", 5, 3, 0, "1"},
      {"-1,50", 7, 2, kAceitaMenos, "-150"},
      {"0", 10, 2, kAceitaZero, "0"},
      {"0,00", 10, 2, kAceitaZero, "0"},
      {"", 10, 2, kAceitaVazio, ""},
      {"0", 10, 2, 0, std::nullopt},      // zero where it means nothing
      {"0,001", 10, 2, kAceitaZero, std::nullopt},  // zero only by cutting
      {"5,001", 10, 2, 0, std::nullopt},  // a third decimal
      {"5.001", 10, 3, 0, std::nullopt},  // 5 001 or 5,001
      {"1.000", 10, 3, 0, std::nullopt},
      {"1.23,45", 10, 2, 0, std::nullopt},
      {"1,234.56", 10, 2, 0, std::nullopt},
      {"1.234.567", 10, 2, 0, std::nullopt},
      {"1,2,3", 10, 2, 0, std::nullopt},
      {"5,", 10, 2, 0, std::nullopt},
      {"1,5", 10, 0, 0, std::nullopt},    // whole units only
      {"-1,50", 7, 2, 0, std::nullopt},
      {"+1", 10, 2, 0, std::nullopt},
      {"1e3", 10, 2, 0, std::nullopt},
      {" 12", 10, 2, 0, std::nullopt},
      {"12 ", 10, 2, 0, std::nullopt},
      {"123456789012", 10, 2, 0, "123456789012"},
      {"1234567890123", 10, 2, 0, std::nullopt},
      {"100,00", 2, 2, 0, std::nullopt},  // a percentage above 99,99
      {nullptr, 10, 2, 0, std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto != nullptr ? c.texto : "NULL");
    EXPECT_EQ(kestro::LeValor(c.texto, c.inteiros, c.decimais, c.marcas), c.lido);
  }
}

TEST(Campos, NumbersDatesLettersAndRates) {
  EXPECT_EQ(kestro::LeNumero("0012", 4, 0, 999), 12);
  EXPECT_EQ(kestro::LeNumero("-5", 5, -99999, 99999), -5);
  for (const char* t : {"", "-1", "+1", "1,2", "1e3", " 1", "00012", "1000", "\xC3\xA9"})
    EXPECT_EQ(kestro::LeNumero(t, 4, 0, 999), std::nullopt) << t;
  EXPECT_EQ(kestro::LeNumero("0", 3, 1, 999), std::nullopt);

  const auto data = kestro::LeData("29.02.24", 0, 1990, 2089);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->ddmmaa, "290224");
  EXPECT_EQ(data->ddmmaaaa, "29022024");
  EXPECT_EQ(kestro::LeData("01/02/2024", 8, 1900, 2099)->ddmmaaaa, "01022024");
  for (const char* t : {"29022023", "31/04/24", "1/2/2024", "01/02-2024", "01022101", "01a02b24",
                        "0102224", "010224 "})
    EXPECT_EQ(kestro::LeData(t, 0, 1990, 2089), std::nullopt) << t;
  EXPECT_EQ(kestro::LeData("010224", 8, 1900, 2099), std::nullopt);  // a four-digit year only

  EXPECT_TRUE(kestro::LeLetra("$", "$%"));
  for (const char* t : {"R$", " $", "", "x", "$$"}) EXPECT_FALSE(kestro::LeLetra(t, "$%")) << t;

  for (const char* t : {"FF", "TA", "tP", "1", "16", "016", "1800", "18,00", "7.50"})
    EXPECT_TRUE(kestro::LeAliquota(t, "ABCDEFGHIJKLMNOP", 1, 16, true)) << t;
  for (const char* t : {"ff", "T", "T17", "TQ", "0", "17", "-1", "+1", "1,", "1e3", " 12",
                        "12345", "18,5", "Ta"})
    EXPECT_FALSE(kestro::LeAliquota(t, "ABCDEFGHIJKLMNOP", 1, 16, true)) << t;
  EXPECT_FALSE(kestro::LeAliquota("18,00", "123456789", 1, 9, false));
  EXPECT_TRUE(kestro::LeAliquota("0", "", 0, 9, false));

  // A word of a closed list, whole: "COM10" is not "COM1", nor " COM1" or "COM".
  for (const char* t : {"COM1", "COM9", "DEFAULT"})
    EXPECT_TRUE(kestro::LeLista(t, "DEFAULT|COM1|COM9", false)) << t;
  for (const char* t : {"COM10", "COM", " COM1", "COM1 ", "com1", "", "DEFAULT|COM1"})
    EXPECT_FALSE(kestro::LeLista(t, "DEFAULT|COM1|COM9", false)) << t;
  EXPECT_FALSE(kestro::LeLista(nullptr, "DEFAULT|COM1", false));
  EXPECT_TRUE(kestro::LeLista("com1", "DEFAULT|COM1", true));
  EXPECT_TRUE(kestro::LeLista("Default", "DEFAULT|COM1", true));
  EXPECT_FALSE(kestro::LeLista("\xC3\xA7om1", "DEFAULT|COM1", true));
}

}  // namespace
