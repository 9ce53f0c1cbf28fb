// How the older printers lay out their answer to the tax-rate query (ESC 0xE7): a marker,
// then one entry per programmed rate, each a type character (lower case, or "S" on the
// QM270, for the service tax) just before the rate's four digits. One table, read by the
// driver's rate readers; the test kit's fake printers lay the answer out on their own.
#pragma once
#include <cstddef>
#include <string_view>

namespace kestro {

struct RespostaAliquotas {
  int esperado;                 // the answer's length, its CR included
  std::string_view marcador;    // where the positions below count from
  size_t primeiraAliquota;      // the first rate's four digits, from the marker's start
  size_t largura;               // of an entry; the type character ends its leading part
  int maximo;                   // entries the answer holds
  bool issMinusculo;            // service-tax type: lower case; otherwise "S"

  // The first entry's start: the characters before the type character of each entry.
  constexpr size_t InicioEntradas() const { return primeiraAliquota + 4 - largura; }
};

// ":%" + 16 × (type + 4 digits) + CR.
inline constexpr RespostaAliquotas kRespostaAliquotasQM190{83, ":%", 3, 5, 16, true};
// ":l" + 4 characters + 9 × (a character, type, 4 digits) + CR.
inline constexpr RespostaAliquotas kRespostaAliquotasQM270{61, ":l", 8, 6, 9, false};
// ':', the query byte and its status (4 characters), then 16 × (type + 4 digits) + CR.
inline constexpr RespostaAliquotas kRespostaAliquotasQM4400{87, ":\xE7", 7, 5, 16, true};

// A full table fills the answer up to its CR.
constexpr bool Cheia(const RespostaAliquotas& r) {
  return r.InicioEntradas() + r.largura * static_cast<size_t>(r.maximo) + 1 ==
         static_cast<size_t>(r.esperado);
}
static_assert(Cheia(kRespostaAliquotasQM190) && Cheia(kRespostaAliquotasQM270) &&
              Cheia(kRespostaAliquotasQM4400));

// Calls `f(digitos, tipo, iss)` for each programmed rate of an answer whose marker stands at
// `marcador`, in order: the rate's four digits, the type character just before them, and
// whether it is a service-tax rate. The list ends at the first entry without four digits,
// or at the answer's end.
template <class F>
void ParaCadaAliquota(std::string_view resposta, size_t marcador, const RespostaAliquotas& ra,
                      F&& f) {
  for (int i = 0; i < ra.maximo; ++i) {
    const size_t d = marcador + ra.primeiraAliquota + static_cast<size_t>(i) * ra.largura;
    if (d + 4 > resposta.size()) return;
    const std::string_view digitos = resposta.substr(d, 4);
    if (digitos.find_first_not_of("0123456789") != std::string_view::npos) return;
    const char tipo = resposta[d - 1];
    f(digitos, tipo, ra.issMinusculo ? (tipo >= 'a' && tipo <= 'z') : tipo == 'S');
  }
}

}  // namespace kestro
