// Field formatters of the command families.
#include "commands/campos.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {
// Only ASCII '0' to '9'.
bool Digito(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// Copies at most `largura` characters and pads the rest with spaces, with no terminator; "AB" at
// width 5 gives "AB   ". Control characters are checked after the copy, so the field is already
// written when false is returned.
bool Kestro_Util_CampoTexto(char* destino, const char* texto, size_t largura) {
  if (texto == nullptr || texto[0] == '\0') return false;
  const size_t n = strnlen(texto, largura);
  std::memcpy(destino, texto, n);
  std::memset(destino + n, ' ', largura - n);
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(texto[i]) < 0x20) return false;
  return true;
}

// Fills the field from its right end with the text's last characters and zero-fills the left; "42"
// at width 5 gives "00042". A longer text keeps only its last `largura` characters ("12345" at 3
// gives "345"), and the dropped ones are never checked.
bool Kestro_Util_CampoNumerico(char* destino, const char* texto, size_t largura) {
  if (texto == nullptr || texto[0] == '\0') return false;
  size_t n = std::strlen(texto);
  for (size_t i = largura; i-- > 0;) {
    if (n == 0) {
      destino[i] = '0';
      continue;
    }
    destino[i] = texto[--n];
    if (!Digito(destino[i])) return false;
  }
  return true;
}

// Builds four digits, two whole and two decimal, around the later of the first ',' and the first
// '.'. "7,5" gives "0750"; "18", with no separator, gives "1800".
bool Kestro_Util_CampoPercentual(char* destino, const char* texto) {
  if (texto == nullptr || texto[0] == '\0') return false;
  std::memcpy(destino, "0000", 4);
  const size_t n = std::strlen(texto);
  const char* virgula = std::strchr(texto, ',');
  const char* ponto = std::strchr(texto, '.');
  const char* separador = virgula == nullptr ? ponto
                          : ponto == nullptr ? virgula
                                             : (virgula > ponto ? virgula : ponto);
  if (separador != nullptr) {
    const size_t s = static_cast<size_t>(separador - texto);
    if (s + 1 < n) destino[2] = texto[s + 1];
    if (s + 2 < n) destino[3] = texto[s + 2];
    if (s > 0) destino[1] = texto[s - 1];
    if (s > 1) destino[0] = texto[s - 2];
  } else {
    destino[1] = texto[n - 1];
    if (n >= 2) destino[0] = texto[n - 2];
  }
  for (int i = 0; i < 4; ++i)
    if (!Digito(destino[i])) return false;
  return true;
}

namespace kestro {
namespace {

// An empty text is not digits.
bool SoDigitos(std::string_view t) {
  return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
}

// The longest text a reader looks at: longer ones are no value of any field here.
constexpr size_t kTextoMaximo = 64;

// Whole digits written with thousands points, as in "1.234.567": the digits, or nothing.
std::optional<std::string> Milhares(std::string_view inteira) {
  // The first group takes 1 to 3 digits, each later group exactly 3. "1.234.567" gives "1234567";
  // "12.34" and ".123" give nothing.
  std::string digitos;
  size_t inicio = 0;
  for (size_t fim; (fim = inteira.find('.', inicio)) != std::string_view::npos; inicio = fim + 1) {
    const std::string_view g = inteira.substr(inicio, fim - inicio);
    if (!SoDigitos(g) || g.size() > 3 || (inicio > 0 && g.size() != 3)) return std::nullopt;
    digitos += g;
  }
  const std::string_view ultimo = inteira.substr(inicio);
  if (ultimo.size() != 3 || !SoDigitos(ultimo)) return std::nullopt;
  return digitos + std::string(ultimo);
}

}  // namespace

std::optional<std::string> LeValor(const char* texto, int inteiros, int decimais, uint8_t marcas) {
  if (texto == nullptr || texto[0] == '\0')
    return (marcas & kAceitaVazio) != 0 ? std::optional<std::string>("") : std::nullopt;
  std::string_view t = texto;
  // A text longer than kTextoMaximo is refused before any scanning.
  if (t.size() > kTextoMaximo) return std::nullopt;
  // A leading '-' counts only with kAceitaMenos; otherwise it fails the character test below.
  const bool menos = (marcas & kAceitaMenos) != 0 && t[0] == '-';
  if (menos) t.remove_prefix(1);
  if (t.find_first_not_of("0123456789,.") != std::string_view::npos) return std::nullopt;
  const size_t virgula = t.find(','), ponto = t.find('.');
  std::string inteira(t), fracao;
  bool separador = false;
  if (virgula != std::string_view::npos) {
    // One decimal comma; points before it only group thousands.
    if (t.find(',', virgula + 1) != std::string_view::npos) return std::nullopt;
    fracao = t.substr(virgula + 1);
    if (fracao.find('.') != std::string::npos) return std::nullopt;
    inteira = t.substr(0, virgula);
    if (ponto != std::string_view::npos) {
      const auto agrupada = Milhares(inteira);
      if (!agrupada) return std::nullopt;
      inteira = *agrupada;
    }
    separador = true;
  } else if (ponto != std::string_view::npos) {
    if (t.find('.', ponto + 1) != std::string_view::npos) return std::nullopt;
    inteira = t.substr(0, ponto);
    fracao = t.substr(ponto + 1);
    // "5.001": a thousands point to some, a decimal one to others.
    if (fracao.size() == 3 && !inteira.empty() && inteira.size() <= 3) return std::nullopt;
    separador = true;
  }
  // A separator needs 1 to `decimais` fraction digits: "1." and "0,001" at two decimals are
  // refused.
  if (separador && (fracao.empty() || fracao.size() > static_cast<size_t>(decimais)))
    return std::nullopt;
  if (inteira.empty() && fracao.empty()) return std::nullopt;
  std::string escalado = inteira;
  // Without a separator, kDigitosCentavos reads the digits as hundredths ("150" at 3 decimals
  // gives "1500"), kDigitosInteiros as whole units, and no mark keeps them as already scaled. With
  // a separator, "1,5" at 2 decimals gives "150".
  if (!separador && (marcas & kDigitosCentavos) != 0 && decimais >= 2) {
    escalado += std::string(static_cast<size_t>(decimais) - 2, '0');
  } else if (separador || (marcas & kDigitosInteiros) != 0) {
    escalado += fracao + std::string(static_cast<size_t>(decimais) - fracao.size(), '0');
  }
  // Leading zeros go before the length check, so "0001,00" at 1 whole digit passes as "100".
  escalado.erase(0, std::min(escalado.find_first_not_of('0'), escalado.size()));
  if (escalado.size() > static_cast<size_t>(inteiros + decimais)) return std::nullopt;
  // Zero, e.g. "0,00", gives "0" only with kAceitaZero, and its sign is dropped.
  if (escalado.empty()) {
    if ((marcas & kAceitaZero) == 0) return std::nullopt;
    return std::string("0");
  }
  return menos ? "-" + escalado : escalado;
}

std::optional<int64_t> LeNumero(const char* texto, int digitos, int64_t minimo, int64_t maximo) {
  if (texto == nullptr) return std::nullopt;
  std::string_view t = texto;
  const bool menos = minimo < 0 && !t.empty() && t[0] == '-';
  if (menos) t.remove_prefix(1);
  // The 18-digit cap keeps the accumulation inside int64_t whatever `digitos` allows.
  if (!SoDigitos(t) || t.size() > static_cast<size_t>(digitos) || t.size() > 18)
    return std::nullopt;
  int64_t valor = 0;
  for (char c : t) valor = valor * 10 + (c - '0');
  if (menos) valor = -valor;
  if (valor < minimo || valor > maximo) return std::nullopt;
  return valor;
}

std::optional<DataLida> LeData(const char* texto, int digitos, int anoMinimo, int anoMaximo) {
  if (texto == nullptr) return std::nullopt;
  const std::string_view t = texto;
  std::string d;
  if (SoDigitos(t)) {
    d = t;
  } else if ((t.size() == 8 || t.size() == 10) && std::strchr("/-.", t[2]) != nullptr &&
             t[5] == t[2]) {
    // dd/mm/yy or dd/mm/yyyy: two digits each for the day and the month.
    const std::string_view partes[] = {t.substr(0, 2), t.substr(3, 2), t.substr(6)};
    for (std::string_view p : partes) {
      if (!SoDigitos(p)) return std::nullopt;
      d += p;
    }
  } else {
    return std::nullopt;
  }
  // Eight digits always pass here; six pass only when the row does not require eight.
  if (d.size() != 8 && (d.size() != 6 || digitos == 8)) return std::nullopt;
  const int dia = std::stoi(d.substr(0, 2)), mes = std::stoi(d.substr(2, 2));
  int ano = std::stoi(d.substr(4));
  // A two-digit year is not checked against the year range. 90 to 99 become 1990s, 00 to 89 become
  // 2000 to 2089.
  if (d.size() == 6) {
    // Fiscal printers came in the nineties: a two-digit year from 90 on is of that century.
    ano += ano >= 90 ? 1900 : 2000;
  } else if (ano < anoMinimo || ano > anoMaximo) {
    return std::nullopt;
  }
  static constexpr int kDias[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year and 2100 is not, so "29022100" is refused.
  const bool bissexto = (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
  if (mes < 1 || mes > 12 || dia < 1 || dia > kDias[mes - 1] || (mes == 2 && dia == 29 && !bissexto))
    return std::nullopt;
  DataLida data;
  // The year is padded to two digits through ano % 100 + 100: 2005 gives 105, then "05". The key
  // reads yyyymmdd, e.g. 20240229.
  data.ddmmaa = d.substr(0, 4) + std::to_string(ano % 100 + 100).substr(1);
  data.ddmmaaaa = d.substr(0, 4) + std::to_string(ano);
  data.chave = ano * 10000 + mes * 100 + dia;
  return data;
}

// Without the check on the first character, strchr would find the terminator of `letras` in an
// empty text.
bool LeLetra(const char* texto, const char* letras) {
  return texto != nullptr && texto[0] != '\0' && texto[1] == '\0' &&
         std::strchr(letras, texto[0]) != nullptr;
}

// strnlen bounded to n + 1 avoids measuring a long text in full; exactly n digits pass.
bool LeDigitos(const char* texto, size_t n) {
  return texto != nullptr && strnlen(texto, n + 1) == n && SoDigitos(texto);
}

// Pads with zeros on the left; a longer text stays whole.
std::string NoCampo(std::string_view digitos, size_t largura) {
  return std::string(largura - std::min(largura, digitos.size()), '0') + std::string(digitos);
}

// The words are separated by '|'. With semCaixa, only ASCII letters compare regardless of case.
bool LeLista(const char* texto, const char* palavras, bool semCaixa) {
  if (texto == nullptr || palavras == nullptr) return false;
  const std::string_view t = texto;
  const auto igual = [&](std::string_view p) {
    // A word ending in '*' is a family of names: the word, then printable characters.
    if (!p.empty() && p.back() == '*') {
      p.remove_suffix(1);
      if (t.size() < p.size()) return false;
      for (size_t i = p.size(); i < t.size(); ++i)
        if (t[i] < 0x20 || t[i] > 0x7E) return false;
    } else if (p.size() != t.size()) {
      return false;
    }
    for (size_t i = 0; i < p.size(); ++i) {
      const char a = t[i], b = p[i];
      if (a == b) continue;
      const auto maiuscula = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
      if (!semCaixa || maiuscula(a) != maiuscula(b)) return false;
    }
    return true;
  };
  std::string_view resto = palavras;
  for (;;) {
    const size_t barra = resto.find('|');
    // An empty text never matches, even an empty word from "A||B" or a trailing '|'.
    if (igual(resto.substr(0, barra))) return !t.empty();
    if (barra == std::string_view::npos) return false;
    resto.remove_prefix(barra + 1);
  }
}

// Rates are II, FF, NN; 'T' or 't' then a character of letrasT, compared case-sensitively; up to
// three digits as a slot index within range; four digits as they stand; or, with `decimal`, 1 to 2
// whole digits and exactly two decimals ("7.50" passes, "7,5" does not).
bool LeAliquota(const char* texto, const char* letrasT, int indiceMinimo, int indiceMaximo,
                bool decimal) {
  if (texto == nullptr) return false;
  const std::string_view t = texto;
  if (t == "II" || t == "FF" || t == "NN") return true;
  if (t.size() == 2 && (t[0] == 'T' || t[0] == 't')) return std::strchr(letrasT, t[1]) != nullptr;
  if (SoDigitos(t) && t.size() <= 3) {
    const int indice = std::stoi(std::string(t));
    return indice >= indiceMinimo && indice <= indiceMaximo;
  }
  if (SoDigitos(t) && t.size() == 4) return true;
  // A rate with two decimals: "18,00", "7.50".
  const size_t s = t.find_first_of(",.");
  return decimal && s != std::string_view::npos && s >= 1 && s <= 2 && SoDigitos(t.substr(0, s)) &&
         t.size() == s + 3 && SoDigitos(t.substr(s + 1));
}

}  // namespace kestro
