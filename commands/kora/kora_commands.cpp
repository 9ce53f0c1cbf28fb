// The KORA exports: status, drawer, document sensor, printing a text (plain, with tags or
// with print attributes) and authentication on an inserted document. Of the common export
// road they keep only the terminal-server hook; each returns its own result.
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "commands/argumentos.h"
#include "commands/kora/kora.h"
#include "commands/kora/kora_port.h"
#include "commands/kora/kora_tags.h"
#include "link/config.h"
#include "link/terminal_server.h"

using namespace kestro;
using namespace kestro::kora;
using namespace std::literals;

namespace {

constexpr std::size_t kTextoMaximo = 2100;       // the print buffer
constexpr std::size_t kFormatadoMaximo = 1000;   // the attribute buffer, with its NUL

std::optional<int> TerminalServer(const char* codigo, int contagem,
                                  std::initializer_list<std::string_view> argumentos = {}) {
  if (!TerminalServerAtivo()) return std::nullopt;
  return ChamaTerminalServer(0, nullptr, nullptr, nullptr, contagem, codigo, argumentos);
}

constexpr std::string_view kSublinhadoDesliga = "\x1B-\x00"sv;
constexpr char kDc4 = 0x14;

}  // namespace

KESTRO_EXPORT int Kestro_KORA_VerificaStatus() {
  if (auto r = TerminalServer("4002", 1)) return *r;
  if (!GaranteAberta()) return 0;
  if (ModoAtual() == Modo::Dispositivo) return 1;  // the line-printer device tells nothing
  const std::optional<uint8_t> status = LeStatus();
  return status ? MapeiaStatus(*status) : 0;
}

KESTRO_EXPORT int Kestro_KORA_AcionaGaveta() {
  if (auto r = TerminalServer("4005", 1)) return *r;
  if (Kestro_KORA_VerificaStatus() != 1) return Kestro_KORA_VerificaStatus();
  return Envia("\x1Bp") ? 1 : 0;
}

// The drawer sensor's state goes to the printer's status, which the callers do not get.
KESTRO_EXPORT int Kestro_KORA_StatusGaveta() {
  if (!Envia("\x1BN")) return 0;
  Kestro_KORA_VerificaStatus();
  return Envia("\x1BM") ? 1 : 0;
}

KESTRO_EXPORT int Kestro_KORA_VerificaDocumento() {
  if (auto r = TerminalServer("4003", 1)) return *r;
  if (!Envia("\x1BL")) return 0;
  const int status = Kestro_KORA_VerificaStatus();
  if (!Envia("\x1BM")) return 0;
  // With the document sensor on, "paper end" means a document is in.
  return status == 1 ? 0 : status == -51 ? 1 : -27;
}

KESTRO_EXPORT int Kestro_KORA_LimpaBuffer() {
  if (Kestro_KORA_VerificaStatus() == 1) {
    const int r = Kestro_KORA_ImprimirTexto("\x1B@", 0);
    if (r != 1) return r;
  }
  return Kestro_KORA_VerificaStatus();
}

KESTRO_EXPORT int Kestro_KORA_ImprimirTexto(const char* text, int count) {
  if (auto r = TerminalServer("4001", 3, {text != nullptr ? text : "", std::to_string(count)}))
    return *r;
  if (text == nullptr) return -2;
  const std::size_t tamanho = count <= 0 || count == 9999
                                  ? strnlen(text, kTextoMaximo + 1)
                                  : static_cast<std::size_t>(count);
  if (tamanho > kTextoMaximo) return -2;  // would not fit the print buffer: nothing sent
  std::string texto(text, tamanho);

  if (!AutenticacaoPendente() && Kestro_KORA_VerificaStatus() != 1)
    return Kestro_KORA_VerificaStatus();

  const int resultado = [&texto] {
    // Bold, italic, expanded and condensed, underline off.
    for (const std::string_view reset : {"\x1B" "F"sv, "\x1B" "5"sv, "\x14"sv, kSublinhadoDesliga})
      if (!Envia(reset)) return 0;
    bool formatado = false;
    if (texto.find('<') != std::string::npos) {
      ConverteDesdeTerceiro(texto);
      const Formatacao f = FormataTags(texto);
      if (f.codigo != 1) return f.codigo;  // the text is not sent
      AplicaEspera(f);
      texto = f.saida;
      formatado = true;
    }
    if (Ligado(ConfigKora().Espera)) texto += '\x03';
    if (!Envia(texto, !formatado)) return 0;
    if (AutenticacaoPendente() ? !Envia("\r") : Ligado(ConfigKora().Enter) && !Envia("\n"))
      return 0;
    AutenticacaoPendente() = false;
    return 1;
  }();
  FechaAposImpressao();
  return resultado;
}

KESTRO_EXPORT int Kestro_KORA_ImprimirTextoFormatado(const char* text, int bold, int italic,
                                                     int underline, int expanded,
                                                     int condensed, int normal) {
  if (auto r = TerminalServer("4006", 8,
                              {text != nullptr ? text : "", std::to_string(bold),
                               std::to_string(italic), std::to_string(underline),
                               std::to_string(expanded), std::to_string(condensed),
                               std::to_string(normal)}))
    return *r;
  if (text == nullptr) return -2;
  // Opening and closing codes of each attribute, in the order they are written.
  const struct {
    bool ligado;
    std::string_view abre, fecha;
  } atributos[] = {{bold == 1, "\x1B" "E", "\x1B" "F"},
                   {italic == 1, "\x1B" "4", "\x1B" "5"},
                   {underline == 1, "\x1B-\x01", ""},  // 0x00 cannot stand in the text: sent before
                   {expanded == 1, "\x0E", "\x14"},
                   {condensed == 1, "\x0F", "\x14"},
                   {normal == 1, "\x14", "\x14"}};
  std::string buffer;
  bool sublinhadoAntes = underline == 1;
  if (normal == 1 && bold != 1 && italic != 1 && underline != 1) {
    buffer = std::string(1, kDc4) + text + "\x1B" "F" "\x1B" "5" + kDc4;
    sublinhadoAntes = true;
  } else {
    for (const auto& a : atributos)
      if (a.ligado) buffer += a.abre;
    buffer += text;
    for (const auto& a : atributos)
      if (a.ligado) buffer += a.fecha;
  }
  if (buffer.size() >= kFormatadoMaximo) return -2;  // nothing sent
  if (sublinhadoAntes && !Envia(kSublinhadoDesliga)) return 0;
  return Kestro_KORA_ImprimirTexto(buffer.c_str(), 0);
}

KESTRO_EXPORT int Kestro_KORA_Autenticar(const char* mode, const char* text, const char* seconds) {
  if (auto r = TerminalServer("4004", 4, {mode != nullptr ? mode : "", text != nullptr ? text : "",
                                          seconds != nullptr ? seconds : ""}))
    return *r;
  // The mode and the seconds as the table reads them, before the port is touched.
  if (auto r = ConfereArgumentos(__func__, mode, text, seconds)) return *r;
  if (!GaranteAberta()) return 0;
  AutenticacaoPendente() = true;
  const std::string_view codigo = mode[0] == '1' ? "\x1BY" : "\x1BX";
  const char* texto = text != nullptr ? text : "";
  const int segundos = std::stoi(Lido(__func__, 2, mode, text, seconds).value_or("0"));
  const auto imprime = [&] { return Envia(codigo) ? Kestro_KORA_ImprimirTexto(texto, 0) : 0; };

  switch (ModoAtual()) {
    case Modo::Dispositivo:
      return imprime();  // no sensor to ask: print at once
    case Modo::Serial: {
      int documento = Kestro_KORA_VerificaDocumento();
      if (documento != 1) {
        DefinePrazo(Temporizacao().segundoDocumento * segundos);
        while (!PrazoPassou()) {
          documento = Kestro_KORA_VerificaDocumento();
          if (documento == -27) return -27;
          if (documento == 1) break;
        }
      }
      if (segundos == 0 || documento != 1) return 0;
      return imprime();
    }
    case Modo::Registros:
      break;
  }
  if (Kestro_KORA_VerificaStatus() != 1) return Kestro_KORA_VerificaStatus();
  for (int i = 0; i < segundos; ++i) {
    if (Kestro_KORA_VerificaDocumento() != 0) return imprime();
    std::this_thread::sleep_for(Temporizacao().segundoDocumento);
  }
  return 0;
}
