// Loaded copy of the driver configuration: defaults, load from the store or the INI file,
// write-back, the document-state values and the library start-up and shut-down.
#include "link/config.h"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "commands/kora/kora.h"
#include "commands/pt8800/pt8800.h"
#include "link/driver_log.h"
#include "link/emulator_file.h"
#include "link/serial_link.h"
#include "link/terminal_server.h"
#include "link/transport.h"
#include "platform/store.h"

namespace kestro {
namespace {

// Store key for every ECF value: the load, the write-back, the document-state values and the
// start-up check for an existing configuration all use it.
constexpr const char* kChaveECF = "ECF";
// Result of the last store call made through this file, kept for UltimoRetornoRegistro. Each read
// or write here overwrites it, so it reflects only the most recent call.
int g_retornoRegistro = 0;

// The member name is turned into the table name, so a name and its field cannot drift apart. The
// offset lets CampoDe find the field from a name. The width excludes the terminator: Porta is 9
// against its char[10].
#define CAMPO(nome, largura) {#nome, largura, offsetof(ConfiguracaoECF, nome)}
// The values in the order of the loaded copy (and of the load).
const CampoECF kCampos[] = {
    CAMPO(Porta, 9),          CAMPO(BaudRate, 9),        CAMPO(Path, 49),
    CAMPO(Status, 2),         CAMPO(Retorno, 2),         CAMPO(StatusFuncao, 2),
    CAMPO(ControlePorta, 2),  CAMPO(ModoGaveta, 2),      CAMPO(ConfigRede, 2),
    CAMPO(Log, 2),            CAMPO(Emulador, 2),        CAMPO(Separador, 2),
    CAMPO(NomeLog, 49),       CAMPO(SeparaMsgPromo, 2),  CAMPO(ZAutomatica, 2),
    CAMPO(XAutomatica, 2),    CAMPO(Vende1Linha, 2),     CAMPO(Produto, 7),
    CAMPO(TerminalServer, 2), CAMPO(ErroExtendidoOk, 3), CAMPO(AbrirDiaFiscal, 2),
    CAMPO(VendaAutomatica, 2), CAMPO(IgnorarPoucoPapel, 2), CAMPO(CupomAdicional, 2),
};
#undef CAMPO

// A built-in default text for one ECF value, found by name through BuscaCampoECF.
struct PadraoECF {
  const char* nome;
  const char* valor;
};
// Each name here must appear in kCampos, or BuscaCampoECF returns nullptr and Config and
// Kestro_Config_Padroes dereference it. Each text must fit its field, since strcpy does not check:
// "000" is exactly the 3 characters of ErroExtendidoOk.
const PadraoECF kPadroes[] = {
    {"Porta", "DEFAULT"},     {"BaudRate", "38400"},       {"Path", ".\\"},
    {"Status", "0"},          {"Retorno", "0"},            {"StatusFuncao", "0"},
    {"ControlePorta", "1"},   {"ModoGaveta", "0"},         {"ConfigRede", "0"},
    {"Log", "0"},             {"Emulador", "0"},           {"Separador", ","},
    {"NomeLog", ".\\KestroDec.log"}, {"SeparaMsgPromo", "1"}, {"ZAutomatica", "1"},
    {"XAutomatica", "0"},     {"Vende1Linha", "1"},        {"Produto", "DEFAULT"},
    {"TerminalServer", "0"},  {"ErroExtendidoOk", "000"},  {"AbrirDiaFiscal", "1"},
    {"VendaAutomatica", "1"}, {"IgnorarPoucoPapel", "1"},  {"CupomAdicional", "0"},
};

// Order of the write-back.
const char* const kOrdemGravacao[] = {
    "Porta",          "BaudRate",        "Path",           "Status",          "StatusFuncao",
    "Retorno",        "ControlePorta",   "ModoGaveta",     "ConfigRede",      "Log",
    "Emulador",       "Separador",       "NomeLog",        "SeparaMsgPromo",  "ZAutomatica",
    "XAutomatica",    "Vende1Linha",     "TerminalServer", "ErroExtendidoOk", "AbrirDiaFiscal",
    "VendaAutomatica", "IgnorarPoucoPapel", "Produto",     "CupomAdicional",
};

// One PT8800 value: key, name, field, width, default, and whether it is written back.
struct CampoPT8800 {
  // Store subkey that holds the value, with a backslash between levels.
  const char* chave;
  const char* nome;
  // Points into the function-static ConfigPT8800 object, so it stays valid for the whole process.
  char* campo;
  // Text length the field can take, without the terminator.
  std::size_t largura;
  // Text that Kestro_Config_Padroes copies in with strcpy, so it must fit largura.
  const char* padrao;
  // False only for Banco. Such a value is loaded and reset to its default but left out of the
  // write-back.
  bool grava;
};

// The width comes from the array's type, so it cannot disagree with the field. TempoEspera is
// char[6], giving a width of 5, and its default "10000" fits exactly.
template <std::size_t N>
CampoPT8800 Pt(const char* chave, const char* nome, char (&campo)[N], const char* padrao,
               bool grava = true) {
  return {chave, nome, campo, N - 1, padrao, grava};
}

// The PT8800 values in key order (GERAL, PRODUTO, CONVENIO, USUARIO) and table order.
const std::vector<CampoPT8800>& CamposPT8800() {
  // Built once, on the first call. Its pointers refer to the ConfigPT8800 singleton, which lives
  // for the whole process.
  static const std::vector<CampoPT8800> campos = [] {
    auto& c = ConfigPT8800();
    const char* g = "PT8800\\GERAL";
    const char* p = "PT8800\\PRODUTO";
    const char* v = "PT8800\\CONVENIO";
    const char* u = "PT8800\\USUARIO";
    return std::vector<CampoPT8800>{
        Pt(g, "Banco", c.Geral.Banco, "Lumbrad.mdb", false),
        Pt(g, "Porta", c.Geral.Porta, "COM1"),
        Pt(g, "TempoEspera", c.Geral.TempoEspera, "10000"),
        Pt(g, "PrioridadeThread", c.Geral.PrioridadeThread, "1"),
        Pt(g, "NumeroItens", c.Geral.NumeroItens, "1"),
        Pt(g, "PathRelatorios", c.Geral.PathRelatorios, ".\\"),
        Pt(g, "R60MA", c.Geral.R60MA, "R60MA.plu"),
        Pt(g, "R60D", c.Geral.R60D, "R60D.plu"),
        Pt(g, "R60R", c.Geral.R60R, "R60R.plu"),
        Pt(p, "Aliquota", c.Produto.Aliquota, ""),
        Pt(p, "CasasDecimais", c.Produto.CasasDecimais, ""),
        Pt(p, "CasasQuantidade", c.Produto.CasasQuantidade, ""),
        Pt(p, "Codigo", c.Produto.Codigo, ""),
        Pt(p, "Descricao", c.Produto.Descricao, ""),
        Pt(p, "Estoque", c.Produto.Estoque, ""),
        Pt(p, "Path", c.Produto.Path, ".\\"),
        Pt(p, "Point_X", c.Produto.Point_X, "0"),
        Pt(p, "Point_Y", c.Produto.Point_Y, "0"),
        Pt(p, "Unidade", c.Produto.Unidade, ""),
        Pt(p, "Valor", c.Produto.Valor, ""),
        Pt(p, "ValorDA", c.Produto.ValorDA, ""),
        Pt(v, "Path", c.Convenio.Path, ".\\"),
        Pt(v, "Point_X", c.Convenio.Point_X, "0"),
        Pt(v, "Point_Y", c.Convenio.Point_Y, "0"),
        Pt(v, "Codigo", c.Convenio.Codigo, ""),
        Pt(v, "Nome", c.Convenio.Nome, ""),
        Pt(v, "Endereco", c.Convenio.Endereco, ""),
        Pt(v, "Cnpj", c.Convenio.Cnpj, ""),
        Pt(v, "IE", c.Convenio.IE, ""),
        Pt(u, "Path", c.Usuario.Path, ".\\"),
        Pt(u, "Point_X", c.Usuario.Point_X, "0"),
        Pt(u, "Point_Y", c.Usuario.Point_Y, "0"),
        Pt(u, "Codigo", c.Usuario.Codigo, ""),
        Pt(u, "Nome", c.Usuario.Nome, ""),
        Pt(u, "CodigoConvenio", c.Usuario.CodigoConvenio, ""),
        Pt(u, "Cpf", c.Usuario.Cpf, ""),
    };
  }();
  return campos;
}

// Order of the PT8800 keys in the write-back. Each of these keys gets its own entry, filled from
// CamposPT8800 by an exact key match.
const char* const kChavesPT8800[] = {"PT8800\\GERAL", "PT8800\\PRODUTO", "PT8800\\CONVENIO",
                                     "PT8800\\USUARIO"};

// Reads one value into its field; a missing value or one longer than the field leaves it.
void LeCampo(const char* chave, const char* nome, char* campo, std::size_t largura) {
  // A missing value sets code 2 and keeps the field's current text. That text is the default after
  // Kestro_Config_Padroes, or the previous load otherwise.
  const std::optional<std::string> valor = platform::Registry::Read(chave, nome);
  if (!valor) {
    DefineRetornoRegistro(2);
    return;
  }
  // Text over the width, or holding a NUL, sets 234 and also keeps the field. For example, a
  // 50-character Path against a width of 49 is not taken.
  DefineRetornoRegistro(CopiaCampo(campo, largura, *valor) ? 0 : 234);
}

// Code 5 when the store refuses the write. The boolean lets callers map the result to their own
// codes.
bool Grava(const char* chave, const char* nome, const char* valor) {
  const bool ok = platform::Registry::Write(chave, nome, valor);
  DefineRetornoRegistro(ok ? 0 : 5);
  return ok;
}

}  // namespace

// Filled with every default on the first call. Later calls return the same object, which the load
// and the setters change in place.
ConfiguracaoECF& Config() {
  static ConfiguracaoECF config = [] {
    ConfiguracaoECF c{};
    for (const auto& p : kPadroes) {
      const CampoECF* campo = BuscaCampoECF(p.nome);
      std::strcpy(CampoDe(c, *campo), p.valor);
    }
    return c;
  }();
  return config;
}

// Zero-initialised, so every field reads as empty text until something stores into it.
// Kestro_Config_Padroes does not touch it.
ConfiguracaoKORA& ConfigKora() {
  static ConfiguracaoKORA kora{};
  return kora;
}

ConfiguracaoPT8800& ConfigPT8800() {
  static ConfiguracaoPT8800 pt{};
  return pt;
}

int UltimoRetornoRegistro() { return g_retornoRegistro; }
void DefineRetornoRegistro(int code) { g_retornoRegistro = code; }

// Linear, case-sensitive search. Both a null pointer and an unknown name such as "porta" give
// nullptr.
const CampoECF* BuscaCampoECF(const char* nome) {
  if (nome == nullptr) return nullptr;
  for (const auto& campo : kCampos) {
    if (std::strcmp(campo.nome, nome) == 0) return &campo;
  }
  return nullptr;
}

// Byte offset from the table entry. The result is the first char of a field of campo.largura + 1
// bytes.
char* CampoDe(ConfiguracaoECF& config, const CampoECF& campo) {
  return reinterpret_cast<char*>(&config) + campo.deslocamento;
}

// Refused or null names return empty without touching the last store result. A read sets 0 or 2.
// Text of more than 1999 bytes also returns empty, while the code stays 0.
std::string LeValorTexto(const char* subkey, const char* nome) {
  if (subkey == nullptr || nome == nullptr || !platform::ValidStoreName(subkey, true) ||
      !platform::ValidStoreName(nome, false)) {
    return {};
  }
  const std::optional<std::string> valor = platform::Registry::Read(subkey, nome);
  DefineRetornoRegistro(valor ? 0 : 2);
  if (!valor || valor->size() > 1999) return {};
  return *valor;
}

// Accepts up to largura characters: with width 2, "10" fits and "100" does not. An embedded NUL is
// refused because it would silently cut the text. The memcpy copies the terminator too, so the
// field needs largura + 1 bytes.
bool CopiaCampo(char* campo, std::size_t largura, const std::string& texto) {
  if (texto.size() > largura || texto.find('\0') != std::string::npos) return false;
  std::memcpy(campo, texto.c_str(), texto.size() + 1);
  return true;
}

}  // namespace kestro

using namespace kestro;

// Resets the ECF and PT8800 copies only. KORA values and PortaSelecionada keep what they hold.
void Kestro_Config_Padroes() {
  ConfiguracaoECF& c = Config();
  for (const auto& p : kPadroes) std::strcpy(CampoDe(c, *BuscaCampoECF(p.nome)), p.valor);
  for (const auto& p : CamposPT8800()) std::strcpy(p.campo, p.padrao);
}

// Each read sets the last store result, so afterwards it shows only the last PT8800 read. Values
// missing from the store keep what the copy held before.
void Kestro_Config_Carrega() {
  ConfiguracaoECF& c = Config();
  for (const auto& campo : kCampos) LeCampo(kChaveECF, campo.nome, CampoDe(c, campo), campo.largura);
  for (const auto& p : CamposPT8800()) LeCampo(p.chave, p.nome, p.campo, p.largura);
}

// Only these eight Sistema values are taken from the INI file, so Separador there is ignored.
// Empty texts keep the current value. A text over its field is refused: "000" for ControlePorta,
// width 2, leaves "1". The result is always 1.
int Kestro_Config_CarregaIni(const char* porta) {
  ConfiguracaoECF& c = Config();
  // A text longer than its field is not taken, as for the store.
  CopiaCampo(c.Porta, 9, porta != nullptr ? porta : "");
  const platform::IniFile ini = platform::IniFile::SystemIni("KestroFI32.ini");
  for (const char* nome : {"Path", "Status", "Retorno", "StatusFuncao", "ControlePorta",
                           "ModoGaveta", "ConfigRede", "Log"}) {
    std::string texto = ini.Read("Sistema", nome, "");
    // Cut to 79 characters before the width check. This only bounds the text; CopiaCampo refuses
    // anything still too long.
    if (texto.size() > 79) texto.resize(79);
    if (texto.empty()) continue;
    const CampoECF* campo = BuscaCampoECF(nome);
    CopiaCampo(CampoDe(c, *campo), campo->largura, texto);
  }
  return 1;
}

// Porta and Produto are always stored as "DEFAULT", whatever the copy holds. Once the write
// succeeds, the copy is set to match. If it fails, the copy keeps what was loaded, so an INI Porta
// "COM2" remains.
int Kestro_Config_Grava() {
  ConfiguracaoECF& c = Config();
  // Every key in one replacement of the store: one sync, and a store left with all of them
  // or as it was.
  std::vector<platform::Registry::KeyValues> chaves(1);
  chaves[0].first = kChaveECF;
  for (const char* nome : kOrdemGravacao) {
    const bool padrao = std::strcmp(nome, "Porta") == 0 || std::strcmp(nome, "Produto") == 0;
    chaves[0].second.emplace_back(nome, padrao ? "DEFAULT" : CampoDe(c, *BuscaCampoECF(nome)));
  }
  for (const char* chave : kChavesPT8800) {
    // Each PT8800 key gets an entry even when no value is to be written under it. Values with
    // grava false, such as Banco, are skipped.
    chaves.emplace_back(chave, std::vector<std::pair<std::string, std::string>>{});
    for (const auto& p : CamposPT8800())
      if (p.grava && std::strcmp(p.chave, chave) == 0) chaves.back().second.emplace_back(p.nome, p.campo);
  }
  const bool gravado = platform::Registry::WriteKeys(chaves);
  if (gravado) {
    std::strcpy(c.Porta, "DEFAULT");
    std::strcpy(c.Produto, "DEFAULT");
  }
  DefineRetornoRegistro(gravado ? 0 : 5);
  return gravado ? 1 : -4;
}

// A null value is stored as empty text. A refused or null name returns -4 before any store call,
// leaving the last store result unchanged.
int Kestro_Registry_GravaEstado(const char* name, const char* value) {
  if (name == nullptr || !platform::ValidStoreName(name, false)) return -4;
  return Grava(kChaveECF, name, value != nullptr ? value : "") ? 1 : -4;
}

// Always returns 1. A caller tells a missing or undelivered value by its buffer being unchanged.
// "001234" needs at least 7 bytes, so a size of 4 or 0 leaves the buffer as it was.
int Kestro_Registry_LeEstado(const char* name, char* buffer, std::size_t size) {
  if (name == nullptr || buffer == nullptr || !platform::ValidStoreName(name, false)) return 1;
  const std::optional<std::string> valor = platform::Registry::Read(kChaveECF, name);
  DefineRetornoRegistro(valor ? 0 : 2);
  // A value that does not fit the caller's buffer with its terminator is not delivered.
  if (valor && valor->size() < size) std::memcpy(buffer, valor->c_str(), valor->size() + 1);
  return 1;
}

// The order matters. Defaults come first, so the store or INI load overrides only what it finds.
// The write-back follows, turning Porta and Produto into "DEFAULT". Files are opened last, from
// the loaded Log and Emulador values.
int Kestro_Util_IniciaBiblioteca() {
  // A new load starts without the previous load's files.
  FechaArquivoEmulador();
  kestro::ReiniciaLog();
  Kestro_Config_Padroes();
  Config().PortaSelecionada = 0;
  if (platform::Registry::KeyExists(kChaveECF)) {
    Kestro_Config_Carrega();
  } else {
    // With no ECF key, the INI file is used only when its Porta is non-empty. An empty Porta
    // leaves every value at its default.
    std::string porta = platform::IniFile::SystemIni("KestroFI32.ini").Read("Sistema", "Porta", "");
    if (porta.size() > 79) porta.resize(79);
    if (!porta.empty()) Kestro_Config_CarregaIni(porta.c_str());
  }
  // Its result is ignored, so an unwritable store still gives a start-up result of 1, with the
  // loaded copy unchanged.
  Kestro_Config_Grava();
  // With TerminalServer "1" loaded, neither the log nor the emulator file is opened.
  if (!TerminalServerAtivo()) {
    // The banner is written only when the log file actually opened.
    if (Ligado(Config().Log) && kestro::AbreLog()) kestro::EscreveBanner();
    if (Ligado(Config().Emulador)) AbreArquivoEmulador();
  }
  return 1;
}

// Closes the serial link, the emulator file, the KORA port and PT8800, in that order. Nothing is
// written to the store.
void Kestro_Util_FinalizaBiblioteca() {
  Kestro_Comunic_FecharSerial();
  FechaArquivoEmulador();
  Kestro_KORA_FechaPorta();
  Kestro_PT8800_Finaliza();
}
