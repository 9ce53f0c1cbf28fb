// Command exports built from tables: one row per export holds what its road needs (hook
// code, QM4400 rule, required arguments, entry and exit names) and, for the common kinds of
// export, the command bytes per model, the wait or expected answer length, the answer
// pattern, the fields and the state values. The row files (*.inc) of a family are X-macro
// lists: linhas_define.h expands them into the extern "C" exports, linhas_declara.h into
// their declarations, and tests expand them into tables they read.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/argumentos.h"
#include "commands/export_frame.h"
#include "link/transport.h"
#include "link/transport_log.h"

namespace kestro {

// Models as the command families tell them apart; Todos matches any model.
enum class Modelo : uint8_t { Todos, QM190, QM270, QM4400, QM830 };
bool ModeloAtualE(Modelo modelo);

// What an export does when Produto is "QM4400".
enum class RegraQM4400 : uint8_t {
  Igual,         // the same road as the other models
  Encaminha,     // hands the call to the QM4400 family (EncaminhaQM4400)
  Indisponivel,  // -11, extended error "26", ST2 bit 0x01, before any port step
  Propria,       // the export's own branch
};

struct LinhaExport {
  const char* nome = nullptr;
  HookTerminal hook{};
  RegraQM4400 qm4400 = RegraQM4400::Igual;
  uint16_t obrigatorios = 0;       // bit i: argument i is a required text
  bool obrigatoriosAntes = false;  // tested before the hook and the QM4400 rule
  bool soVendaAutomatica = false;  // the texts are required only when VendaAutomatica is "1"
  const char* parametros = nullptr;  // the "Parametros" line: %s, %d, %u take the inputs in
                                     // order, %N$s the N-th input
  const char* entrada = nullptr;   // entry lines other than "Entrada da Funcao " + nome; "" none
  bool entradaSoNome = false;      // the entry line is the bare name
  const char* saida = nullptr;     // an exit name other than nome
  constexpr const char* NomeSaida() const { return saida != nullptr ? saida : nome; }
};

// The row of any kind with its export's name.
template <class L>
constexpr L ComNome(const char* nome, L linha) {
  if constexpr (std::is_same_v<L, LinhaExport>) {
    linha.nome = nome;
  } else {
    linha.e.nome = nome;
  }
  return linha;
}
template <class L>
constexpr const LinhaExport& Frame(const L& linha) {
  if constexpr (std::is_same_v<L, LinhaExport>) {
    return linha;
  } else {
    return linha.e;
  }
}

bool TerminalServerLigado();
// Port discovery when no port is known (Kestro_Util_IniciaECF); nothing when one is.
void ProcuraImpressora();
bool VendaAutomaticaLigada();
// The terminal-server hook with the export's input texts and its text outputs.
int ChamaHook(const HookTerminal& hook, const std::vector<std::string>& textos, char** saidas);

// Each line of a text (split at '\n') as a log line of its own, when logging.
void LogLinhas(std::string_view texto);

// -11 with the extended error "26" and ST2 bit 0x01; nothing is logged on leaving.
int Indisponivel();

// The QM4400 family's export that an FI export hands its call to; nullptr while that
// family has none for it.
using FuncaoGenerica = void (*)();
FuncaoGenerica DestinoQM4400(std::string_view nomeFI);

namespace detalhe {

template <class T>
void Entrada(std::vector<std::string>& textos, T argumento) {
  if constexpr (std::is_same_v<T, const char*>) {
    textos.emplace_back(argumento != nullptr ? argumento : "");
  } else if constexpr (std::is_integral_v<T>) {
    textos.push_back(std::to_string(argumento));
  }
}

template <class T>
void Saida(char** saidas, int& n, T argumento) {
  if constexpr (std::is_same_v<T, char*>) {
    if (n < 3) saidas[n++] = argumento;
  }
}

template <class T>
bool Ausente(uint16_t obrigatorios, int indice, T argumento) {
  if constexpr (std::is_same_v<T, const char*>) {
    return (obrigatorios >> indice & 1) != 0 && Kestro_Util_ParametroAusente(argumento);
  } else {
    return false;
  }
}

// A text holding ESC or 0xFF. Inside a command's field the printer would take the one for
// the start of another command and the other for the end of this one (most commands end
// on 0xFF), and read the rest of the text as a command of its own.
template <class T>
bool FimDeComando(T argumento) {
  if constexpr (std::is_same_v<T, const char*>) {
    return argumento != nullptr && std::strpbrk(argumento, "\x1B\xFF") != nullptr;
  } else {
    return false;
  }
}
void LogFimDeComando(const char* nome);

// An output the caller gave, or any other argument.
template <class T>
bool SaidaPresente(T argumento);

template <class... A, size_t... I>
bool AlgumAusente([[maybe_unused]] uint16_t obrigatorios, std::index_sequence<I...>,
                  A... argumentos) {
  return (Ausente(obrigatorios, static_cast<int>(I), argumentos) || ...);
}

// The "Parametros" line: each %s, %d or %u takes the next input text, %N$s the N-th.
std::string FormataParametros(const char* formato, const std::vector<std::string>& textos);
void LogEntrada(const LinhaExport& linha, const std::vector<std::string>& textos);

}  // namespace detalhe

// Steps 1 to 4 of the road: the entry lines, the terminal-server hook, the QM4400 rule, the
// required texts and the numeric and enumerated arguments (commands/argumentos.inc). A
// value ends the export with it; nothing lets it go on. `F` is the export itself, so that a
// call handed to the QM4400 family keeps its signature.
template <auto F, class... A>
std::optional<int> Entrada(const LinhaExport& linha, A... argumentos) {
  static_assert(std::is_same_v<decltype(F), int (*)(A...)>,
                "the arguments must be the export's own");
  std::vector<std::string> textos;
  const bool hook = linha.hook.codigo != nullptr && TerminalServerLigado();
  if (hook || LogLigado()) (detalhe::Entrada(textos, argumentos), ...);
  detalhe::LogEntrada(linha, textos);
  const auto ausente = [&] {
    if (linha.soVendaAutomatica && !VendaAutomaticaLigada()) return false;
    return detalhe::AlgumAusente(linha.obrigatorios, std::index_sequence_for<A...>{},
                                 argumentos...);
  };
  if (linha.obrigatoriosAntes && ausente()) return -2;
  if (hook) {
    char* saidas[3] = {};
    [[maybe_unused]] int n = 0;
    (detalhe::Saida(saidas, n, argumentos), ...);
    return ChamaHook(linha.hook, textos, saidas);
  }
  // The model is known once the port was found: the first call of a process finds it.
  if (linha.qm4400 != RegraQM4400::Igual) ProcuraImpressora();
  if (ModeloQM4400()) {
    if (linha.qm4400 == RegraQM4400::Indisponivel) return Indisponivel();
    if (linha.qm4400 == RegraQM4400::Encaminha) {
      const FuncaoGenerica destino = DestinoQM4400(linha.nome);
      if (destino == nullptr) return Indisponivel();
      return reinterpret_cast<decltype(F)>(destino)(argumentos...);
    }
  }
  if (!linha.obrigatoriosAntes && ausente()) return -2;
  if ((detalhe::FimDeComando(argumentos) || ...)) {
    detalhe::LogFimDeComando(linha.nome);
    return -2;
  }
  // Numeric and enumerated arguments, before the port or a state value is touched.
  return ConfereNaEntrada(linha.nome, argumentos...);
}

// The frame of a row whose entry lines Entrada logs; the row's exit name.
inline QuadroExport Quadro(const LinhaExport& l) {
  return QuadroExport(l.NomeSaida(), QuadroExport::SemEntrada{});
}

bool TemSaida(const void* saida);
std::optional<int> PreparaConsultaCompleta(const QuadroExport& q);

template <class T>
bool detalhe::SaidaPresente(T argumento) {
  if constexpr (std::is_pointer_v<T> && !std::is_const_v<std::remove_pointer_t<T>>) {
    return TemSaida(argumento);
  } else {
    return true;
  }
}

// A query's road up to its value: the entry steps, its outputs (-2 when the caller gave
// none and Retorno is not "1"), the port steps and RETORNO.TXT.
template <auto F, class... A>
std::optional<int> EntradaConsulta(const LinhaExport& l, A... argumentos) {
  if (auto r = Entrada<F>(l, argumentos...)) return r;
  if (!(detalhe::SaidaPresente(argumentos) && ...)) return -2;
  return PreparaConsultaCompleta(Quadro(l));
}

// ---- state values and the coupon's process flags -------------------------------------

// A state value under the ECF key (empty when missing).
std::string LeEstado(const char* nome);
void GravaEstado(const char* nome, std::string_view valor);

struct FlagsCupom {
  bool abertoAutomatico = false;   // an item sale opened the coupon itself
  bool descricaoAlterada = false;  // long description or unit set for the next item
  bool departamento = false;       // the department sale's one call of the item sale
};
FlagsCupom& Cupom();

// ---- answers ----------------------------------------------------------------------------

// The answer of the last command up to its first CR (or its end).
std::string_view RespostaAtual();
// The `n` characters after the first `padrao` in the answer when they are all digits.
std::optional<std::string> DigitosApos(std::string_view padrao, size_t n);
bool RespostaContem(std::string_view padrao);

// ---- outputs ----------------------------------------------------------------------------

// A 16-bit or 32-bit output: into RETORNO.TXT as its raw bytes when Retorno is "1", else
// into the caller's variable when there is one.
void EscreveInteiro16(int16_t* saida, int16_t valor);
void EscreveInteiro32(int32_t* saida, int32_t valor);
// True when the caller gave somewhere to write (Retorno "1" or a buffer).
bool TemSaida(const void* saida);

// The whole frame of a query up to its value: port steps (also repeated) and RETORNO.TXT.
std::optional<int> PreparaConsultaCompleta(const QuadroExport& q);

// Timings of the command families that are not the link's; tests shorten them.
struct TemporizacaoComandos {
  int pausaGavetaMs = 200;       // before the drawer's status request
  int pausaAcionaGavetaMs = 10;  // after the drawer command
};
TemporizacaoComandos& TemporizacaoFI();
void Pausa(int milissegundos);

}  // namespace kestro
