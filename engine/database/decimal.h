// Exact decimal numbers for the money and quantity texts: sums, differences, products
// and rounding done on decimal digits, never through binary floating point, and read
// and written with a comma whatever the locale.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class Decimal {
 public:
  Decimal() = default;  // zero
  // A number text: blanks around it, a sign, digits with one "," or "." as the decimal
  // mark. Empty or anything else: "Type mismatch".
  static Decimal Le(std::string_view texto);
  static bool TentaLer(std::string_view texto, Decimal& valor);
  // The double's exact binary value rounded (half away from zero) to casas decimals.
  static Decimal DeDouble(double valor, int casas);
  static Decimal DeInteiro(int64_t valor);

  bool Negativo() const { return negativo_; }
  bool Zero() const { return grande_.empty() && mag_ == 0; }
  int Casas() const { return casas_; }

  Decimal operator+(const Decimal& b) const;
  Decimal operator-(const Decimal& b) const;
  Decimal operator*(const Decimal& b) const;
  Decimal operator-() const;
  Decimal Abs() const;
  // a / b rounded half away from zero to casas decimals; division by zero: "Overflow".
  static Decimal Divide(const Decimal& a, const Decimal& b, int casas);
  int Compara(const Decimal& b) const;
  bool operator==(const Decimal& b) const { return Compara(b) == 0; }
  bool operator<(const Decimal& b) const { return Compara(b) < 0; }

  Decimal ArredondaPar(int casas) const;      // half to even
  Decimal ArredondaMetade(int casas) const;   // half away from zero
  Decimal Trunca(int casas) const;            // towards zero
  Decimal Significativos(int digitos) const;  // half to even at that many significant digits

  // Exactly `casas` decimals (rounding half away from zero when it has more), at least
  // `inteiros` integer digits; the comma as mark, no thousands separator, no "-0".
  std::string Texto(int inteiros, int casas) const;
  // The shortest text: no trailing zeros after the comma, no comma for a whole number.
  std::string TextoSimples() const;

 private:
  __extension__ typedef unsigned __int128 Mag;
  Decimal(bool negativo, std::string digitos, int casas);
  Decimal(bool negativo, Mag mag, int casas);
  std::string Digitos() const;  // the magnitude's digits, "0" for zero
  Decimal Escala(int casas) const;  // more decimals, same value
  bool MesmasCasas(const Decimal& b, int casas, Mag& x, Mag& y) const;
  Decimal Corta(int casas, int modo) const;

  // The magnitude, all digits including the decimals: a whole number in mag_ while it has
  // at most kDigitosPequeno digits (sums and products of amounts, no string work), else
  // its digits in grande_ (mag_ then unused).
  static constexpr int kDigitosPequeno = 36;
  bool negativo_ = false;
  int casas_ = 0;  // how many of the digits are decimals
  Mag mag_ = 0;
  std::string grande_;
};
