// The totals a consumer hands back for a Z-report or X-reading body: the lists, how many pairs
// each takes, and how an X list ends. Header-only, so the decoder's report writers and the
// engine's builder share one definition and can check a sequence before handing it over.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestro {

// One pair handed back by the consumer; each text at most 48 characters.
struct ParTotalizador {
  std::string Rotulo;
  std::string Valor;
};

enum class TipoRelatorio : uint8_t { Z, X };

// How an X list ends: a fixed section takes all its pairs; a list ends at an empty label, or
// (payment means) at a pair whose label and value are both empty.
enum class FimListaX : uint8_t { Fixa, RotuloVazio, RotuloEValorVazios };

struct SecaoTotalizadores {
  std::string_view Nome;
  uint8_t Pares;  // fixed count; for a list, Z takes exactly this many and X at most this many
  FimListaX Fim;
};

// The sections in the order the body writers take them.
enum SecaoRelatorio : uint8_t {
  kValoresFiscais, kVendaLiquida, kAliquotasICMS, kTotalICMS, kNaoTributadosICMS,
  kAliquotasISSQN, kTotalISSQN, kNaoTributadosISSQN, kNaoFiscais, kTotalNaoFiscais,
  kAjustesNaoFiscais, kRelatoriosGerenciais, kMeiosPagamento, kQuantidadeSecoes
};

inline constexpr std::array<SecaoTotalizadores, kQuantidadeSecoes> kSecoesRelatorio{{
    {"venda bruta, cancelamentos, descontos", 6, FimListaX::Fixa},
    {"venda liquida e acrescimos", 3, FimListaX::Fixa},
    {"aliquotas ICMS", 16, FimListaX::RotuloVazio},
    {"total ICMS", 1, FimListaX::Fixa},
    {"nao tributados ICMS", 6, FimListaX::Fixa},
    {"aliquotas ISSQN", 16, FimListaX::RotuloVazio},
    {"total ISSQN", 1, FimListaX::Fixa},
    {"nao tributados ISSQN", 6, FimListaX::Fixa},
    {"totalizadores nao fiscais", 20, FimListaX::RotuloVazio},
    {"total nao fiscais", 1, FimListaX::Fixa},
    {"acrescimo, desconto e cancelamento nao fiscais", 3, FimListaX::Fixa},
    {"relatorios gerenciais", 20, FimListaX::RotuloVazio},
    {"meios de pagamento", 21, FimListaX::RotuloEValorVazios},
}};

constexpr int ContaParesRelatorioZ() {
  int n = 0;
  for (const auto& s : kSecoesRelatorio) n += s.Pares;
  return n;
}

// Every Z body takes exactly this many pairs, every slot of every list.
inline constexpr int kParesRelatorioZ = ContaParesRelatorioZ();
static_assert(kParesRelatorioZ == 120);

// After each withdrawal or supply voucher (items 41 and 57) the consumer hands back one pair,
// whose value is the counter shown after "CON:".
inline constexpr int kParesSangriaSuprimento = 1;

// Takes one section's pairs. `toma(par)` fetches the next pair (false: none came, stop);
// `linha(posicao, par)` is called for each pair of the list (not for an X list's end pair or
// the one taken and dropped after it). False when a take failed.
template <class Toma, class Linha>
bool TomaSecao(const SecaoTotalizadores& secao, TipoRelatorio tipo, Toma&& toma, Linha&& linha) {
  ParTotalizador par;
  if (tipo == TipoRelatorio::Z || secao.Fim == FimListaX::Fixa) {
    for (int pos = 1; pos <= secao.Pares; ++pos) {
      if (!toma(par)) return false;
      linha(pos, par);
    }
    return true;
  }
  bool ultimoComRotulo = false;
  for (int pos = 1; pos <= secao.Pares; ++pos) {
    if (!toma(par)) return false;
    ultimoComRotulo = !par.Rotulo.empty();
    const bool fim = secao.Fim == FimListaX::RotuloVazio
                         ? par.Rotulo.empty()
                         : par.Rotulo.empty() && par.Valor.empty();
    if (fim) break;
    linha(pos, par);
  }
  // A list that did not end on an empty label has its end pair still to come.
  if (ultimoComRotulo && !toma(par)) return false;
  return true;
}

// How many pairs a body writer takes when fed `pares` in order; -1 when the sequence runs out
// before the writer is done.
inline int ParesTomadosRelatorio(TipoRelatorio tipo, std::span<const ParTotalizador> pares) {
  size_t proximo = 0;
  auto toma = [&](ParTotalizador& par) {
    if (proximo >= pares.size()) return false;
    par = pares[proximo++];
    return true;
  };
  for (const auto& secao : kSecoesRelatorio)
    if (!TomaSecao(secao, tipo, toma, [](int, const ParTotalizador&) {})) return -1;
  return static_cast<int>(proximo);
}

// Empty when the writer takes `pares` exactly, pair for pair; otherwise what is wrong, so a
// builder fails loudly instead of leaving one side waiting.
inline std::string ConfereSequenciaRelatorio(TipoRelatorio tipo,
                                             std::span<const ParTotalizador> pares) {
  const char* nome = tipo == TipoRelatorio::Z ? "Z" : "X";
  const int tomados = ParesTomadosRelatorio(tipo, pares);
  if (tomados < 0)
    return std::string("totais do relatorio ") + nome + ": " + std::to_string(pares.size()) +
           " pares entregues, faltam pares";
  if (static_cast<size_t>(tomados) != pares.size())
    return std::string("totais do relatorio ") + nome + ": " + std::to_string(pares.size()) +
           " pares entregues, " + std::to_string(tomados) + " tomados";
  return {};
}

}  // namespace kestro
