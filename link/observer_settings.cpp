// The watcher's settings: one table of value names, defaults and text limits; every export
// of the family is a row of it.
#include "link/observer_settings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "link/char_maps.h"
#include "link/config.h"
#include "link/registry_exports.h"
#include "link/transport.h"
#include "platform/store.h"

namespace {

using namespace kestro;

// All values of the family live under this one key; the readers pass it as the sub-key to the
// generic reader.
constexpr const char* kChave = "OBSERVER";
// Results of the creators, as the registry gives them.
constexpr int kFeito = 0, kFaltaChave = 2, kRecusado = 5;

// One row per setting: the stored value name, the text the creators write (also what an empty or
// "DEFAULT" setter argument stores), and the setter's length limit.
struct ValorObserver {
  const char* nome;
  const char* padrao;
  size_t limite;      // longest text a setter stores
  bool limpaLeitura;  // the reader clears the caller's buffer first
};

// Each enumerator indexes kValores directly, so its order must match the table's rows; a setting
// added to one and not the other shifts every later export onto another value's name.
enum Indice {
  kEntrada, kSaida, kExecucao, kHibernar, kTimeout, kFrequencia, kProtocolo, kLog, kLogPath,
  kProduto, kSeparador, kTerminalServer, kHost
};

// Only the first row leaves the caller's buffer untouched before reading; the two paths take 199
// characters, the rest 31.
constexpr ValorObserver kValores[] = {
    {"Path_Entrada", ".\\Kestro.CMD", 199, false},
    {"Path_Saida", ".\\Kestro.RET", 199, true},
    {"Local_Execucao", "1", 31, true},
    {"Hibernar", "0", 31, true},
    {"Hibernar_Timeout", "10000000", 31, true},
    {"Hibernar_Frequencia", "1000", 31, true},
    {"Protocolo", "1", 31, true},
    {"Log", "0", 31, true},
    {"Log_Path", ".\\Ravazoze.log", 31, true},
    {"Produto", "QM190", 31, true},
    {"Separador", ";", 31, true},
    {"TerminalServer", "0", 31, true},
    {"Host", "00.000.00.000", 31, true},
};

// The setter's text: upper case; "DEFAULT" or empty gives the default; nothing when the
// text is longer than the value takes (a cut path or host would be a wrong one).
std::optional<std::string> TextoSetter(const char* valor, const char* padrao, size_t limite) {
  // Upper-casing comes first, so "default" also picks the default; a null argument counts as
  // empty.
  const std::string texto = MaiusculasCp1252(valor != nullptr ? valor : "");
  if (texto.empty() || texto == "DEFAULT") return std::string(padrao);
  // The limit applies only to a given text, never to the default: with limit 31, a 32-character
  // host gives nullopt and the setter returns -4 without writing.
  if (texto.size() > limite) return std::nullopt;
  return texto;
}

int DefineValor(Indice i, const char* valor) {
  const ValorObserver& v = kValores[i];
  const auto texto = TextoSetter(valor, v.padrao, v.limite);
  // A refused text and a failed write both give -4; the write goes through the public setter,
  // which also reloads the configuration.
  if (!texto || Kestro_Observer_Registry_Altera(v.nome, texto->c_str()) != 1) return -4;
  // The copy into the loaded configuration comes after that reload, so the reload does not
  // overwrite it; it is cut to the field size minus one, leaving room for the terminator.
  if (i == kTerminalServer) {
    // The driver's exports follow it until the configuration is next reloaded.
    const size_t largura = sizeof(Config().TerminalServer) - 1;
    CopiaCampo(Config().TerminalServer, largura, texto->substr(0, largura));
  }
  return 1;
}

int CriaValor(Indice i) { return Kestro_Observer_Cria_Registry_Chave(kValores[i].nome, kValores[i].padrao); }
int VerificaValor(Indice i) { return Kestro_Observer_Verifica_Registry_Key(kValores[i].nome); }

int LeValor(Indice i, char* out) {
  // With Retorno on, the generic reader sends the text to the return file instead of out, so
  // clearing first leaves out empty rather than stale; a null out is skipped.
  if (kValores[i].limpaLeitura && out != nullptr) out[0] = '\0';
  return Kestro_Registry_RetornaValor_Observer(kChave, kValores[i].nome, out);
}

bool NomeValido(const char* texto, bool chave) {
  // Null and empty names are refused before the platform check; chave is true for sub-key paths
  // and false for value names.
  return texto != nullptr && texto[0] != '\0' && platform::ValidStoreName(texto, chave);
}

}  // namespace

KESTRO_EXPORT int Kestro_Observer_Registry_Altera(const char* nome, const char* valor) {
  if (!NomeValido(nome, false)) return -4;
  if (!platform::Registry::Write(kChave, nome, valor != nullptr ? valor : "")) {
    DefineRetornoRegistro(kRecusado);
    return -4;
  }
  Kestro_Config_Carrega();
  return 1;
}

KESTRO_EXPORT int Kestro_Observer_Verifica_Registry_Key(const char* nome) {
  if (!NomeValido(nome, false) || !platform::Registry::KeyExists(kChave)) return -4;
  const std::optional<std::string> valor = platform::Registry::Read(kChave, nome);
  // A missing value and one longer than 999 bytes both give -4; exactly 999 bytes still gives 1.
  return valor && valor->size() <= 999 ? 1 : -4;
}

KESTRO_EXPORT int Kestro_Observer_Verifica_Registry_Folder() {
  return platform::Registry::KeyExists(kChave) ? 1 : -4;
}

KESTRO_EXPORT int Kestro_Observer_Cria_Registry_Chave(const char* nome, const char* valor) {
  // The key is never created here: a missing key gives kFaltaChave (2) before the name is even
  // checked, and these creators answer 0, 2 or 5 rather than 1 or -4.
  if (!platform::Registry::KeyExists(kChave)) return kFaltaChave;
  if (!NomeValido(nome, false)) return kRecusado;
  return platform::Registry::Write(kChave, nome, valor != nullptr ? valor : "") ? kFeito : kRecusado;
}

KESTRO_EXPORT int Kestro_Observer_Cria_Registry_Folder() {
  return platform::Registry::CreateKey(kChave) ? kFeito : kRecusado;
}

KESTRO_EXPORT int Kestro_Registry_RetornaValor_Observer(const char* subchave, const char* nome, char* out) {
  if (!NomeValido(subchave, true) || !NomeValido(nome, false)) return -2;
  const std::string texto = LeValorTexto(subchave, nome);
  // With Retorno on, out is never filled; the text and its terminator go to the return file only
  // if it is open, and a failed write there gives -8.
  if (Ligado(Config().Retorno)) {
    if (ArquivoRetornoAberto() && Kestro_Comunic_EscreverRetorno(texto.c_str(), texto.size() + 1) != 1) return -8;
  } else if (out != nullptr) {
    // out must hold the text plus its terminator, since no size is passed.
    std::memcpy(out, texto.c_str(), texto.size() + 1);
  }
  return 1;
}

KESTRO_EXPORT int Kestro_Observer_Le_Registry(const char* subchave, const char* nome, int32_t* out) {
  // out is zeroed first, so a missing value or one that is not a whole number reads as 0 with
  // result 1.
  if (!NomeValido(subchave, true) || !NomeValido(nome, false) || out == nullptr) return -2;
  *out = 0;
  // The store keeps texts: a four-byte value is its decimal digits.
  const std::string texto = LeValorTexto(subchave, nome);
  char* fim = nullptr;
  const long long n = std::strtoll(texto.c_str(), &fim, 10);
  // The whole text must parse and fit in 32 bits: "4096" gives 4096, while "12a", "" or
  // "3000000000" leave 0.
  if (!texto.empty() && fim != nullptr && *fim == '\0' && n >= INT32_MIN && n <= INT32_MAX)
    *out = static_cast<int32_t>(n);
  return 1;
}

KESTRO_EXPORT int Kestro_Observer_Registry_Porta(const char* valor) {
  // Here the default is the word "DEFAULT" itself, so an empty or "default" argument stores
  // "DEFAULT" under the driver's Porta.
  const auto texto = TextoSetter(valor, "DEFAULT", 31);
  if (!texto || Kestro_Registry_AlteraRegistry("Porta", texto->c_str()) != 1) return -4;
  return 1;
}

KESTRO_EXPORT int Kestro_Observer_Le_Registry_Porta(char* out) {
  return Kestro_Registry_RetornaValor_Observer("ECF", "Porta", out);
}

// Each use defines four exports for one row; Setter and Nome differ only where the export names
// differ, as in Hibernar_TimeOut and Hibernar_Timeout.
#define KESTRO_OBSERVER_VALOR(Setter, Nome, indice)                                                \
  KESTRO_EXPORT int Kestro_Observer_Registry_##Setter(const char* valor) { return DefineValor(indice, valor); } \
  KESTRO_EXPORT int Kestro_Observer_Cria_Registry_##Nome() { return CriaValor(indice); }          \
  KESTRO_EXPORT int Kestro_Observer_Verifica_Registry_##Nome() { return VerificaValor(indice); }  \
  KESTRO_EXPORT int Kestro_Observer_Le_Registry_##Nome(char* out) { return LeValor(indice, out); }
KESTRO_OBSERVER_VALOR(Entrada, Entrada, kEntrada)
KESTRO_OBSERVER_VALOR(Saida, Saida, kSaida)
KESTRO_OBSERVER_VALOR(Execucao, Execucao, kExecucao)
KESTRO_OBSERVER_VALOR(Hibernar, Hibernar, kHibernar)
KESTRO_OBSERVER_VALOR(Hibernar_TimeOut, Hibernar_Timeout, kTimeout)
KESTRO_OBSERVER_VALOR(Hibernar_Frequencia, Hibernar_Frequencia, kFrequencia)
KESTRO_OBSERVER_VALOR(Protocolo, Protocolo, kProtocolo)
KESTRO_OBSERVER_VALOR(Log, Log, kLog)
KESTRO_OBSERVER_VALOR(Log_Path, Log_Path, kLogPath)
KESTRO_OBSERVER_VALOR(Produto, Produto, kProduto)
KESTRO_OBSERVER_VALOR(Separador, Separador, kSeparador)
KESTRO_OBSERVER_VALOR(TerminalServer, TerminalServer, kTerminalServer)
KESTRO_OBSERVER_VALOR(Host, Host, kHost)
#undef KESTRO_OBSERVER_VALOR
