// The restaurant family's row kinds: its commands (a command byte and the fields taken from
// the export's texts), the exports that hand their call to another export, and its register
// queries (a command, the pattern the answer must hold, a range of characters); and the
// field rules shared by its commands: tables 0 to 999, four-digit codes, quantities, the
// marks 'A' and 'D', the menu product, the tax index of a menu item or a service charge.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "commands/tabela_export.h"

namespace kestro::fir {

// A field of a restaurant command, taken from one text argument of the export; the numbers
// and letters as the export's rows of the table of arguments read them.
enum class Campo : uint8_t {
  Nenhum,        // the end of the fields
  Operacao,      // 1: 'C', 'T' or 'V'
  Marca,         // 1: 'A' (surcharge) or 'D' (discount)
  Codigo,        // 4 digits, zero-filled
  CodigoMenu,    // the same, a menu product's
  Digitos,       // 4 digits, zero-filled: the field after the mark
  Quantidade,    // 5 digits: whole units above 0
  Mesa,          // 3 digits: a table 0 to 999
  Partes,        // 2 digits
  Preco,         // 8 digits with two decimals
  AliquotaMenu,  // 2: "T" and the index of a rate, "II", "FF", "NN" or the text itself
  Texto20,       // cut or blank-padded to 20
  Texto84,       // cut or blank-padded to 84; an absent text gives blanks
  Conferencia,   // a table check's text: up to 48 whole; 49 to 90: 48, CR LF, the rest
  Autenticacao,  // the text, its first 13 characters when it has 14 or more
};

struct CampoComando {
  Campo campo = Campo::Nenhum;
  uint8_t argumento = 0;  // the export's argument, from 0
};

struct LinhaFIR {
  LinhaExport e;
  uint8_t comando = 0;                   // the byte after ESC
  std::array<CampoComando, 7> campos{};  // in the order they are sent
  const char* fim = "";                  // bytes after the fields
  uint8_t tamanho = 0;                   // the command zero-filled to this length
  bool abreDia = false;        // the fiscal day is opened first when it is closed
  bool espera = false;         // wait for the end of printing
  bool captura = false;        // the long answer is streamed into RETORNO.TXT
  bool comandoLongo = false;   // the answer may take 10 000 more polls for its first byte
  bool limpaBitCupom = false;  // ST1 bit 0x02 cleared after a command that did not fail
  bool esvazia = false;        // a writable text argument is emptied once the fields are taken
  bool entradaDepois = false;  // the entry line is logged only once the fields are taken
};

// One field from its text and the value its row's reader took from it (none when no row
// reads it): 0, or -2 (invalid) or -3 (a four-digit rate not programmed).
int FormataCampo(Campo campo, const char* texto, const std::optional<std::string>& lido,
                 std::string& saida);

// The tax index of a rate text the table's row took, for a menu item and a service charge:
// "II", "FF" and "NN" have none (0); a rate of four digits is looked up among the programmed
// rates (no value, logged, when its place is not 1 to 9); a slot's number is itself; 'T'
// and a slot 0. `texto` becomes the text.
std::optional<int> IndiceAliquota(const char* aliquota, std::string& texto);

// ESC, the command byte, the fields from the export's texts and the row's end; 0, or the
// refusal of a field. Logs the entry line of a row that logs it late.
int ComponheFIR(const LinhaFIR& l, const char* const* textos, size_t n, std::string& comando);
// The port steps, the fiscal day, the command and the common exit.
int EnviaFIR(const LinhaFIR& l, const std::string& comando);

inline void EsvaziaTexto(const char*) {}
// Empties a text the caller lent writable, up to its first four bytes and never past its end.
inline void EsvaziaTexto(char* texto) {
  if (texto != nullptr) std::memset(texto, 0, std::min<size_t>(4, std::strlen(texto) + 1));
}

template <auto F, class... A>
int ExecutaFIR(const LinhaFIR& l, A... argumentos) {
  if (auto r = Entrada<F>(l.e, argumentos...)) return *r;
  const char* textos[] = {static_cast<const char*>(argumentos)..., nullptr};
  std::string comando;
  if (const int r = ComponheFIR(l, textos, sizeof...(A), comando); r != 0) return r;
  if (l.esvazia) (EsvaziaTexto(argumentos), ...);
  return EnviaFIR(l, comando);
}

// ---- exports that hand their call to another export ---------------------------------------

struct LinhaEncaminha {
  const char* alvo = nullptr;  // the export the call goes to
  LinhaExport e;
  bool limpa = false;           // the first four bytes of each text output are cleared first
  bool inteiros = false;        // the hook's text outputs are stored as the outputs' integers
  bool marcaRelatorio = false;  // the report-start mark is set before the call
};

inline void LimpaQuatro(char* saida) {
  if (saida != nullptr) std::memset(saida, 0, 4);
}
template <class T>
void LimpaQuatro(T) {}

inline void GuardaInteiro(int16_t* saida, const char* texto) {
  if (saida != nullptr) *saida = static_cast<int16_t>(std::atoi(texto));
}
inline void GuardaInteiro(int32_t* saida, const char* texto) {
  if (saida != nullptr) *saida = std::atoi(texto);
}
template <class T>
constexpr bool kSaidaInteira = std::is_same_v<T, int16_t*> || std::is_same_v<T, int32_t*>;

// The hook with text buffers of its own, whose integer values (0 when it leaves them
// empty) go to the integer outputs; the hook's result.
template <class... S>
int HookInteiros(const HookTerminal& hook, S... saidas) {
  char textos[3][32] = {};
  char* buffers[3] = {textos[0], textos[1], textos[2]};
  const int r = ChamaHook(hook, {}, buffers);
  size_t i = 0;
  (GuardaInteiro(saidas, textos[i++]), ...);
  return r;
}

// The entry steps of an export whose outputs are integers that the hook gives as texts.
template <auto F, class... S>
std::optional<int> EntradaInteiros(const LinhaExport& l, S... saidas) {
  if (l.hook.codigo != nullptr && TerminalServerLigado()) {
    detalhe::LogEntrada(l, {});
    return HookInteiros(l.hook, saidas...);
  }
  return Entrada<F>(l, saidas...);
}

template <auto F, auto Alvo, class... A>
int Encaminha(const LinhaEncaminha& l, A... argumentos) {
  static_assert(std::is_same_v<decltype(F), decltype(Alvo)>,
                "an export hands its call on with its own arguments");
  if (l.limpa) (LimpaQuatro(argumentos), ...);
  std::optional<int> fim;
  if constexpr (sizeof...(A) > 0 && (kSaidaInteira<A> && ...)) {
    fim = l.inteiros ? EntradaInteiros<F>(l.e, argumentos...) : Entrada<F>(l.e, argumentos...);
  } else {
    fim = Entrada<F>(l.e, argumentos...);
  }
  if (fim) return *fim;
  if (l.marcaRelatorio) InicioRelatorio() = true;
  return Alvo(argumentos...);
}

// ---- register queries ---------------------------------------------------------------------

struct LinhaRegistro {
  LinhaExport e;
  uint8_t comando = 0;
  const char* padrao = nullptr;  // the answer must hold it
  uint16_t de = 0, ate = 0;      // the characters taken, counting the answer's ':' as 0
};

int ConsultaRegistroCorpo(const LinhaRegistro& l, char* saida);

template <auto F>
int ConsultaRegistro(const LinhaRegistro& l, char* saida) {
  LimpaQuatro(saida);
  if (auto r = Entrada<F>(l.e, saida)) return *r;
  return ConsultaRegistroCorpo(l, saida);
}

// Characters of the current answer from `de`, none past its end (a short answer gives fewer).
inline std::string_view TrechoResposta(size_t de, size_t n = std::string_view::npos) {
  const std::string_view a = RespostaAtual();
  return de < a.size() ? a.substr(de, n) : std::string_view{};
}

// ---- the closing's process state ----------------------------------------------------------

// The amount that the last closing start was answered with (":E00"), kept for the coupon's
// end; no value when it was not answered so.
std::optional<std::string>& ValorFechamento();

}  // namespace kestro::fir
