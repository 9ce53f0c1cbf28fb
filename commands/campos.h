// Fixed-width field formatters of the FI and FIR command families: each writes its field
// (without a terminator) into the caller's command and tells whether the field is valid;
// and the strict readers of the command families' numeric and enumerated arguments.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text blank-filled or cut to `largura`; false when absent, empty or holding a
// character below 0x20.
bool Kestro_Util_CampoTexto(char* destino, const char* texto, size_t largura);
// The text's characters from its right end, '0' once it is used up; false when absent or
// empty, or at the first character that is not a digit (already written).
bool Kestro_Util_CampoNumerico(char* destino, const char* texto, size_t largura);
// Four digits of a percentage, two on each side of the separator ("12,5" gives 1250, "7"
// gives 0700); false when absent or empty, or when one of the four is not a digit.
bool Kestro_Util_CampoPercentual(char* destino, const char* texto);

// ---- the strict readers of numeric and enumerated arguments ---------------------------------
// Each takes an export's text as a whole or refuses it: nothing is cut, trimmed or skipped,
// so a text is either the value the caller wrote or no value at all.

namespace kestro {

// What an amount's or a quantity's text may also be.
enum MarcaValor : uint8_t {
  kAceitaZero = 1,      // an explicit zero, which keeps its Part meaning ("pay what remains")
  kAceitaVazio = 2,     // absent or empty: the export's own default
  kAceitaMenos = 4,     // a leading '-' belongs to the value (a surcharge)
  kDigitosInteiros = 8, // digits alone are whole units, not the field's digits
  kSemCaixa = 16,       // the words of a list match without regard to case
  kDigitosCentavos = 32, // digits alone are cents ("150" is 1,50), whatever the decimals
};

// An amount of at most `inteiros` whole digits and `decimais` decimals: digits with one
// decimal separator (',' or '.', at least one digit after it), and before a ',' thousands
// points only as in "1.000,00". Digits alone are the field's digits ("750" is 7,50 with two
// decimals) unless kDigitosInteiros or kDigitosCentavos. A point followed by exactly three
// digits and nothing else is refused: "5.001" is five thousand and one to some callers and
// five to others. The value's digits scaled to `decimais`, without leading zeros ("0" for
// zero, "-" first when negative); "" for an absent text that kAceitaVazio takes.
std::optional<std::string> LeValor(const char* texto, int inteiros, int decimais, uint8_t marcas);

// An index, counter, COO or table number: one to `digitos` digits, no sign (a '-' only when
// `minimo` is negative), nothing else, within [minimo, maximo].
std::optional<int64_t> LeNumero(const char* texto, int digitos, int64_t minimo, int64_t maximo);

// A day that exists, as ddmmyy or ddmmyyyy, or with one separator ('/', '-' or '.') between
// the two-digit day, month and the year. A two-digit year is 1990 to 2089; a four-digit one
// must lie within [anoMinimo, anoMaximo]. `digitos` 8 takes only a four-digit year.
struct DataLida {
  std::string ddmmaa;    // the six digits
  std::string ddmmaaaa;  // the eight digits
  int chave = 0;         // yyyymmdd, for comparing days
};
std::optional<DataLida> LeData(const char* texto, int digitos, int anoMinimo, int anoMaximo);

// Exactly one character, one of `letras`.
bool LeLetra(const char* texto, const char* letras);

// A field of exactly `n` digits, each as it stands (a cheque's geometry).
bool LeDigitos(const char* texto, size_t n);

// The digits of a value a reader took, right-aligned and zero-filled in a field of
// `largura` (they fit: the reader's bounds are the field's).
std::string NoCampo(std::string_view digitos, size_t largura);

// Exactly one of the words of `palavras`, separated by '|' ("PRODUTO|USUARIO"); with
// `semCaixa`, letters of either case ("com2" is "COM2"). A word ending in '*' takes the
// names that start with it and go on in printable characters ("BRIV*": "BRIV 3").
bool LeLista(const char* texto, const char* palavras, bool semCaixa);

// A tax-rate text: "II", "FF" or "NN"; 'T' or 't' and one of `letrasT` (the slot itself);
// a slot index of one to three digits within [indiceMinimo, indiceMaximo]; a rate of four
// digits; and, with `decimal`, a rate with two decimals ("18,00", "7.50").
bool LeAliquota(const char* texto, const char* letrasT, int indiceMinimo, int indiceMaximo,
                bool decimal);

}  // namespace kestro
