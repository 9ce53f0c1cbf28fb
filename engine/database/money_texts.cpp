// Money, quantity and date texts.
#include "engine/database/money_texts.h"

#include "engine/variaveis.h"

namespace {

struct Mascara {
  int inteiros = 0;
  int casas = 0;
};

// Counts only the '0' characters before the point as integer digits, and every character after the
// point as a decimal: "00.00" gives 2 and 2, "0.000" gives 1 and 3, and a mask without a point
// gives no decimals.
Mascara LeMascara(const std::string& mascara) {
  Mascara m;
  const size_t ponto = mascara.find('.');
  const size_t antes = ponto == std::string::npos ? mascara.size() : ponto;
  for (size_t i = 0; i < antes; ++i) m.inteiros += mascara[i] == '0';
  if (ponto != std::string::npos) m.casas = static_cast<int>(mascara.size() - ponto - 1);
  return m;
}

// The nine-decimal value that removes the noise of earlier arithmetic; a tie then stands
// for the tie it is.
Decimal NoveCasas(const Decimal& numero) { return numero.ArredondaMetade(9); }

// Reads both texts, adds them exactly, and keeps 15 significant digits: "123456789012345,6" plus
// "0" becomes 123456789012346.
Decimal Soma15(const std::string& a, const std::string& b) { return (Decimal::Le(a) + Decimal::Le(b)).Significativos(15); }

// Only spaces are removed, from both ends; a text of spaces alone, or an empty one, gives an empty
// text.
std::string SemBrancos(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Rounds in two steps: half at nine decimals, then half to even at the mask's decimals. For
// example, 2,6749999999 first becomes 2,675000000 and then 2,68, while 2,67499999 has only eight
// decimals, so it stays below the tie and gives 2,67.
std::string Arredonda(const Decimal& numero, const Mascara& m) {
  return NoveCasas(numero).ArredondaPar(m.casas).Texto(m.inteiros, m.casas);
}

// FormataValor(numero, "0.00") as the number its text reads back as.
Decimal DuasCasas(const Decimal& numero) {
  // Amounts mostly have two decimals or fewer: nothing to round or cut.
  if (numero.Casas() <= 2) return numero.Trunca(2);
  // These are the same two branches FormataValor takes for "0.00", so the result has the digits of
  // that text: 2,675 gives 2,68 when rounding and 2,67 while cutting.
  return Estado().TruncaValores != 0 ? NoveCasas(numero).Trunca(2) : NoveCasas(numero).ArredondaPar(2);
}

}  // namespace

namespace MBancoMFD {

// Reads the mask, then picks one of three ways. A short number is printed as it is. While
// TruncaValores is set, the number is rounded to nine decimals and cut at two decimals whatever
// the mask, and Texto then pads to the mask's decimals. Otherwise it is rounded by Arredonda.
std::string FormataValor(const Decimal& numero, const std::string& mascara) {
  const Mascara m = LeMascara(mascara);
  // No more decimals than the mask and the cut keep: the text as it stands.
  if (numero.Casas() <= 2 && numero.Casas() <= m.casas && m.casas <= 9) return numero.Texto(m.inteiros, m.casas);
  // Example: 5,349 with mask "00.00" is cut to 5,34 and printed as "05,34".
  if (Estado().TruncaValores != 0) return NoveCasas(numero).Trunca(2).Texto(m.inteiros, m.casas);
  return Arredonda(numero, m);
}

Decimal ValorDuasCasas(const Decimal& numero) { return DuasCasas(numero); }

// The double is taken at nine decimals, so a binary value just below a tie lands on the tie. The
// tests show 2.675 giving "2,68" and 0.1 + 0.2 giving "0,30".
std::string FormataValor(double numero, const std::string& mascara) {
  return FormataValor(Decimal::DeDouble(numero, 9), mascara);
}

// Always rounds and ignores TruncaValores; text that does not read as a number throws, as the
// empty text does in the tests.
std::string ArredondaValor(const std::string& numero, const std::string& mascara) {
  return Arredonda(Decimal::Le(numero), LeMascara(mascara));
}

// Keeps 15 significant digits and then cuts after three decimals toward zero: -1,23456 gives
// "-1,234".
std::string TruncaValor(const Decimal& numero, const std::string& mascara) {
  const Mascara m = LeMascara(mascara);
  return numero.Significativos(15).Trunca(3).Texto(m.inteiros, m.casas);
}

std::string TruncaValor(double numero, const std::string& mascara) {
  // The double's shortest text of 15 significant digits.
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%.15g", numero);
  std::string texto = buffer;
  // "%.15g" switches to exponent form for very large or very small magnitudes; such values go
  // through DeDouble with 20 decimals instead of being read as text.
  if (texto.find('e') != std::string::npos) return TruncaValor(Decimal::DeDouble(numero, 20), mascara);
  return TruncaValor(Decimal::Le(texto), mascara);
}

// The rounding or cutting follows TruncaValores through FormataValor: "9,995" plus "0" gives
// "10,00" when rounding and "9,99" while cutting.
std::string SomaValores(const std::string& a, const std::string& b) { return FormataValor(Soma15(a, b), "0.00"); }

Decimal SomaValores(const Decimal& a, const Decimal& b) { return DuasCasas((a + b).Significativos(15)); }

Decimal SubtraiValores(const Decimal& a, const Decimal& b) { return DuasCasas((a - b).Significativos(15)); }

// The sum is cut to three decimals, never rounded: "1,2345" plus "0" gives "1,234".
std::string SomaQuantidades(const std::string& a, const std::string& b) { return TruncaValor(Soma15(a, b), "0.000"); }

// TextoSimples prints no trailing zeros: "0,5" plus "0,5" gives "1".
std::string SomaSimples(const std::string& a, const std::string& b) { return Soma15(a, b).TextoSimples(); }

// Both texts are trimmed, and the difference is taken without its sign, so "5,00" against "7,50"
// gives "2,50" in either order.
std::string DiferencaValores(const std::string& a, const std::string& b) {
  const Decimal diferenca = (Decimal::Le(SemBrancos(a)) - Decimal::Le(SemBrancos(b))).Abs().Significativos(15);
  return FormataValor(diferenca, "0.00");
}

std::string SubtraiValores(const std::string& a, const std::string& b) {
  return FormataValor((Decimal::Le(SemBrancos(a)) - Decimal::Le(SemBrancos(b))).Significativos(15), "0.00");
}

std::string SomaQuantidadeCancelada(const std::string& anterior, const std::string& milesimos) {
  // The digit text is divided by 1000 at three decimals: "0001000" becomes 1,000. The sum is then
  // cut to three decimals and printed with at least one integer digit.
  const Decimal quantidade = Decimal::Divide(Decimal::Le(milesimos), Decimal::DeInteiro(1000), 3);
  return (Decimal::Le(anterior) + quantidade).Trunca(3).Texto(1, 3);
}

// Pads with zeros or cuts characters from the end, never rounding. Examples: "1,5" with 3 gives
// "1,500", and "12,345" with 0 gives "12," with the comma kept.
std::string AjustaCasasDecimais(const std::string& texto, int16_t casas) {
  const size_t virgula = texto.find(',');
  // Without a comma every character counts as a decimal.
  const int c = static_cast<int>(virgula == std::string::npos ? texto.size() : texto.size() - virgula - 1);
  if (c == casas) return texto;
  if (c < casas) return texto + std::string(static_cast<size_t>(casas - c), '0');
  const int corte = c - casas;
  // Asking for fewer decimals than zero can cut more than the whole text: "1,5" with -5 gives an
  // empty text.
  if (corte >= static_cast<int>(texto.size())) return {};
  return texto.substr(0, texto.size() - static_cast<size_t>(corte));
}

std::string InverteData(const std::string& texto) {
  // The start position is 1-based; a start past the end gives an empty piece, and substr shortens
  // a piece that runs past the end.
  auto meio = [&](size_t inicio, size_t n) { return inicio > texto.size() ? std::string() : texto.substr(inicio - 1, n); };
  // DDMMYYYY becomes YYYYMMDD: "25122009" gives "20091225", and "2512" gives "1225".
  return meio(5, 4) + meio(3, 2) + meio(1, 2);
}

// True when t has any character other than a space, or when v has any character other than '0'; an
// empty v counts as no value.
bool TemValor(const std::string& t, const std::string& v) {
  if (!SemBrancos(t).empty()) return true;
  return v.find_first_not_of('0') != std::string::npos;
}

}  // namespace MBancoMFD
