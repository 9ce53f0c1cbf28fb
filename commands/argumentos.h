// The numeric and enumerated arguments of the command exports, as one table
// (commands/argumentos.inc): each row names an export's argument, the strict reader that
// takes it (commands/campos.h) and what that reader accepts there. An export's entry steps
// give its arguments to the readers before anything goes to the printer or into the state
// values; a text one of them refuses ends the call with -2 (or the argument's own refusal).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "commands/campos.h"

namespace kestro {

enum class Leitor : uint8_t {
  Valor,       // an amount (LeValor)
  Quantidade,  // a quantity above zero (LeValor)
  Numero,      // an index, counter, COO or table number (LeNumero)
  Data,        // a day (LeData)
  Letra,       // one character of a closed list (LeLetra)
  Aliquota,    // a tax-rate text (LeAliquota)
  Lista,       // one word of a closed list (LeLista)
  Digitos,     // a field of a fixed number of digits (LeDigitos)
};

struct Argumento {
  const char* nome = nullptr;  // as the export names it
  uint8_t indice = 0;          // its place among the export's arguments, from 0
  Leitor leitor = Leitor::Letra;
  uint8_t inteiros = 0;        // Valor, Quantidade: whole digits; Numero, Data, Digitos: digits
  uint8_t decimais = 0;        // Valor, Quantidade: the decimals the field holds
  int64_t minimo = 0;          // Numero: the range; Data: the years of a four-digit year;
  int64_t maximo = 0;          // Aliquota: the slot indexes
  const char* letras = nullptr;  // Letra: the characters taken; Aliquota: those after 'T';
                                 // Lista: the words taken, separated by '|'
  const char* ou = nullptr;    // words taken besides what the reader takes ("DEFAULT")
  uint8_t marcas = 0;          // MarcaValor; kAceitaVazio and kSemCaixa for the other readers
  int8_t se = -1;              // the row holds only when argument `se` is one of `seLetras`
  const char* seLetras = nullptr;  // characters, or words separated by '|' (sePalavras)
  bool sePalavras = false;
  int8_t recusa = -2;          // the export's result for a text the reader refuses

  constexpr Argumento Se(int argumento, const char* valores) const {
    Argumento a = *this;
    a.se = static_cast<int8_t>(argumento);
    a.seLetras = valores;
    return a;
  }
  constexpr Argumento SeUma(int argumento, const char* palavras) const {
    Argumento a = Se(argumento, palavras);
    a.sePalavras = true;
    return a;
  }
  constexpr Argumento Ou(const char* palavras) const {
    Argumento a = *this;
    a.ou = palavras;
    return a;
  }
  constexpr Argumento SemCaixa() const { return Com(kSemCaixa); }
  constexpr Argumento Com(uint8_t marca) const {
    Argumento a = *this;
    a.marcas = static_cast<uint8_t>(a.marcas | marca);
    return a;
  }
  constexpr Argumento Zero() const { return Com(kAceitaZero); }
  constexpr Argumento Vazio() const { return Com(kAceitaVazio); }
  constexpr Argumento Menos() const { return Com(kAceitaMenos); }
  constexpr Argumento Unidades() const { return Com(kDigitosInteiros); }
  constexpr Argumento Centavos() const { return Com(kDigitosCentavos); }
  constexpr Argumento Recusa(int resultado) const {
    Argumento a = *this;
    a.recusa = static_cast<int8_t>(resultado);
    return a;
  }
};

// The rows of argumentos.inc.
namespace argumentos {

// The slot letters of an item sale's tax field ("TA" is slot 1, "TP" slot 16).
inline constexpr const char* kLetrasFaixa = "ABCDEFGHIJKLMNOP";

constexpr Argumento Valor(const char* nome, int indice, int inteiros, int decimais) {
  return {.nome = nome, .indice = static_cast<uint8_t>(indice), .leitor = Leitor::Valor,
          .inteiros = static_cast<uint8_t>(inteiros), .decimais = static_cast<uint8_t>(decimais)};
}
constexpr Argumento Quantidade(const char* nome, int indice, int inteiros, int decimais) {
  return {.nome = nome, .indice = static_cast<uint8_t>(indice), .leitor = Leitor::Quantidade,
          .inteiros = static_cast<uint8_t>(inteiros), .decimais = static_cast<uint8_t>(decimais)};
}
constexpr Argumento Numero(const char* nome, int indice, int digitos, int64_t minimo,
                           int64_t maximo) {
  return {.nome = nome, .indice = static_cast<uint8_t>(indice), .leitor = Leitor::Numero,
          .inteiros = static_cast<uint8_t>(digitos), .minimo = minimo, .maximo = maximo};
}
constexpr Argumento Data(const char* nome, int indice, int digitos, int64_t anoMinimo,
                         int64_t anoMaximo) {
  return {.nome = nome, .indice = static_cast<uint8_t>(indice), .leitor = Leitor::Data,
          .inteiros = static_cast<uint8_t>(digitos), .minimo = anoMinimo, .maximo = anoMaximo};
}
constexpr Argumento Letra(const char* nome, int indice, const char* letras) {
  return {.nome = nome, .indice = static_cast<uint8_t>(indice), .leitor = Leitor::Letra,
          .letras = letras};
}
constexpr Argumento Lista(const char* nome, int indice, const char* palavras) {
  return {.nome = nome, .indice = static_cast<uint8_t>(indice), .leitor = Leitor::Lista,
          .letras = palavras};
}
constexpr Argumento Digitos(const char* nome, int indice, int digitos) {
  return {.nome = nome, .indice = static_cast<uint8_t>(indice), .leitor = Leitor::Digitos,
          .inteiros = static_cast<uint8_t>(digitos)};
}
// Refused with -3, the tax rate's own result. `decimais` 2: a rate may be written with two
// decimals ("18,00"); 0: only its four digits.
constexpr Argumento Aliquota(const char* nome, int indice, const char* letrasT, int64_t minimo,
                             int64_t maximo, int decimais) {
  return {.nome = nome, .indice = static_cast<uint8_t>(indice), .leitor = Leitor::Aliquota,
          .decimais = static_cast<uint8_t>(decimais), .minimo = minimo, .maximo = maximo,
          .letras = letrasT, .recusa = -3};
}

}  // namespace argumentos

struct ArgumentosExport {
  const char* nome = nullptr;
  const Argumento* argumentos = nullptr;
  size_t n = 0;
  bool naEntrada = true;  // false: the export (or the one it hands its call to) reads them
                          // itself, after checks of its own that log their lines first
};

// The table's rows for an export, or nullptr when it has no numeric or enumerated argument.
const ArgumentosExport* ArgumentosDe(std::string_view nome);
// The whole table, for the tests that walk it.
const ArgumentosExport* TabelaArgumentos(size_t& n);

// The row's reader takes the text.
bool Aceita(const Argumento& a, const char* texto);
// The row holds for this text of its selecting argument (always, without a selector).
bool Seleciona(const Argumento& a, const char* texto);
// The refusal of the first row (that holds) whose reader does not take its argument,
// logged; nothing when every one is taken. `textos` are the export's arguments in order
// (integers as decimal texts).
std::optional<int> ConfereTextos(const ArgumentosExport& a, const char* const* textos, size_t n);
// The value the reader of the row that holds takes from argument `indice`, which the export
// builds its field from: an amount or a quantity as LeValor gives it (its digits scaled to
// the row's decimals, '-' first for a surcharge); a number's digits without leading zeros;
// a day as ddmmaaaa; a letter, word, rate or digit field as it stands; "" for an absent or
// empty text the row takes. Nothing when no row reads the argument or its reader refuses it.
std::optional<std::string> LidoTextos(const ArgumentosExport& a, size_t indice,
                                      const char* const* textos, size_t n);

namespace detalhe {

template <class T>
const char* TextoDe(T argumento, std::string& numero) {
  if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    return argumento;
  } else if constexpr (std::is_same_v<T, int32_t*> || std::is_same_v<T, const int32_t*>) {
    // An integer by reference (a template position): its value, or no text at all.
    if (argumento == nullptr) return nullptr;
    numero = std::to_string(*argumento);
    return numero.c_str();
  } else if constexpr (std::is_integral_v<T>) {
    numero = std::to_string(argumento);
    return numero.c_str();
  } else {
    return nullptr;
  }
}

// The export's arguments as texts, for the readers.
template <size_t N>
struct Textos {
  std::array<std::string, N> numeros;
  std::array<const char*, N> textos{};
  template <class... A>
  explicit Textos(A... argumentos) {
    [[maybe_unused]] size_t i = 0;
    ((textos[i] = TextoDe(argumentos, numeros[i]), ++i), ...);
  }
};

template <class... A>
std::optional<int> Confere(const ArgumentosExport& a, A... argumentos) {
  const Textos<sizeof...(A)> t(argumentos...);
  return ConfereTextos(a, t.textos.data(), t.textos.size());
}

}  // namespace detalhe

// The export's arguments through their readers: the refusal, or nothing to stop the call.
template <class... A>
std::optional<int> ConfereArgumentos(const char* nome, A... argumentos) {
  const ArgumentosExport* a = ArgumentosDe(nome);
  if (a == nullptr) return std::nullopt;
  return detalhe::Confere(*a, argumentos...);
}

// The value argument `indice` of the export holds for its row's reader (LidoTextos).
template <class... A>
std::optional<std::string> Lido(const char* nome, size_t indice, A... argumentos) {
  const ArgumentosExport* a = ArgumentosDe(nome);
  if (a == nullptr) return std::nullopt;
  const detalhe::Textos<sizeof...(A)> t(argumentos...);
  return LidoTextos(*a, indice, t.textos.data(), t.textos.size());
}

// The same at the entry steps, for the rows read there.
template <class... A>
std::optional<int> ConfereNaEntrada(const char* nome, A... argumentos) {
  const ArgumentosExport* a = ArgumentosDe(nome);
  if (a == nullptr || !a->naEntrada) return std::nullopt;
  return detalhe::Confere(*a, argumentos...);
}

}  // namespace kestro
