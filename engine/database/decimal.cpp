// Exact decimal arithmetic: on a 128-bit whole number while the magnitude has few enough
// digits, on digit strings beyond.
#include "engine/database/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "engine/erro.h"

namespace {

// The unsigned 128-bit magnitude; the sign and the number of decimal places are kept apart from
// it.
__extension__ typedef unsigned __int128 Mag;
// 2^128 - 1, the bound used by Multiplica10's overflow test.
constexpr Mag kMagMaximo = ~static_cast<Mag>(0);
constexpr int kMaiorPotencia = 38;  // 10^38 is the largest power of ten a Mag holds

// Built once on first use: p[i] = 10^i for i from 0 to 38.
const std::array<Mag, kMaiorPotencia + 1>& Potencias() {
  static const auto p = [] {
    std::array<Mag, kMaiorPotencia + 1> a{};
    a[0] = 1;
    for (size_t i = 1; i < a.size(); ++i) a[i] = a[i - 1] * 10;
    return a;
  }();
  return p;
}

// Returns the n with 10^(n-1) <= m < 10^n: 999 gives 3 (p[3] = 1000 stops it), 0 gives 1, and
// anything at or above 10^38 gives 39.
int ContaDigitos(Mag m) {
  const auto& p = Potencias();
  int n = 1;
  while (n <= kMaiorPotencia && m >= p[static_cast<size_t>(n)]) ++n;
  return n;
}

// Writes the digits of m ending at p (at least `minimo` of them, zeros before); returns their start.
// A magnitude that fits 64 bits is cut on 64 bits: a 128-bit division is a library call.
char* EscreveDigitos(Mag m, char* p, int minimo) {
  int escritos = 0;
  // Digits above 64 bits are peeled one at a time on 128 bits; the rest goes on 64.
  while (m > UINT64_MAX) {
    *--p = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
    ++escritos;
  }
  uint64_t n = static_cast<uint64_t>(m);
  // A do-while so that zero still writes "0"; it keeps writing zeros up to minimo, so m = 7 with
  // minimo 3 gives "007".
  do {
    *--p = static_cast<char>('0' + static_cast<int>(n % 10));
    n /= 10;
    ++escritos;
  } while (n != 0 || escritos < minimo);
  return p;
}

std::string DigitosDe(Mag m) {
  // 48 characters hold the 39 digits of the largest Mag.
  char buffer[48];
  char* fim = buffer + sizeof buffer;
  return std::string(EscreveDigitos(m, fim, 1), fim);
}

// m * 10^k, false when it does not fit.
bool Multiplica10(Mag m, int k, Mag& resultado) {
  // For a k outside 0..38, only m = 0 with k >= 0 succeeds (0 times 10^50 is 0); a negative k
  // always fails.
  if (k < 0 || k > kMaiorPotencia) return m == 0 && k >= 0 ? (resultado = 0, true) : false;
  const Mag p = Potencias()[static_cast<size_t>(k)];
  // m above kMagMaximo / p would overflow; m = 0 always fits.
  if (m != 0 && m > kMagMaximo / p) return false;
  resultado = m * p;
  return true;
}

// An empty or all-zero string becomes "0".
std::string SemZerosEsquerda(std::string s) {
  const size_t a = s.find_first_not_of('0');
  return a == std::string::npos ? "0" : s.substr(a);
}

// Needs both strings free of leading zeros: the longer one is larger, and equal lengths compare
// digit by digit, so "99" < "100".
int ComparaMag(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

// Adds from the right and keeps going while a carry is left: "95" + "7" gives 2 carry 1, then 0
// carry 1, then 1, so "102".
std::string SomaMag(const std::string& a, const std::string& b) {
  std::string r;
  int carry = 0;
  for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    const int x = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
    const int y = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
    const int s = x + y + carry;
    r += static_cast<char>('0' + s % 10);
    carry = s / 10;
  }
  std::reverse(r.begin(), r.end());
  return SemZerosEsquerda(r);
}

// a - b with a >= b.
std::string SubtraiMag(const std::string& a, const std::string& b) {
  std::string r;
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // The borrow from the lower digit is taken off before comparing with b's digit.
    int x = a[a.size() - 1 - i] - '0' - borrow;
    const int y = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
    borrow = x < y ? 1 : 0;
    x += borrow * 10;
    r += static_cast<char>('0' + x - y);
  }
  std::reverse(r.begin(), r.end());
  return SemZerosEsquerda(r);
}

// Long multiplication; each cell holds a digit value (not a character) until the final pass adds
// '0'. A carry left in r[i+j] is folded in when that cell is worked on next.
std::string MultiplicaMag(const std::string& a, const std::string& b) {
  std::string r(a.size() + b.size(), 0);
  for (size_t i = a.size(); i-- > 0;)
    for (size_t j = b.size(); j-- > 0;) {
      int s = r[i + j + 1] + (a[i] - '0') * (b[j] - '0');
      r[i + j + 1] = static_cast<char>(s % 10);
      r[i + j] = static_cast<char>(r[i + j] + s / 10);
    }
  for (char& c : r) c = static_cast<char>(c + '0');
  return SemZerosEsquerda(r);
}

// Quotient of a / b (b not zero), whole digits.
std::string DivideMag(const std::string& a, const std::string& b) {
  // One digit of the quotient per digit of a, found by at most nine subtractions: 125 / 12 gives
  // 0, 1 (remainder 0), 0, that is "010", which becomes "10".
  std::string q, resto = "0";
  for (char c : a) {
    resto = SemZerosEsquerda(resto + c);
    int d = 0;
    while (ComparaMag(resto, b) >= 0) { resto = SubtraiMag(resto, b); ++d; }
    q += static_cast<char>('0' + d);
  }
  return SemZerosEsquerda(q);
}

// Rounding modes for Corta: drop the digits, round a half up in magnitude, or round a half to the
// even digit.
enum Modo { kTrunca = 0, kMetade = 1, kPar = 2 };

}  // namespace

// Up to kDigitosPequeno digits (after leading zeros are dropped) go into mag_; longer ones stay as
// text in grande_. An empty grande_ means mag_ holds the value, and zero never carries a sign.
Decimal::Decimal(bool negativo, std::string digitos, int casas) : negativo_(negativo), casas_(casas) {
  digitos = SemZerosEsquerda(std::move(digitos));
  if (static_cast<int>(digitos.size()) <= kDigitosPequeno) {
    for (char c : digitos) mag_ = mag_ * 10 + static_cast<Mag>(c - '0');
  } else {
    grande_ = std::move(digitos);
  }
  if (Zero()) negativo_ = false;
}

Decimal::Decimal(bool negativo, Mag mag, int casas) : negativo_(negativo), casas_(casas) {
  // A magnitude at or above 10^kDigitosPequeno moves to the text form, keeping the same split as
  // the string constructor.
  if (mag >= Potencias()[kDigitosPequeno]) grande_ = DigitosDe(mag);
  else mag_ = mag;
  if (Zero()) negativo_ = false;
}

std::string Decimal::Digitos() const { return grande_.empty() ? DigitosDe(mag_) : grande_; }

// Accepts spaces around the number, one leading sign, and digits with at most one comma or point
// as the decimal mark; "-0,50" reads as magnitude 50, 2 places, negative. Text with no digit fails
// (for example "," or "-"), and valor changes only on success.
bool Decimal::TentaLer(std::string_view texto, Decimal& valor) {
  while (!texto.empty() && texto.front() == ' ') texto.remove_prefix(1);
  while (!texto.empty() && texto.back() == ' ') texto.remove_suffix(1);
  bool negativo = false;
  if (!texto.empty() && (texto.front() == '-' || texto.front() == '+')) {
    negativo = texto.front() == '-';
    texto.remove_prefix(1);
  }
  // Up to 19 characters hold at most 19 digits, which fit 64 bits: no significant digits
  // to count.
  if (texto.size() <= 19) {
    uint64_t digitos = 0;
    // -1 until the decimal mark; each digit after it adds one place.
    int casas = -1;
    bool algum = false;
    for (char c : texto) {
      if (c >= '0' && c <= '9') {
        digitos = digitos * 10 + static_cast<uint64_t>(c - '0');
        algum = true;
        if (casas >= 0) ++casas;
      } else if (c == ',' || c == '.') {
        // A second mark fails, so "1.234,5" is rejected.
        if (casas >= 0) return false;
        casas = 0;
      } else {
        return false;
      }
    }
    if (!algum) return false;
    valor.mag_ = digitos;
    valor.casas_ = casas < 0 ? 0 : casas;
    valor.negativo_ = negativo && digitos != 0;
    valor.grande_.clear();
    return true;
  }
  // The first 19 significant digits on 64 bits, the rest (up to 36) on 128.
  uint64_t curto = 0;
  Mag mag = 0;
  int significativos = 0;
  bool algum = false, grande = false;
  int casas = -1;
  for (char c : texto) {
    if (c == ',' || c == '.') {
      if (casas >= 0) return false;
      casas = 0;
    } else if (c >= '0' && c <= '9') {
      algum = true;
      if (casas >= 0) ++casas;
      // Leading zeros are not counted, so a long "0000...0012" still reads on 64 bits.
      if (significativos != 0 || c != '0') {
        ++significativos;
        if (significativos <= 19) {
          curto = curto * 10 + static_cast<uint64_t>(c - '0');
        } else if (significativos <= kDigitosPequeno) {
          // At the 20th significant digit, the 64-bit value read so far moves into the 128-bit
          // one.
          if (significativos == 20) mag = curto;
          mag = mag * 10 + static_cast<Mag>(c - '0');
        } else {
          // Beyond kDigitosPequeno significant digits, the number is rebuilt below from every
          // digit through the string constructor.
          grande = true;
        }
      }
    } else {
      return false;
    }
  }
  if (!algum) return false;
  casas = casas < 0 ? 0 : casas;
  if (!grande) {
    valor.mag_ = significativos <= 19 ? static_cast<Mag>(curto) : mag;
    valor.casas_ = casas;
    valor.negativo_ = negativo && valor.mag_ != 0;
    valor.grande_.clear();
    return true;
  }
  std::string digitos;
  for (char c : texto)
    if (c >= '0' && c <= '9') digitos += c;
  valor = Decimal(negativo, std::move(digitos), casas);
  return true;
}

Decimal Decimal::Le(std::string_view texto) {
  Decimal d;
  if (!TentaLer(texto, d)) FalhaTipo();
  return d;
}

Decimal Decimal::DeDouble(double valor, int casas) {
  // to_chars writes the exact binary value correctly rounded, in the C locale's form.
  char buffer[512];
  // A value whose fixed text with casas decimals needs more than 512 characters fails as overflow;
  // 0.1 with casas 2 writes "0.10", read as 10 at 2 places.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, valor, std::chars_format::fixed, casas);
  if (r.ec != std::errc()) FalhaOverflow();
  return Le(std::string_view(buffer, static_cast<size_t>(r.ptr - buffer)));
}

Decimal Decimal::DeInteiro(int64_t valor) {
  // Negating in unsigned gives INT64_MIN its magnitude 2^63 without a signed overflow.
  const uint64_t magnitude = valor < 0 ? 0 - static_cast<uint64_t>(valor) : static_cast<uint64_t>(valor);
  return Decimal(valor < 0, static_cast<Mag>(magnitude), 0);
}

// Only adds decimal places and never drops any: 1,5 taken to 3 places becomes 1500 at 3 places,
// and a smaller casas returns the value unchanged.
Decimal Decimal::Escala(int casas) const {
  if (casas <= casas_) return *this;
  Mag m = 0;
  if (grande_.empty() && Multiplica10(mag_, casas - casas_, m)) return Decimal(negativo_, m, casas);
  const std::string d = Digitos();
  // Zero stays "0" instead of "0000", so the constructor's zero test still holds.
  return Decimal(negativo_, d == "0" ? d : d + std::string(static_cast<size_t>(casas - casas_), '0'), casas);
}

// Both magnitudes as whole numbers at the same decimals, each under 10^36; false when a
// scaled magnitude would not be.
bool Decimal::MesmasCasas(const Decimal& b, int casas, Mag& x, Mag& y) const {
  if (!grande_.empty() || !b.grande_.empty()) return false;
  const Mag limite = Potencias()[kDigitosPequeno];
  x = mag_;
  y = b.mag_;
  return (casas_ == casas || (Multiplica10(mag_, casas - casas_, x) && x < limite)) &&
         (b.casas_ == casas || (Multiplica10(b.mag_, casas - b.casas_, y) && y < limite));
}

Decimal Decimal::operator+(const Decimal& b) const {
  const int casas = std::max(casas_, b.casas_);
  // Sums of amounts, the common case, without copies of either number.
  if (Mag mx, my; MesmasCasas(b, casas, mx, my)) {
    // Same signs add the magnitudes; opposite signs subtract the smaller from the larger and keep
    // the larger's sign: 1,50 + (-2,25) gives 225 - 150 = 75 with the minus, so -0,75.
    if (negativo_ == b.negativo_) return Decimal(negativo_, mx + my, casas);
    if (mx >= my) return Decimal(negativo_, mx - my, casas);
    return Decimal(b.negativo_, my - mx, casas);
  }
  // Reached when a magnitude is text or a scaled one reaches 10^36; the scaling may itself produce
  // text.
  const Decimal x = Escala(casas), y = b.Escala(casas);
  if (x.grande_.empty() && y.grande_.empty()) {
    // Both under 10^36: the sum fits.
    if (x.negativo_ == y.negativo_) return Decimal(x.negativo_, x.mag_ + y.mag_, casas);
    if (x.mag_ >= y.mag_) return Decimal(x.negativo_, x.mag_ - y.mag_, casas);
    return Decimal(y.negativo_, y.mag_ - x.mag_, casas);
  }
  const std::string dx = x.Digitos(), dy = y.Digitos();
  if (x.negativo_ == y.negativo_) return Decimal(x.negativo_, SomaMag(dx, dy), casas);
  if (ComparaMag(dx, dy) >= 0) return Decimal(x.negativo_, SubtraiMag(dx, dy), casas);
  return Decimal(y.negativo_, SubtraiMag(dy, dx), casas);
}

// Zero is not negated, so -0 never exists.
Decimal Decimal::operator-() const {
  Decimal d = *this;
  if (!d.Zero()) d.negativo_ = !d.negativo_;
  return d;
}

Decimal Decimal::operator-(const Decimal& b) const { return *this + (-b); }

Decimal Decimal::Abs() const {
  Decimal d = *this;
  d.negativo_ = false;
  return d;
}

Decimal Decimal::operator*(const Decimal& b) const {
  const bool negativo = negativo_ != b.negativo_;
  Mag m = 0;
  // Decimal places add: 1,5 * 0,25 is 15 * 25 = 375 at 3 places, so 0,375; when the 128-bit
  // product overflows, the digit strings are multiplied instead.
  if (grande_.empty() && b.grande_.empty() && !__builtin_mul_overflow(mag_, b.mag_, &m))
    return Decimal(negativo, m, casas_ + b.casas_);
  return Decimal(negativo, MultiplicaMag(Digitos(), b.Digitos()), casas_ + b.casas_);
}

Decimal Decimal::Divide(const Decimal& a, const Decimal& b, int casas) {
  // Division by zero fails as an overflow.
  if (b.Zero()) FalhaOverflow();
  // a / b * 10^(casas+1) as whole numbers, then one digit rounded off.
  const int expoente = casas + 1 + b.casas_ - a.casas_;
  const bool negativo = a.negativo_ != b.negativo_;
  Mag numerador = 0, denominador = 0;
  if (a.grande_.empty() && b.grande_.empty() &&
      (expoente >= 0 ? Multiplica10(a.mag_, expoente, numerador) && (denominador = b.mag_, true)
                     : Multiplica10(b.mag_, -expoente, denominador) && (numerador = a.mag_, true)))
    return Decimal(negativo, numerador / denominador, casas + 1).ArredondaMetade(casas);
  std::string n = a.Digitos(), d = b.Digitos();
  if (expoente >= 0) n += std::string(static_cast<size_t>(expoente), '0');
  else d += std::string(static_cast<size_t>(-expoente), '0');
  return Decimal(negativo, DivideMag(n, d), casas + 1).ArredondaMetade(casas);
}

int Decimal::Compara(const Decimal& b) const {
  // Signs decide first, which holds because zero is never negative; for two negatives the
  // magnitude order is reversed.
  if (negativo_ != b.negativo_) return negativo_ ? -1 : 1;
  const int casas = std::max(casas_, b.casas_);
  if (Mag mx, my; MesmasCasas(b, casas, mx, my)) {
    const int m = mx < my ? -1 : (mx > my ? 1 : 0);
    return negativo_ ? -m : m;
  }
  const Decimal x = Escala(casas), y = b.Escala(casas);
  int m;
  if (x.grande_.empty() && y.grande_.empty()) m = x.mag_ < y.mag_ ? -1 : (x.mag_ > y.mag_ ? 1 : 0);
  else m = ComparaMag(x.Digitos(), y.Digitos());
  return negativo_ ? -m : m;
}

// Drops k = casas_ - casas digits by the mode; a casas at or above the current places only scales.
Decimal Decimal::Corta(int casas, int modo) const {
  if (casas >= casas_) return Escala(casas);
  const int k = casas_ - casas;  // digits dropped
  if (grande_.empty()) {
    Mag mantidos = 0, removidos = mag_;
    const auto& p = Potencias();
    if (k <= 19 && mag_ <= UINT64_MAX) {
      const uint64_t m = static_cast<uint64_t>(mag_), q = static_cast<uint64_t>(p[static_cast<size_t>(k)]);
      mantidos = m / q;
      removidos = m % q;
    } else if (k <= kMaiorPotencia) {
      mantidos = mag_ / p[static_cast<size_t>(k)];
      removidos = mag_ % p[static_cast<size_t>(k)];
    }
    bool sobe = false;
    // Beyond 10^38 the dropped digits are under a half (the magnitude is under 10^36).
    if (modo != kTrunca && k <= kMaiorPotencia) {
      // For k = 1, a half is 5: 2,345 to 2 places keeps 234 and drops 5, an exact half, so kMetade
      // gives 2,35 and kPar gives 2,34 because 234 is even.
      const Mag metade = 5 * p[static_cast<size_t>(k - 1)];
      if (removidos > metade) sobe = true;
      else if (removidos == metade) sobe = modo == kMetade || mantidos % 2 == 1;
    }
    if (sobe) ++mantidos;
    // A negative casas rounds to tens, hundreds and so on: 1234 with casas -1 keeps 123, and the
    // result is 1230 at 0 places.
    if (casas >= 0) return Decimal(negativo_, mantidos, casas);
    Mag m = 0;
    if (Multiplica10(mantidos, -casas, m)) return Decimal(negativo_, m, 0);
    return Decimal(negativo_, DigitosDe(mantidos) + std::string(static_cast<size_t>(-casas), '0'), 0);
  }
  std::string todos = grande_;
  const size_t kk = static_cast<size_t>(k);
  // Padding leaves at least one digit kept even when every digit is dropped.
  if (todos.size() < kk + 1) todos.insert(0, kk + 1 - todos.size(), '0');
  std::string mantidos = todos.substr(0, todos.size() - kk);
  const std::string removidos = todos.substr(todos.size() - kk);
  bool sobe = false;
  if (modo != kTrunca) {
    // A half written as "50...0", the same length as the dropped digits, so a string compare
    // orders them.
    std::string metade(kk, '0');
    metade[0] = '5';
    const int c = removidos.compare(metade);
    if (c > 0) sobe = true;
    else if (c == 0) sobe = modo == kMetade || ((mantidos.back() - '0') % 2 == 1);
  }
  if (sobe) mantidos = SomaMag(mantidos, "1");
  if (casas < 0) return Decimal(negativo_, mantidos + std::string(static_cast<size_t>(-casas), '0'), 0);
  return Decimal(negativo_, mantidos, casas);
}

Decimal Decimal::ArredondaPar(int casas) const { return Corta(casas, kPar); }
Decimal Decimal::ArredondaMetade(int casas) const { return Corta(casas, kMetade); }
Decimal Decimal::Trunca(int casas) const { return Corta(casas, kTrunca); }

// Rounds half to even down to at most digitos significant digits by dropping low digits: 1234,56
// with 4 gives 1235, and 123456 with 4 gives 123500.
Decimal Decimal::Significativos(int digitos) const {
  if (Zero()) return *this;
  // Under 10^digitos there are no more digits than that.
  if (grande_.empty() && digitos >= 0 && digitos <= kMaiorPotencia && mag_ < Potencias()[static_cast<size_t>(digitos)])
    return *this;
  const int tamanho = grande_.empty() ? ContaDigitos(mag_) : static_cast<int>(grande_.size());
  if (tamanho <= digitos) return *this;
  return Corta(casas_ - (tamanho - digitos), kPar);
}

namespace {

// Texto of a magnitude under 10^36 at `casas` decimals (0 to 38), written from the right:
// decimals, the comma, at least `inteiros` (and one) integer digits.
std::string TextoPequeno(bool negativo, Mag mag, int inteiros, int casas) {
  char buffer[128];
  char* fim = buffer + sizeof buffer;
  const Mag p10 = Potencias()[static_cast<size_t>(casas)];
  Mag inteira, fracao;
  if (mag <= UINT64_MAX && casas <= 19) {
    inteira = static_cast<uint64_t>(mag) / static_cast<uint64_t>(p10);
    fracao = static_cast<uint64_t>(mag) % static_cast<uint64_t>(p10);
  } else {
    inteira = mag / p10;
    fracao = mag % p10;
  }
  char* p = fim;
  if (casas > 0) {
    p = EscreveDigitos(fracao, p, casas);
    *--p = ',';
  }
  p = EscreveDigitos(inteira, p, std::max(inteiros, 1));
  if (negativo) *--p = '-';
  return std::string(p, fim);
}

}  // namespace

// inteiros is the least number of integer digits (zero-padded) and casas the exact number of
// decimals, rounded half up: 1,5 with (3, 2) gives "001,50", and -0,005 with (1, 2) gives "-0,01".
std::string Decimal::Texto(int inteiros, int casas) const {
  if (inteiros >= 0 && inteiros <= 40) {
    // No decimals to drop, the common case: the magnitude scaled as it stands, no copy.
    Mag m = 0;
    if (grande_.empty() && casas >= casas_ && casas <= kMaiorPotencia && Multiplica10(mag_, casas - casas_, m) &&
        m < Potencias()[kDigitosPequeno])
      return TextoPequeno(negativo_, m, inteiros, casas);
  }
  const Decimal v = Corta(casas, kMetade);
  if (v.grande_.empty() && casas >= 0 && casas <= kMaiorPotencia && inteiros >= 0 && inteiros <= 40)
    return TextoPequeno(v.negativo_, v.mag_, inteiros, casas);
  std::string d = v.Digitos();
  // Padding leaves at least one integer digit before the decimals.
  if (static_cast<int>(d.size()) < casas + 1) d.insert(0, static_cast<size_t>(casas + 1 - static_cast<int>(d.size())), '0');
  std::string parteInteira = d.substr(0, d.size() - static_cast<size_t>(casas));
  if (static_cast<int>(parteInteira.size()) < inteiros)
    parteInteira.insert(0, static_cast<size_t>(inteiros - static_cast<int>(parteInteira.size())), '0');
  std::string r = v.negativo_ ? "-" : "";
  r += parteInteira;
  if (casas > 0) {
    r += ',';
    r.append(d, d.size() - static_cast<size_t>(casas));
  }
  return r;
}

// Trailing zero decimals are dropped: 1,500 gives "1,5", 2,00 gives "2", and 0,00 gives "0".
std::string Decimal::TextoSimples() const {
  int casas = casas_;
  if (grande_.empty()) {
    Mag m = mag_;
    while (casas > 0 && m >= 10 && m % 10 == 0) { m /= 10; --casas; }
    if (m == 0) casas = 0;
    return Decimal(negativo_, m, casas).Texto(1, casas);
  }
  std::string d = grande_;
  while (casas > 0 && d.size() > 1 && d.back() == '0') { d.pop_back(); --casas; }
  if (d == "0") casas = 0;
  return Decimal(negativo_, d, casas).Texto(1, casas);
}
