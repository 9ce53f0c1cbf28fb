// The Kestro_Registry_PT8800_ setters: one table of single values with their defaults, the
// screen position and the field names, all written into keys the library load created.
#include "commands/pt8800/pt8800_settings.h"

#include <array>
#include <initializer_list>
#include <string_view>

#include "commands/argumentos.h"
#include "commands/pt8800/pt8800.h"
#include "commands/pt8800/pt8800_trace.h"
#include "link/char_maps.h"
#include "link/registry_exports.h"
#include "link/registry_key.h"

namespace kestro::pt8800 {

// Exported setters that write the PT8800 settings as text values under SOFTWARE\KESTRO\<key>,
// tracing each call's entry and outcome through Rastreia. A single-value setter passes its
// argument and its Setter row to Aplica, which checks the argument against the argument table,
// upper-cases it, puts the row's default in place of an empty or "DEFAULT" text, and stores it
// through Grava. The field-name setters go through NomesCampos, and the cursor setter picks its
// key from the type text. A failed store gives -4. LeValor reads a value back into a 2001-byte
// buffer and terminates it at the last byte, so a longer value comes back cut.
std::string LeValor(const char* chave, const char* valor) {
  std::array<char, 2001> texto{};
  Kestro_Registry_RetornaValor(chave, valor, texto.data());
  texto.back() = '\0';
  return texto.data();
}

namespace {

// One row for each single-value export: its name, used both for the trace and for the
// argument-table lookup, the key, the value name and the default.
struct Setter {
  const char* exportacao;
  const char* chave;
  const char* valor;
  const char* padrao;  // stored for "DEFAULT" or an empty text
};

// Stored upper-cased, so "com1" is kept as "COM1"; ConectaTerminal accepts only "COM" and one
// digit, so a stored "COM12" later fails to connect.
constexpr Setter kPorta{"Kestro_Registry_PT8800_Porta", kGeral, "Porta", "COM1"};
constexpr Setter kTempoEspera{"Kestro_Registry_PT8800_TempoEsperaInicio", kGeral, "TempoEspera",
                              "15000"};
constexpr Setter kPrioridade{"Kestro_Registry_PT8800_PrioridadeThread", kGeral,
                             "PrioridadeThread", "1"};
constexpr Setter kNumeroItens{"Kestro_Registry_PT8800_NumeroItensEnviados", kGeral,
                              "NumeroItens", "1"};
constexpr Setter kPathRelatorios{"Kestro_Registry_PT8800_PathRelatorios", kGeral,
                                 "PathRelatorios", ".\\"};
// These three rows share the value name "Path" but write into different keys, so they do not
// overwrite one another.
constexpr Setter kPathProdutos{"Kestro_Registry_PT8800_PathProdutos", kProduto, "Path", ".\\"};
constexpr Setter kPathConvenios{"Kestro_Registry_PT8800_PathConvenios", kConvenio, "Path", ".\\"};
constexpr Setter kPathUsuarios{"Kestro_Registry_PT8800_PathUsuarios", kUsuario, "Path", ".\\"};
constexpr Setter kR60MA{"Kestro_Registry_PT8800_R60MA", kGeral, "R60MA", "R60MA.plu"};
constexpr Setter kR60D{"Kestro_Registry_PT8800_R60D", kGeral, "R60D", "R60D.plu"};
constexpr Setter kR60R{"Kestro_Registry_PT8800_R60R", kGeral, "R60R", "R60R.plu"};
constexpr Setter kBanco{"Kestro_Registry_PT8800_Banco", kGeral, "Banco", "Lumbrad.mdb"};

// Writes into SOFTWARE\KESTRO\<chave>; false when nothing was stored.
bool Grava(const char* chave, const char* valor, const std::string& texto) {
  const std::string caminho = std::string("SOFTWARE\\KESTRO\\") + chave;
  return GravaValorChaveExistente(caminho.c_str(), valor, texto.c_str());
}

// A null argument becomes empty text, which Aplica then replaces with the default.
std::string Texto(const char* argumento) { return argumento != nullptr ? argumento : ""; }

int Aplica(const Setter& s, const char* argumento) {
  Rastreia(kEntrada, s.exportacao);
  // Numbers and lists through the table of arguments (commands/argumentos.inc).
  if (auto r = ConfereArgumentos(s.exportacao, argumento)) {
    Rastreia(kSaida, "ERRO - PARAMETRO INVALIDO");
    return *r;
  }
  // Upper case on a copy: the caller's text may be read-only.
  std::string texto = MaiusculasCp1252(Texto(argumento));
  // The test runs on the upper-cased text, so "default" counts too. The default itself is stored
  // as written: kR60MA keeps "R60MA.plu" in mixed case.
  if (texto.empty() || texto == "DEFAULT") texto = s.padrao;
  if (!Grava(s.chave, s.valor, texto)) {
    Rastreia(kSaida, "ERRO - VALOR NAO GRAVADO");
    return -4;
  }
  Rastreia(kSaida, "OK");
  return 1;
}

// The field-name setters: the first text upper-cased; "DEFAULT" there empties them all.
int NomesCampos(const char* exportacao, const char* chave,
                std::initializer_list<const char*> nomes,
                std::initializer_list<const char*> argumentos) {
  Rastreia(kEntrada, exportacao);
  // Every argument is traced, a null one as empty text.
  for (const char* a : argumentos) Rastreia(kParametro, Texto(a));
  // Only the first argument is upper-cased; the others are stored as given. The argument iterator
  // advances in step with nomes, and each caller passes two lists of equal length (9, 5 and 4).
  const std::string primeiro = MaiusculasCp1252(Texto(*argumentos.begin()));
  const bool padrao = primeiro == "DEFAULT";
  bool ok = true;
  auto argumento = argumentos.begin();
  for (const char* nome : nomes) {
    std::string texto = argumento == argumentos.begin() ? primeiro : Texto(*argumento);
    // Grava is called before "&& ok", so every name is still written after an earlier failure, and
    // ok stays false once any write has failed.
    ok = Grava(chave, nome, padrao ? std::string() : texto) && ok;
    ++argumento;
  }
  Rastreia(kSaida, ok ? "OK" : "ERRO - VALOR NAO GRAVADO");
  return ok ? 1 : -4;
}

}  // namespace
}  // namespace kestro::pt8800

using namespace kestro::pt8800;

// Each expansion defines one export that hands its single text to Aplica together with its row.
#define PT8800_SETTER(nome, setter) \
  KESTRO_EXPORT int nome(const char* valor) { return Aplica(setter, valor); }

PT8800_SETTER(Kestro_Registry_PT8800_Porta, kPorta)
PT8800_SETTER(Kestro_Registry_PT8800_TempoEsperaInicio, kTempoEspera)
PT8800_SETTER(Kestro_Registry_PT8800_PrioridadeThread, kPrioridade)
PT8800_SETTER(Kestro_Registry_PT8800_NumeroItensEnviados, kNumeroItens)
PT8800_SETTER(Kestro_Registry_PT8800_PathRelatorios, kPathRelatorios)
PT8800_SETTER(Kestro_Registry_PT8800_PathProdutos, kPathProdutos)
PT8800_SETTER(Kestro_Registry_PT8800_PathConvenios, kPathConvenios)
PT8800_SETTER(Kestro_Registry_PT8800_PathUsuarios, kPathUsuarios)
PT8800_SETTER(Kestro_Registry_PT8800_R60MA, kR60MA)
PT8800_SETTER(Kestro_Registry_PT8800_R60D, kR60D)
PT8800_SETTER(Kestro_Registry_PT8800_R60R, kR60R)
PT8800_SETTER(Kestro_Registry_PT8800_Banco, kBanco)
#undef PT8800_SETTER

KESTRO_EXPORT int Kestro_Registry_PT8800_Cursor(const char* tipo, const char* x, const char* y) {
  Rastreia(kEntrada, "Kestro_Registry_PT8800_Cursor");
  // A null argument returns 0 before any check, leaving only the entry trace.
  if (tipo == nullptr || x == nullptr || y == nullptr) return 0;
  if (auto r = kestro::ConfereArgumentos("Kestro_Registry_PT8800_Cursor", tipo, x, y)) {
    Rastreia(kSaida, "ERRO - PARAMETRO INVALIDO");
    return *r;
  }
  const char* chave = nullptr;
  // tipo is compared with each key name minus its first seven characters. With no match the result
  // is -2.
  for (const char* c : {kProduto, kConvenio, kUsuario})
    if (std::string_view(c).substr(7) == tipo) chave = c;
  if (chave == nullptr) {
    Rastreia(kSaida, "ERRO - TIPO INVALIDO");
    return -2;
  }
  std::string px = kestro::MaiusculasCp1252(x);
  std::string py = y;
  // Only x is upper-cased and tested. An empty or "DEFAULT" x sets both coordinates to "0",
  // whatever y holds: ("DEFAULT", "35") stores 0 and 0.
  if (px.empty() || px == "DEFAULT") px = py = "0";
  // The && stops early: when Point_X is not stored, Point_Y is not written either.
  const bool ok = Grava(chave, "Point_X", px) && Grava(chave, "Point_Y", py);
  Rastreia(kSaida, ok ? "OK" : "ERRO - VALOR NAO GRAVADO");
  return ok ? 1 : -4;
}

KESTRO_EXPORT int Kestro_Registry_PT8800_Produto(const char* codigo, const char* descricao,
                                                 const char* valor, const char* aliquota,
                                                 const char* unidade, const char* estoque,
                                                 const char* casasDecimais,
                                                 const char* casasQuantidade,
                                                 const char* valorDA) {
  return NomesCampos("Kestro_Registry_PT8800_Produto", kProduto,
                     {"Codigo", "Descricao", "Valor", "Aliquota", "Unidade", "Estoque",
                      "CasasDecimais", "CasasQuantidade", "ValorDA"},
                     {codigo, descricao, valor, aliquota, unidade, estoque, casasDecimais,
                      casasQuantidade, valorDA});
}

KESTRO_EXPORT int Kestro_Registry_PT8800_Convenio(const char* nome, const char* cnpj,
                                                  const char* ie, const char* endereco,
                                                  const char* codigo) {
  return NomesCampos("Kestro_Registry_PT8800_Convenio", kConvenio,
                     {"Nome", "Cnpj", "Ie", "Endereco", "Codigo"},
                     {nome, cnpj, ie, endereco, codigo});
}

KESTRO_EXPORT int Kestro_Registry_PT8800_Usuario(const char* nome, const char* cpf,
                                                 const char* codigoConvenio, const char* codigo) {
  return NomesCampos("Kestro_Registry_PT8800_Usuario", kUsuario,
                     {"Nome", "Cpf", "CodigoConvenio", "Codigo"},
                     {nome, cpf, codigoConvenio, codigo});
}

// All four arguments are ignored; the call only traces and returns 1.
KESTRO_EXPORT int Kestro_Registry_PT8800_ConfigPorta(const char*, const char*, const char*,
                                                     const char*) {
  Rastreia(kEntrada, "Kestro_Registry_PT8800_ConfigPorta");
  Rastreia(kSaida, "OK");
  return 1;
}
