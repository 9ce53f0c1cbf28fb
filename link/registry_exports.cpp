// The Kestro_Registry_ exports: one table of value setters with their default words and
// stored defaults, the ECF and KORA writers, the value reader and the settings printout.
#include "link/registry_exports.h"

#include <cstring>
#include <optional>
#include <string>

#include "commands/argumentos.h"
#include "commands/management_report.h"
#include "link/char_maps.h"
#include "link/config.h"
#include "link/port_discovery.h"
#include "link/serial_link.h"
#include "link/terminal_server.h"
#include "link/transport.h"
#include "platform/store.h"

namespace {

using namespace kestro;

enum class Alvo { ECF, KORA };
enum class Regra { Simples, Caminho, NomeLog, Porta };

struct Setter {
  const char* valor;        // value name under the key
  Alvo alvo;
  const char* palavra;      // argument that restores the default (an empty one always does)
  const char* padrao;       // text stored for it
  const char* codigo;       // terminal-server code
  Regra regra;
};

const Setter kPorta{"Porta", Alvo::ECF, "DEFAULT", "DEFAULT", "1", Regra::Porta};
const Setter kPath{"Path", Alvo::ECF, "DEFAULT", ".\\", "2", Regra::Caminho};
const Setter kStatus{"Status", Alvo::ECF, "DEFAULT", "0", "3", Regra::Simples};
const Setter kStatusFuncao{"StatusFuncao", Alvo::ECF, "DEFAULT", "0", "4", Regra::Simples};
const Setter kRetorno{"Retorno", Alvo::ECF, "DEFAULT", "0", "5", Regra::Simples};
const Setter kControlePorta{"ControlePorta", Alvo::ECF, "DEFAULT", "1", "6", Regra::Simples};
const Setter kModoGaveta{"ModoGaveta", Alvo::ECF, "DEFAULT", "0", "7", Regra::Simples};
const Setter kConfigRede{"ConfigRede", Alvo::ECF, "DEFAULT", "0", "8", Regra::Simples};
const Setter kLog{"Log", Alvo::ECF, "DEFAULT", "0", "9", Regra::Simples};
const Setter kNomeLog{"NomeLog", Alvo::ECF, "DEFAULT", ".\\KestroDec.log", "10", Regra::NomeLog};
const Setter kSeparador{"Separador", Alvo::ECF, "DEFAULT", "0", "11", Regra::Simples};
const Setter kSeparaMsgPromo{"SeparaMsgPromo", Alvo::ECF, "DEFAULT", "0", "12", Regra::Simples};
const Setter kVende1Linha{"Vende1Linha", Alvo::ECF, "DEFAULT", "1", "13", Regra::Simples};
const Setter kXAutomatica{"XAutomatica", Alvo::ECF, "DEFAULT", "0", "14", Regra::Simples};
const Setter kZAutomatica{"ZAutomatica", Alvo::ECF, "DEFAULT", "1", "15", Regra::Simples};
const Setter kEmulador{"Emulador", Alvo::ECF, "DEFAULT", "0", "16", Regra::Simples};
const Setter kErroExtendidoOk{"ErroExtendidoOk", Alvo::ECF, "000", "000", "22", Regra::Simples};
const Setter kAbrirDiaFiscal{"AbrirDiaFiscal", Alvo::ECF, "1", "1", "23", Regra::Simples};
const Setter kIgnorarPoucoPapel{"IgnorarPoucoPapel", Alvo::ECF, "1", "1", "24", Regra::Simples};
const Setter kVendaAutomatica{"VendaAutomatica", Alvo::ECF, "1", "1", "25", Regra::Simples};
const Setter kProduto{"Produto", Alvo::ECF, "DEFAULT", "DEFAULT", "34", Regra::Simples};
const Setter kCupomAdicional{"CupomAdicional", Alvo::ECF, "DEFAULT", "0", "35", Regra::Simples};
const Setter kKoraEnter{"Enter", Alvo::KORA, "DEFAULT", "1", "30", Regra::Simples};
const Setter kKoraPorta{"Porta", Alvo::KORA, "DEFAULT", "LPT1", "31", Regra::Simples};
const Setter kKoraEspera{"Espera", Alvo::KORA, "0", "0", "32", Regra::Simples};
const Setter kKoraModoEscrita{"ModoEscrita", Alvo::KORA, "0", "0", "33", Regra::Simples};

bool g_dentroTerminalServer = false;

int Hook(int kind, char* out, int count, const char* code, const char* a, const char* b = nullptr) {
  char vazio[3][1] = {"", "", ""};
  return Kestro_QM4406_LeituraSoftwareBasico(kind, out != nullptr ? out : vazio[0], vazio[1],
                                             vazio[2], count, code, a, b);
}

// The KORA field of a value name, with its width.
char* CampoKora(const char* nome, std::size_t& largura) {
  ConfiguracaoKORA& k = ConfigKora();
  struct Item {
    const char* nome;
    char* campo;
    std::size_t largura;
  } const itens[] = {{"Default", k.Default, 2}, {"Porta", k.Porta, 5}, {"Enter", k.Enter, 2},
                     {"Espera", k.Espera, 2},   {"ModoEscrita", k.ModoEscrita, 2}};
  for (const auto& i : itens) {
    if (std::strcmp(i.nome, nome) == 0) {
      largura = i.largura;
      return i.campo;
    }
  }
  return nullptr;
}

int Aplica(const Setter& s, const char* exportacao, const char* argumento) {
  if (TerminalServerAtivo()) return Hook(0, nullptr, 2, s.codigo, argumento != nullptr ? argumento : "");
  // A flag, a port, the model and the extended error take their values and default words
  // only (commands/argumentos.inc).
  if (auto r = ConfereArgumentos(exportacao, argumento)) return *r;

  const std::string arg = MaiusculasCp1252(argumento != nullptr ? argumento : "");
  std::string texto;
  // "DEFAULT" is every setter's default word, also where another is ("1", "000"): stored as
  // it stands it would be read as another value (VendaAutomatica off, the error text "DEF").
  if (arg.empty() || arg == s.palavra || arg == "DEFAULT") {
    texto = s.padrao;
  } else if (s.regra == Regra::NomeLog) {
    texto = (Config().Path[0] != '\0' ? std::string(Config().Path) : ".\\") + arg;
  } else {
    texto = arg;
  }

  char* campo = nullptr;
  std::size_t largura = 0;
  if (s.alvo == Alvo::ECF) {
    const CampoECF* c = BuscaCampoECF(s.valor);
    campo = CampoDe(Config(), *c);
    largura = c->largura;
  } else {
    campo = CampoKora(s.valor, largura);
  }
  // A folder or file name cut to its field would put the driver's files somewhere else: such
  // values are refused, nothing is stored.
  const bool inteiro = s.regra == Regra::Caminho || s.regra == Regra::NomeLog;
  if (inteiro && texto.size() > largura) return -4;
  const int r = s.alvo == Alvo::ECF ? Kestro_Registry_AlteraRegistry(s.valor, texto.c_str())
                                    : Kestro_Registry_AlteraRegistryKora(s.valor, texto.c_str());
  if (r != 1) return -4;
  // A flag's text may be longer than its field (AbrirDiaFiscal "DEFAULT"): the store keeps
  // it whole, the loaded field its first characters.
  CopiaCampo(campo, largura, texto.substr(0, largura));
  if (s.regra == Regra::Porta) Config().PortaSelecionada = 0;
  return 1;
}

}  // namespace

#define KESTRO_SETTER(exportName, setter) \
  KESTRO_EXPORT int exportName(const char* value) { return Aplica(setter, #exportName, value); }

KESTRO_SETTER(Kestro_Registry_Porta, kPorta)
KESTRO_SETTER(Kestro_Registry_Path, kPath)
KESTRO_SETTER(Kestro_Registry_Status, kStatus)
KESTRO_SETTER(Kestro_Registry_StatusFuncao, kStatusFuncao)
KESTRO_SETTER(Kestro_Registry_Retorno, kRetorno)
KESTRO_SETTER(Kestro_Registry_ControlePorta, kControlePorta)
KESTRO_SETTER(Kestro_Registry_ModoGaveta, kModoGaveta)
KESTRO_SETTER(Kestro_Registry_ConfigRede, kConfigRede)
KESTRO_SETTER(Kestro_Registry_Log, kLog)
KESTRO_SETTER(Kestro_Registry_NomeLog, kNomeLog)
KESTRO_SETTER(Kestro_Registry_Separador, kSeparador)
KESTRO_SETTER(Kestro_Registry_SeparaMsgPromo, kSeparaMsgPromo)
KESTRO_SETTER(Kestro_Registry_VendeItemUmaLinha, kVende1Linha)
KESTRO_SETTER(Kestro_Registry_XAutomatica, kXAutomatica)
KESTRO_SETTER(Kestro_Registry_ZAutomatica, kZAutomatica)
KESTRO_SETTER(Kestro_Registry_Emulador, kEmulador)
KESTRO_SETTER(Kestro_Registry_ErroExtendidoOk, kErroExtendidoOk)
KESTRO_SETTER(Kestro_Registry_AbrirDiaFiscal, kAbrirDiaFiscal)
KESTRO_SETTER(Kestro_Registry_IgnorarPoucoPapel, kIgnorarPoucoPapel)
KESTRO_SETTER(Kestro_Registry_VendaAutomatica, kVendaAutomatica)
KESTRO_SETTER(Kestro_Registry_Produto, kProduto)
KESTRO_SETTER(Kestro_Registry_QM4400_CupomAdicional, kCupomAdicional)
KESTRO_SETTER(Kestro_Registry_KORA_Enter, kKoraEnter)
KESTRO_SETTER(Kestro_Registry_KORA_Porta, kKoraPorta)
KESTRO_SETTER(Kestro_Registry_KORA_Espera, kKoraEspera)
KESTRO_SETTER(Kestro_Registry_KORA_ModoEscrita, kKoraModoEscrita)
#undef KESTRO_SETTER

KESTRO_EXPORT int Kestro_Registry_AlteraRegistry(const char* name, const char* value) {
  const char* valor = value != nullptr ? value : "";
  if (TerminalServerAtivo() && !g_dentroTerminalServer) return Hook(0, nullptr, 2, "17", valor);
  // Names chosen by the caller go through the store's name check: a refused name is not written.
  if (name == nullptr || !platform::ValidStoreName(name, false)) return -4;
  if (!platform::Registry::Write("ECF", name, valor)) {
    DefineRetornoRegistro(5);
    return -4;
  }
  Kestro_Config_Carrega();
  return 1;
}

KESTRO_EXPORT int Kestro_Registry_TerminalServer(const char* value) {
  if (Kestro_Util_ParametroAusente(value)) return -2;
  // A flag: "10" would be read as on.
  if (auto r = ConfereArgumentos("Kestro_Registry_TerminalServer", value)) return *r;
  g_dentroTerminalServer = true;
  const int r = Kestro_Registry_AlteraRegistry("TerminalServer", value);
  g_dentroTerminalServer = false;
  if (r != 1) return -4;
  const std::size_t largura = sizeof(Config().TerminalServer) - 1;
  CopiaCampo(Config().TerminalServer, largura, std::string(value).substr(0, largura));
  return 1;
}

KESTRO_EXPORT int Kestro_Registry_Default() {
  Kestro_Config_Padroes();
  return Kestro_Config_Grava();
}

KESTRO_EXPORT int Kestro_Registry_AlteraRegistryKora(const char* name, const char* value) {
  if (name == nullptr || !platform::ValidStoreName(name, false)) return -4;
  if (!platform::Registry::Write("KORA", name, value != nullptr ? value : "")) {
    DefineRetornoRegistro(5);
    return -4;
  }
  for (const char* nome : {"Default", "Porta", "Enter", "Espera", "ModoEscrita"}) {
    std::size_t largura = 0;
    char* campo = CampoKora(nome, largura);
    const std::optional<std::string> lido = platform::Registry::Read("KORA", nome);
    if (lido) CopiaCampo(campo, largura, *lido);
  }
  return 1;
}

KESTRO_EXPORT int Kestro_Registry_RetornaValor(const char* subkey, const char* name, char* out) {
  if (Kestro_Util_ParametroAusente(subkey) || Kestro_Util_ParametroAusente(name)) return -2;
  if (TerminalServerAtivo()) return Hook(1, out, 3, "19", subkey, name);
  const std::string texto = LeValorTexto(subkey, name);
  if (Ligado(Config().Retorno)) {
    if (ArquivoRetornoAberto() && Kestro_Comunic_EscreverRetorno(texto.c_str(), texto.size() + 1) != 1)
      return -8;
  } else if (out != nullptr) {
    std::memcpy(out, texto.c_str(), texto.size() + 1);
  }
  return 1;
}

KESTRO_EXPORT int Kestro_Registry_ImprimeRegistry(const char* subkey) {
  if (Kestro_Util_ParametroAusente(subkey)) return -2;
  if (TerminalServerAtivo()) return Hook(0, nullptr, 2, "18", subkey);

  constexpr int kLinhas = 50;
  constexpr std::size_t kColunas = 49;
  std::string linhas[kLinhas];
  linhas[0] = "KestroDec.dll Valores que foram configurados";
  linhas[1] = " [HKEY_LOCAL_MACHINE\\SOFTWARE\\KESTRO]";
  linhas[2] = std::string("  [HKEY_LOCAL_MACHINE\\SOFTWARE\\KESTRO\\") + subkey;
  const char* const valores[] = {"Porta",      "Path",        "StatusFuncao", "Retorno",
                                 "ControlePorta", "ModoGaveta", "ConfigRede", "Log",
                                 "NomeLog",    "Emulador",    "Separador",    "SeparaMsgPromo",
                                 "Vende1Linha", "XAutomatica", "ZAutomatica", "IgnorarPoucoPapel"};
  int i = 3;
  for (const char* nome : valores) linhas[i++] = std::string("    ") + nome + "= " + LeValorTexto(subkey, nome);
  // The first failure ends the printout: nothing more goes to a printer that refused a line,
  // and the caller learns that the report was not printed.
  for (auto& linha : linhas) {
    // A line longer than the report's 49 columns is cut.
    if (linha.size() > kColunas) linha.resize(kColunas);
    if (const int r = Kestro_FI_RelatorioGerencial(linha.c_str()); r != 1) return r;
  }
  return Kestro_FI_FechaRelatorioGerencial();
}
