// Exact decimal arithmetic on digit strings.
#include "engine/database/decimal.h"

#include <algorithm>
#include <charconv>

#include "engine/erro.h"

namespace {

std::string SemZerosEsquerda(std::string s) {
  const size_t a = s.find_first_not_of('0');
  return a == std::string::npos ? "0" : s.substr(a);
}

int ComparaMag(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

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
    int x = a[a.size() - 1 - i] - '0' - borrow;
    const int y = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
    borrow = x < y ? 1 : 0;
    x += borrow * 10;
    r += static_cast<char>('0' + x - y);
  }
  std::reverse(r.begin(), r.end());
  return SemZerosEsquerda(r);
}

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
  std::string q, resto = "0";
  for (char c : a) {
    resto = SemZerosEsquerda(resto + c);
    int d = 0;
    while (ComparaMag(resto, b) >= 0) { resto = SubtraiMag(resto, b); ++d; }
    q += static_cast<char>('0' + d);
  }
  return SemZerosEsquerda(q);
}

enum Modo { kTrunca = 0, kMetade = 1, kPar = 2 };

}  // namespace

Decimal::Decimal(bool negativo, std::string digitos, int casas)
    : negativo_(negativo), digitos_(std::move(digitos)), casas_(casas) {
  Normaliza();
}

void Decimal::Normaliza() {
  digitos_ = SemZerosEsquerda(digitos_);
  if (digitos_ == "0") negativo_ = false;
}

bool Decimal::TentaLer(std::string_view texto, Decimal& valor) {
  while (!texto.empty() && texto.front() == ' ') texto.remove_prefix(1);
  while (!texto.empty() && texto.back() == ' ') texto.remove_suffix(1);
  bool negativo = false;
  if (!texto.empty() && (texto.front() == '-' || texto.front() == '+')) {
    negativo = texto.front() == '-';
    texto.remove_prefix(1);
  }
  std::string digitos;
  int casas = -1;
  for (char c : texto) {
    if (c == ',' || c == '.') {
      if (casas >= 0) return false;
      casas = 0;
    } else if (c >= '0' && c <= '9') {
      digitos += c;
      if (casas >= 0) ++casas;
    } else {
      return false;
    }
  }
  if (digitos.empty()) return false;
  valor = Decimal(negativo, digitos, casas < 0 ? 0 : casas);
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
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, valor, std::chars_format::fixed, casas);
  if (r.ec != std::errc()) FalhaOverflow();
  return Le(std::string_view(buffer, static_cast<size_t>(r.ptr - buffer)));
}

Decimal Decimal::DeInteiro(int64_t valor) { return Le(std::to_string(valor)); }

Decimal Decimal::Escala(int casas) const {
  if (casas <= casas_) return *this;
  Decimal d = *this;
  d.digitos_ = digitos_ == "0" ? "0" : digitos_ + std::string(static_cast<size_t>(casas - casas_), '0');
  d.casas_ = casas;
  return d;
}

Decimal Decimal::operator+(const Decimal& b) const {
  const int casas = std::max(casas_, b.casas_);
  const Decimal x = Escala(casas), y = b.Escala(casas);
  if (x.negativo_ == y.negativo_) return Decimal(x.negativo_, SomaMag(x.digitos_, y.digitos_), casas);
  if (ComparaMag(x.digitos_, y.digitos_) >= 0) return Decimal(x.negativo_, SubtraiMag(x.digitos_, y.digitos_), casas);
  return Decimal(y.negativo_, SubtraiMag(y.digitos_, x.digitos_), casas);
}

Decimal Decimal::operator-() const { return Decimal(!negativo_, digitos_, casas_); }
Decimal Decimal::operator-(const Decimal& b) const { return *this + (-b); }
Decimal Decimal::Abs() const { return Decimal(false, digitos_, casas_); }

Decimal Decimal::operator*(const Decimal& b) const {
  return Decimal(negativo_ != b.negativo_, MultiplicaMag(digitos_, b.digitos_), casas_ + b.casas_);
}

Decimal Decimal::Divide(const Decimal& a, const Decimal& b, int casas) {
  if (b.Zero()) FalhaOverflow();
  // a / b * 10^(casas+1) as whole numbers, then one digit rounded off.
  const int expoente = casas + 1 + b.casas_ - a.casas_;
  std::string numerador = a.digitos_, denominador = b.digitos_;
  if (expoente >= 0) numerador += std::string(static_cast<size_t>(expoente), '0');
  else denominador += std::string(static_cast<size_t>(-expoente), '0');
  const Decimal bruto(a.negativo_ != b.negativo_, DivideMag(numerador, denominador), casas + 1);
  return bruto.ArredondaMetade(casas);
}

int Decimal::Compara(const Decimal& b) const {
  if (negativo_ != b.negativo_) return negativo_ ? -1 : 1;
  const int casas = std::max(casas_, b.casas_);
  const int m = ComparaMag(Escala(casas).digitos_, b.Escala(casas).digitos_);
  return negativo_ ? -m : m;
}

Decimal Decimal::Corta(int casas, int modo) const {
  if (casas >= casas_) return Escala(casas);
  const size_t k = static_cast<size_t>(casas_ - casas);  // digits dropped
  std::string todos = digitos_;
  if (todos.size() < k + 1) todos.insert(0, k + 1 - todos.size(), '0');
  std::string mantidos = todos.substr(0, todos.size() - k);
  const std::string removidos = todos.substr(todos.size() - k);
  bool sobe = false;
  if (modo != kTrunca) {
    const std::string metade = "5" + std::string(k - 1, '0');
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

Decimal Decimal::Significativos(int digitos) const {
  const int tamanho = static_cast<int>(digitos_.size());
  if (digitos_ == "0" || tamanho <= digitos) return *this;
  return Corta(casas_ - (tamanho - digitos), kPar);
}

std::string Decimal::Texto(int inteiros, int casas) const {
  const Decimal v = Corta(casas, kMetade);
  std::string d = v.digitos_;
  if (static_cast<int>(d.size()) < casas + 1) d.insert(0, static_cast<size_t>(casas + 1 - static_cast<int>(d.size())), '0');
  std::string parteInteira = d.substr(0, d.size() - static_cast<size_t>(casas));
  if (static_cast<int>(parteInteira.size()) < inteiros)
    parteInteira.insert(0, static_cast<size_t>(inteiros - static_cast<int>(parteInteira.size())), '0');
  std::string r = v.negativo_ ? "-" : "";
  r += parteInteira;
  if (casas > 0) r += "," + d.substr(d.size() - static_cast<size_t>(casas));
  return r;
}

std::string Decimal::TextoSimples() const {
  int casas = casas_;
  std::string d = digitos_;
  while (casas > 0 && d.size() > 1 && d.back() == '0') { d.pop_back(); --casas; }
  if (d == "0") casas = 0;
  return Decimal(negativo_, d, casas).Texto(1, casas);
}
