// The table of the command exports' numeric and enumerated arguments and its use at the
// entry steps.
#include "commands/argumentos.h"

#include <iterator>
#include <unordered_map>

#include "commands/fi/fi_exports.h"
#include "commands/fi4400/fi4400_exports.h"
#include "commands/fir/fir_exports.h"
#include "commands/kora/kora.h"
#include "commands/pt8800/pt8800.h"
#include "commands/tef/tef_exports.h"
#include "commands/zemi_setup.h"
#include "link/registry_exports.h"
#include "link/transport.h"
#include "link/transport_log.h"

namespace kestro {
namespace {

using namespace argumentos;

// Aridade counts the parameters of an export from its function pointer type at compile time, so
// the static_asserts below can compare every row against the real signature.
template <class... A>
constexpr size_t Aridade(int (*)(A...)) {
  return sizeof...(A);
}

// Every row names an argument the export has, and a selector among them.
template <size_t N>
constexpr bool Dentro(const Argumento (&linhas)[N], size_t aridade) {
  // A row fails when its own argument index, or its selector index (when it has one, se >= 0),
  // reaches the arity; e.g. index 3 on a three-argument export breaks the build.
  for (const Argumento& a : linhas)
    if (a.indice >= aridade || (a.se >= 0 && static_cast<size_t>(a.se) >= aridade)) return false;
  return true;
}

// In the first pass over argumentos.inc, KA and KA_PROPRIA define the row array kA_<export> and
// check its indexes. KA_COMO defines no array and only asserts the same arity, so it can borrow
// the other export's rows.
#define KA(nome, ...)                                   \
  constexpr Argumento kA_##nome[] = {__VA_ARGS__};      \
  static_assert(Dentro(kA_##nome, Aridade(&nome)), #nome ": an argument it does not have");
#define KA_PROPRIA(nome, ...) KA(nome, __VA_ARGS__)
#define KA_COMO(nome, outro) \
  static_assert(Aridade(&nome) == Aridade(&outro), #nome ": not the arguments of " #outro);
#include "commands/argumentos.inc"
#undef KA
#undef KA_PROPRIA
#undef KA_COMO

// In the second pass, kTabela gets one entry per line of the .inc, in that order. Only KA rows are
// read at the entry steps (naEntrada true); KA_COMO keeps its own name but points at the other
// export's array and count.
#define KA(nome, ...) {#nome, kA_##nome, std::size(kA_##nome), true},
#define KA_PROPRIA(nome, ...) {#nome, kA_##nome, std::size(kA_##nome), false},
#define KA_COMO(nome, outro) {#nome, kA_##outro, std::size(kA_##outro), false},
constexpr ArgumentosExport kTabela[] = {
#include "commands/argumentos.inc"
};
#undef KA
#undef KA_PROPRIA
#undef KA_COMO

// An absent text and an empty one count alike.
bool Vazio(const char* texto) { return texto == nullptr || texto[0] == '\0'; }

// The row holds: it has no selector, or its selector is one of its characters or words.
bool Vale(const Argumento& a, const char* const* textos, size_t n) {
  // A row without a selector always holds. One whose selector lies beyond the texts given never
  // holds.
  if (a.se < 0) return true;
  return static_cast<size_t>(a.se) < n && Seleciona(a, textos[a.se]);
}

}  // namespace

// Selector words are compared case-sensitively (semCaixa false). Selector characters must be
// exactly one character.
bool Seleciona(const Argumento& a, const char* texto) {
  if (a.se < 0) return true;
  return a.sePalavras ? LeLista(texto, a.seLetras, false) : LeLetra(texto, a.seLetras);
}

const ArgumentosExport* ArgumentosDe(std::string_view nome) {
  // The index is built once, on the first call. Its keys view the names made by #nome, which are
  // string literals, so they stay valid. If two rows share a name, emplace keeps the first.
  static const std::unordered_map<std::string_view, const ArgumentosExport*> indice = [] {
    std::unordered_map<std::string_view, const ArgumentosExport*> m;
    for (const ArgumentosExport& a : kTabela) m.emplace(a.nome, &a);
    return m;
  }();
  const auto i = indice.find(nome);
  return i != indice.end() ? i->second : nullptr;
}

const ArgumentosExport* TabelaArgumentos(size_t& n) {
  n = std::size(kTabela);
  return kTabela;
}

bool Aceita(const Argumento& a, const char* texto) {
  // An empty or absent text passes here only with kAceitaVazio; otherwise it goes on to the
  // reader.
  if ((a.marcas & kAceitaVazio) != 0 && Vazio(texto)) return true;
  const bool semCaixa = (a.marcas & kSemCaixa) != 0;
  // The extra words (such as "DEFAULT") are tried before the reader, so they pass even where the
  // reader would refuse them; kSemCaixa governs both them and Lista.
  if (a.ou != nullptr && LeLista(texto, a.ou, semCaixa)) return true;
  switch (a.leitor) {
    case Leitor::Valor:
      return LeValor(texto, a.inteiros, a.decimais, a.marcas).has_value();
    case Leitor::Quantidade:
      // Quantidade drops kAceitaZero, so a zero quantity is refused even when the row carries that
      // mark.
      return LeValor(texto, a.inteiros, a.decimais, a.marcas & ~kAceitaZero).has_value();
    case Leitor::Numero:
      return LeNumero(texto, a.inteiros, a.minimo, a.maximo).has_value();
    case Leitor::Data:
      return LeData(texto, a.inteiros, static_cast<int>(a.minimo), static_cast<int>(a.maximo))
          .has_value();
    case Leitor::Letra:
      return LeLetra(texto, a.letras);
    case Leitor::Aliquota:
      return LeAliquota(texto, a.letras, static_cast<int>(a.minimo), static_cast<int>(a.maximo),
                        a.decimais > 0);
    case Leitor::Lista:
      return LeLista(texto, a.letras, semCaixa);
    case Leitor::Digitos:
      return LeDigitos(texto, a.inteiros);
  }
  // Reached only for a value outside the enumerators; it refuses.
  return false;
}

std::optional<std::string> LidoTextos(const ArgumentosExport& a, size_t indice,
                                      const char* const* textos, size_t n) {
  // The first row for this index that holds decides; rows of the same argument under other
  // selectors are skipped.
  for (size_t i = 0; i < a.n; ++i) {
    const Argumento& arg = a.argumentos[i];
    if (arg.indice != indice || !Vale(arg, textos, n)) continue;
    // An index past the texts given reads as an absent text.
    const char* texto = indice < n ? textos[indice] : nullptr;
    if (!Aceita(arg, texto)) return std::nullopt;
    // Reached only when Aceita took the empty text, so the field is "".
    if (Vazio(texto)) return std::string();
    if (arg.ou != nullptr && LeLista(texto, arg.ou, (arg.marcas & kSemCaixa) != 0))
      return std::string(texto);
    switch (arg.leitor) {
      case Leitor::Valor:
        return LeValor(texto, arg.inteiros, arg.decimais, arg.marcas);
      case Leitor::Quantidade:
        return LeValor(texto, arg.inteiros, arg.decimais, arg.marcas & ~kAceitaZero);
      case Leitor::Numero:
        // Dereferencing is sound because Aceita just ran LeNumero on the same text with the same
        // limits; "007" with 3 digits gives "7".
        return std::to_string(*LeNumero(texto, arg.inteiros, arg.minimo, arg.maximo));
      case Leitor::Data:
        // For example, "29/02/24" gives "29022024".
        return LeData(texto, arg.inteiros, static_cast<int>(arg.minimo),
                      static_cast<int>(arg.maximo))->ddmmaaaa;
      // Letra, Aliquota, Lista and Digitos are returned exactly as written.
      default:
        return std::string(texto);
    }
  }
  return std::nullopt;
}

std::optional<int> ConfereTextos(const ArgumentosExport& a, const char* const* textos, size_t n) {
  for (size_t i = 0; i < a.n; ++i) {
    const Argumento& arg = a.argumentos[i];
    // Rows are checked in table order. The first row that holds and whose reader refuses its text
    // decides the result.
    if (!Vale(arg, textos, n) || Aceita(arg, arg.indice < n ? textos[arg.indice] : nullptr))
      continue;
    if (arg.leitor == Leitor::Aliquota) {
      LogTexto("Aliquota invalida ou nao cadastrada");
      // Beyond the log line, a tax-rate row refused with -3 sets bit 0x10 of ST2.
      if (arg.recusa == -3) Status().ST2 |= 0x10;
    }
    LogFormato("Saida da funcao %s com parametro invalido: %s  RETORNO = RET_PARAMETRO_INVALIDO",
               a.nome, arg.nome);
    // The row's refusal, -2 unless the row set another.
    return arg.recusa;
  }
  return std::nullopt;
}

}  // namespace kestro
