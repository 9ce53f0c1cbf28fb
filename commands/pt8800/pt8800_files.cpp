// The PT8800 data files and their exports: one table of kinds and one of record layouts
// drive the listing, registration, change, deletion, look-up and erasing of every kind.
#include "commands/pt8800/pt8800_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "commands/argumentos.h"
#include "commands/campos.h"
#include "commands/pt8800/pt8800.h"
#include "commands/pt8800/pt8800_settings.h"
#include "commands/pt8800/pt8800_trace.h"
#include "link/formatters.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "platform/work_folder.h"

namespace kestro::pt8800 {
namespace {

constexpr int kFeito = 1;
constexpr int kSemChave = 0;
constexpr int kNaoAbriu = -52;
constexpr int kNaoHa = -53;
constexpr int kParametroInvalido = -2;
constexpr std::size_t kNomeMaximo = 99;

struct Local {
  const char* chave;       // key of the folder value
  const char* valorPasta;  // the folder value
  const char* nome;        // the file name, or nullptr: the name is the value below
  const char* valorNome;
};

// In the order of Arquivo.
constexpr Local kLocais[] = {
    {kProduto, "Path", "Produtos.plu", nullptr},
    {kUsuario, "Path", "Usuarios.plu", nullptr},
    {kConvenio, "Path", "Convenios.plu", nullptr},
    {kProduto, "Path", "ProdutosVendidos.plu", nullptr},
    {kGeral, "PathRelatorios", nullptr, "R60MA"},
    {kGeral, "PathRelatorios", nullptr, "R60D"},
    {kGeral, "PathRelatorios", nullptr, "R60R"},
};

constexpr const char* kProdutoNaoEncontrado = "OK - PRODUTO NÃO ENCONTRADO";

// In the order of Arquivo.
const TipoPlu kPlus[] = {
    {Arquivo::Produtos, "PRODUTO", 92, "Header v1.46 PRODUTOS    ",
     "bjcpcxfcgfjgkgltmcmtpcptscttunvd", 26, 13,
     "ERRO - CODIGO CONSULTAR IGUAL A NULL", "OK - PRODUTO ALTERADO", kProdutoNaoEncontrado},
    {Arquivo::Usuarios, "USUARIO", 62, "Header v1.40 USUARIOS    ", "bjcpcxfcgfjgkglt", 43, 5,
     "ERRO - CODIGO IGUAL A NULL", "OK - Usuario ALTERADO", "OK - Usuario NÃO ENCONTRADO"},
    {Arquivo::Convenios, "CONVENIO", 128, "Header v1.40 CONVENIOS   ", "", 112, 4,
     "ERRO - CODIGO IGUAL A NULL", "OK - Convenio ALTERADO", "OK - Convenio NÃO ENCONTRADO"},
    {Arquivo::ProdutosVendidos, "PRODUTOSVENDIDOS", 126, "Header PRODUTOS VENDIDOS ", "", 26, 13,
     "ERRO - CODIGO IGUAL A NULL", "OK - PRODUTO ALTERADO", kProdutoNaoEncontrado},
};

// ---- record layouts ------------------------------------------------------------------

enum class Regra {
  Brancos,   // blank-filled on the right
  Zeros,     // zero-filled on the left
  Valor,     // an amount with two decimals, its digits zero-filled ("1.234,50": 00123450)
  Sinal,     // two arguments: '+' ('A') or '-' ('D') and an amount of five digits; else blanks
  Unidade,   // blank-filled, lower case
  Aliquota,  // FF, II, NN as "F ", "I ", "N "; else zero-filled
  Fixo,      // "000", no argument
};

struct CampoRegistro {
  Regra regra;
  int largura;
};

constexpr CampoRegistro kRegistroProduto[] = {
    {Regra::Brancos, 25}, {Regra::Brancos, 13}, {Regra::Brancos, 1}, {Regra::Brancos, 1},
    {Regra::Valor, 8},    {Regra::Sinal, 6},    {Regra::Unidade, 2}, {Regra::Aliquota, 2},
    {Regra::Fixo, 3},     {Regra::Zeros, 5},    {Regra::Zeros, 5},   {Regra::Zeros, 8},
};
constexpr CampoRegistro kRegistroUsuario[] = {
    {Regra::Brancos, 25}, {Regra::Zeros, 11}, {Regra::Brancos, 4},
    {Regra::Brancos, 5},  {Regra::Zeros, 5},  {Regra::Zeros, 5},
};
constexpr CampoRegistro kRegistroConvenio[] = {
    {Regra::Brancos, 40}, {Regra::Zeros, 14}, {Regra::Zeros, 14}, {Regra::Brancos, 40},
    {Regra::Brancos, 4},  {Regra::Zeros, 4},  {Regra::Zeros, 4},
};

// Output fields: offset and width in the record.
struct Saida {
  std::size_t offset, largura;
};

constexpr Saida kSaidasProduto[] = {{0, 25}, {26, 13}, {40, 1}, {42, 1}, {44, 8}, {53, 1},
                                    {54, 5}, {60, 2},  {63, 2}, {70, 5}, {76, 5}, {82, 8}};
constexpr Saida kSaidasVendidos[] = {{0, 25}, {26, 13}, {40, 1},  {42, 1},   {44, 8},
                                     {53, 1}, {54, 5},  {60, 2},  {63, 2},   {70, 5},
                                     {76, 5}, {82, 8},  {91, 10}, {102, 10}, {113, 10}};
constexpr Saida kSaidasUsuario[] = {{0, 25}, {26, 11}, {38, 4}, {43, 5}, {49, 5}, {55, 5}};
constexpr Saida kSaidasConvenio[] = {{0, 40},   {41, 14},  {56, 14}, {71, 40},
                                     {112, 4}, {117, 4}, {122, 4}};

// The outputs of a look-up: all fields but the key, for the product kinds.
std::vector<Saida> SemCodigo(std::span<const Saida> saidas) {
  std::vector<Saida> v(saidas.begin(), saidas.end());
  v.erase(v.begin() + 1);
  return v;
}

std::string Preenche(std::string texto, int largura, char fill, bool esquerda) {
  texto.resize(std::max<std::size_t>(texto.size(), static_cast<std::size_t>(largura)) + 1, '\0');
  Kestro_Util_PreencheTexto(texto.data(), largura, fill, esquerda ? "E" : "D");
  texto.resize(static_cast<std::size_t>(largura));
  return texto;
}

// A text that goes into a record as it stands: a control byte (a CR LF among them) or the
// field separator would break the fixed-width, ';'-separated lines.
bool TextoDeCampo(const std::string& texto) {
  return std::none_of(texto.begin(), texto.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == ';';
  });
}

// The value the export's row of the table of arguments read from an argument (none when
// no row reads it).
using LidoDe = std::function<std::optional<std::string>(const char* const*)>;

// One field; its arguments are taken from resto (a null one counts as empty), the numbers as
// their rows read them. `valido` goes false when a text kept as it stands holds a byte a
// record cannot, or a number no row read.
std::string Formata(const CampoRegistro& c, const char* const*& resto, const LidoDe& lidoDe,
                    bool& valido) {
  auto proximo = [&]() -> std::string {
    const char* a = *resto++;
    return a != nullptr ? a : "";
  };
  // An amount with two decimals in `largura` digits.
  auto quantia = [&](int largura) {
    const std::optional<std::string> v = lidoDe(resto++);
    if (!v) valido = false;
    return Preenche(v && !v->empty() ? *v : "0", largura, '0', true);
  };
  auto texto = [&]() {
    std::string t = proximo();
    if (!TextoDeCampo(t)) valido = false;
    return t;
  };
  switch (c.regra) {
    case Regra::Brancos: return Preenche(texto(), c.largura, ' ', false);
    case Regra::Zeros: {
      // A number as its row read it; a text no row reads (a state registration) as it stands.
      const std::optional<std::string> v = lidoDe(resto);
      const std::string t = texto();
      return Preenche(v ? *v : t, c.largura, '0', true);
    }
    case Regra::Valor: return quantia(c.largura);
    case Regra::Sinal: {
      const std::string sinal = proximo();
      const char s = sinal.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(sinal[0])));
      if (s != 'A' && s != 'D') {
        ++resto;
        return std::string(static_cast<std::size_t>(c.largura), ' ');
      }
      return (s == 'A' ? "+" : "-") + quantia(c.largura - 1);
    }
    case Regra::Unidade: {
      std::string u = Preenche(texto(), c.largura, ' ', false);
      for (char& ch : u) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return u;
    }
    case Regra::Aliquota: {
      const std::string a = texto();
      std::string maiusculas = a;
      for (char& ch : maiusculas) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      for (const char* isenta : {"FF", "II", "NN"})
        if (maiusculas == isenta) return std::string(1, isenta[0]) + " ";
      return Preenche(a, c.largura, '0', true);
    }
    case Regra::Fixo: return std::string(static_cast<std::size_t>(c.largura), '0');
  }
  return {};
}

// The record of a layout from the export's arguments in order from `primeiro`, fields
// joined by ';', with CR LF; nothing when a text field holds a control byte or ';'.
std::optional<std::string> MontaRegistro(const char* funcao, std::span<const CampoRegistro> layout,
                                         const char* exportacao,
                                         std::initializer_list<const char*> argumentos,
                                         size_t primeiro) {
  Rastreia(kEntrada, funcao);
  const ArgumentosExport* linhas = ArgumentosDe(exportacao);
  const LidoDe lidoDe = [&](const char* const* argumento) -> std::optional<std::string> {
    if (linhas == nullptr) return std::nullopt;
    return LidoTextos(*linhas, static_cast<size_t>(argumento - argumentos.begin()),
                      argumentos.begin(), argumentos.size());
  };
  const char* const* resto = argumentos.begin() + primeiro;
  std::string registro;
  bool valido = true;
  for (const CampoRegistro& c : layout) {
    if (!registro.empty()) registro += ';';
    registro += Formata(c, resto, lidoDe, valido);
  }
  if (!valido) {
    Rastreia(kSaida, "ERRO - PARAMETRO INVALIDO");
    return std::nullopt;
  }
  Rastreia(kValor, registro);
  Rastreia(kSaida, "OK");
  return registro + "\r\n";
}

// ---- files ---------------------------------------------------------------------------

// A file of the micro-terminal's folders, only in a folder no one else may change: what is read
// there becomes records the point of sale trusts. Empty (no file opens) otherwise.
std::string Caminho(const std::string& nome) {
  return platform::FolderOfFileIsClosed(nome) ? platform::ResolvePath(nome) : std::string();
}

// The file a change is made from: opened for reading (its new content is written whole by
// Reescreve), created empty when nothing stands at the name. A link there, even one that
// points nowhere, is no file to create: nothing is made where it points.
bool AbreEscrita(const std::string& nome, std::fstream& f) {
  const std::string caminho = Caminho(nome);
  if (caminho.empty()) return false;
  struct stat st {};
  // What a change killed here left goes before this one writes.
  platform::SweepBeside(nome);
  if (::lstat(caminho.c_str(), &st) != 0 && errno == ENOENT) {
    platform::WholeFile vazio;
    if (!vazio.Open(nome) || !vazio.Commit()) return false;
  }
  f.open(caminho, std::ios::in | std::ios::binary);
  return f.is_open();
}

std::size_t Tamanho(std::fstream& f) {
  f.clear();
  f.seekg(0, std::ios::end);
  const auto fim = f.tellg();
  return fim < 0 ? 0 : static_cast<std::size_t>(fim);
}

std::string LeRegistro(std::fstream& f, std::size_t linha, std::size_t r) {
  std::string registro(r, ' ');
  f.clear();
  f.seekg(static_cast<std::streamoff>(linha * r));
  f.read(registro.data(), static_cast<std::streamsize>(r));
  return registro;
}

// A piece of a file's new content: new bytes, or the old file's bytes [de, ate).
struct Trecho {
  std::string_view novo;
  std::size_t de = 0, ate = 0;
};

// Writes the file anew from its pieces, under a temporary name put in place of the old file
// only once whole: a full disk or a kill leaves the earlier file byte for byte. Closes the
// old file.
bool Reescreve(const std::string& nome, std::fstream& antigo,
               std::initializer_list<Trecho> trechos) {
  platform::WholeFile novo;
  bool ok = novo.Open(nome);
  std::vector<char> bloco;
  for (const Trecho& t : trechos) {
    if (!ok) break;
    ok = novo.Write(t.novo);
    antigo.clear();
    antigo.seekg(static_cast<std::streamoff>(t.de));
    for (std::size_t resta = t.ate > t.de ? t.ate - t.de : 0; ok && resta > 0;) {
      bloco.resize(std::min<std::size_t>(resta, 64 * 1024));
      ok = antigo.read(bloco.data(), static_cast<std::streamsize>(bloco.size())) &&
           novo.Write(bloco.data(), bloco.size());
      resta -= bloco.size();
    }
  }
  antigo.close();
  if (ok && novo.Commit()) return true;
  Rastreia(kSaida, "ERRO: GRAVAR ARQUIVO");
  return false;
}

std::string Cabecalho(const TipoPlu& t, std::size_t quantidade) {
  return MontaHeaderArquivo(t, static_cast<int>(quantidade)) + "\r\n";
}

// The record line (1-based, after the header) whose key field equals chave; 0 when none.
std::size_t Procura(std::fstream& f, const TipoPlu& t, std::string_view chave) {
  const std::size_t linhas = Tamanho(f) / t.registro;
  for (std::size_t i = 1; i < linhas; ++i) {
    if (LeRegistro(f, i, t.registro).compare(t.chave, t.larguraChave, chave) == 0) {
      Rastreia(kTexto, "Codigo encontrado");
      return i;
    }
  }
  return 0;
}

// Each output receives its field's width, without a terminator.
void Copia(const std::string& linha, std::span<const Saida> campos, std::span<char* const> saidas) {
  std::string registro = linha;
  for (std::size_t i = 0; i < campos.size() && i < saidas.size(); ++i) {
    if (saidas[i] == nullptr) continue;
    const Saida& c = campos[i];
    if (registro.size() < c.offset + c.largura) registro.resize(c.offset + c.largura, ' ');
    std::memcpy(saidas[i], registro.data() + c.offset, c.largura);
    Rastreia(kValor, registro.substr(c.offset, c.largura));
  }
}

struct Cursor {
  std::ifstream arquivo;
};

int Lista(const char* funcao, Arquivo a, Cursor& cursor, std::span<const Saida> campos,
          std::span<char* const> saidas) {
  Rastreia(kEntrada, funcao);
  const TipoPlu& t = Plu(a);
  if (!cursor.arquivo.is_open()) {
    const std::optional<std::string> nome = NomeArquivo(a);
    if (nome) cursor.arquivo.open(Caminho(*nome), std::ios::binary);
    if (!nome || !cursor.arquivo.is_open()) {
      cursor.arquivo = {};
      Rastreia(kSaida, "ERRO: ABRIR ARQUIVO");
      return kNaoAbriu;
    }
    LeLinha(cursor.arquivo, t.registro);  // the header
  }
  const std::string linha = LeLinha(cursor.arquivo, t.registro);
  if (linha.empty()) {
    cursor.arquivo = {};
    Rastreia(kSaida, "OK - FIM DE ARQUIVO");
    return kNaoHa;
  }
  Rastreia(kTexto, "Listando Elemento");
  Copia(linha, campos, saidas);
  Rastreia(kSaida, "OK - FALTA MAIS ITENS A SEREM LISTADOS");
  return kFeito;
}

int Cadastra(const char* funcao, Arquivo a, const std::optional<std::string>& registro) {
  Rastreia(kEntrada, funcao);
  if (!registro) return kParametroInvalido;
  const TipoPlu& t = Plu(a);
  const std::optional<std::string> nome = NomeArquivo(a);
  std::fstream f;
  if (!nome || !AbreEscrita(*nome, f)) {
    Rastreia(kSaida, "ERRO: ABRIR ARQUIVO");
    return kNaoAbriu;
  }
  // The header counts every record, the new one included; it takes the old header's place
  // and the record goes after all the file held.
  const std::size_t tamanho = Tamanho(f);
  const std::size_t linhas = tamanho / t.registro;
  const std::string cabecalho = Cabecalho(t, (linhas > 0 ? linhas - 1 : 0) + 1);
  if (!Reescreve(*nome, f,
                 {{cabecalho}, {{}, std::min(tamanho, t.registro), tamanho}, {*registro}}))
    return kNaoAbriu;
  Rastreia(kSaida, "OK");
  return kFeito;
}

// Opens the file of a change or a deletion (made when missing) and finds the record whose
// key field, as stored, is the key. kFeito with the file open and the record's line;
// otherwise the export's answer, traced.
int Localiza(const char* funcao, Arquivo a, const char* chave, const char* semChave,
             std::fstream& f, std::string& nome, std::size_t& linha) {
  Rastreia(kEntrada, funcao);
  const TipoPlu& t = Plu(a);
  if (chave == nullptr) {
    Rastreia(kSaida, semChave);
    return kSemChave;
  }
  const std::optional<std::string> n = NomeArquivo(a);
  if (!n || !AbreEscrita(*n, f)) {
    Rastreia(kSaida, "ERRO: ABRIR ARQUIVO");
    return kNaoAbriu;
  }
  nome = *n;
  linha = Procura(f, t, chave);
  if (linha == 0) {
    Rastreia(kSaida, t.naoEncontrado);
    return kNaoHa;
  }
  return kFeito;
}

int Altera(const char* funcao, Arquivo a, const char* chave,
           const std::optional<std::string>& registro) {
  const TipoPlu& t = Plu(a);
  if (!registro) {
    Rastreia(kEntrada, funcao);
    return kParametroInvalido;
  }
  std::fstream f;
  std::string nome;
  std::size_t linha = 0;
  const int r = Localiza(funcao, a, chave, t.semChave, f, nome, linha);
  if (r != kFeito) return r;
  const std::size_t inicio = linha * t.registro, tamanho = Tamanho(f);
  if (!Reescreve(nome, f, {{{}, 0, inicio}, {*registro}, {{}, inicio + t.registro, tamanho}}))
    return kNaoAbriu;
  Rastreia(kSaida, t.alterado);
  return kFeito;
}

int Elimina(const char* funcao, Arquivo a, const char* chave) {
  const TipoPlu& t = Plu(a);
  std::fstream f;
  std::string nome;
  std::size_t linha = 0;
  const int r = Localiza(funcao, a, chave, "ERRO - CODIGO IGUAL A NULL", f, nome, linha);
  if (r != kFeito) return r;
  // The records after it move one line up; the file ends after its last whole record.
  const std::size_t linhas = Tamanho(f) / t.registro;
  Rastreia(kTexto, "Deletando Ultima Linha");
  const std::string cabecalho = Cabecalho(t, linhas - 2);
  if (!Reescreve(nome, f, {{cabecalho}, {{}, t.registro, linha * t.registro},
                           {{}, (linha + 1) * t.registro, linhas * t.registro}}))
    return kNaoAbriu;
  Rastreia(kSaida, "OK");
  return kFeito;
}

int Consulta(const char* funcao, Arquivo a, const char* chave, std::span<const Saida> campos,
             std::span<char* const> saidas) {
  Rastreia(kEntrada, funcao);
  const TipoPlu& t = Plu(a);
  if (chave == nullptr) {
    Rastreia(kSaida, "ERRO - CODIGO IGUAL A NULL");
    return kSemChave;
  }
  const std::string procurada = Preenche(chave, static_cast<int>(t.larguraChave), ' ', false);
  const std::optional<std::string> nome = NomeArquivo(a);
  std::fstream f;
  if (nome) f.open(Caminho(*nome), std::ios::in | std::ios::binary);
  if (!nome || !f.is_open()) {
    Rastreia(kSaida, "ERRO: ABRIR ARQUIVO");
    return kNaoAbriu;
  }
  const std::size_t linha = Procura(f, t, procurada);
  if (linha == 0) {
    Rastreia(kSaida, t.naoEncontrado);
    return kNaoHa;
  }
  Copia(LeRegistro(f, linha, t.registro), campos, saidas);
  Rastreia(kSaida, "OK");
  return kFeito;
}

int Zera(const char* funcao, Arquivo a) {
  Rastreia(kEntrada, funcao);
  const std::optional<std::string> nome = NomeArquivo(a);
  if (!nome) return kNaoAbriu;
  if (!platform::RemoveFile(*nome)) {
    Rastreia(kSaida, "ERRO: DELETANDO ARQUIVO");
    return 0;
  }
  Rastreia(kSaida, "OK");
  return kFeito;
}

Cursor (&Cursores())[4] {
  static Cursor cursores[4];
  return cursores;
}

Cursor& CursorDe(Arquivo a) { return Cursores()[static_cast<int>(a)]; }

// The export's numbers and letters through the table of arguments (commands/argumentos.inc);
// a refusal is traced.
template <class... A>
bool Aceitos(const char* funcao, A... argumentos) {
  if (!ConfereArgumentos(funcao, argumentos...)) return true;
  Rastreia(kEntrada, funcao);
  Rastreia(kSaida, "ERRO - PARAMETRO INVALIDO");
  return false;
}

// A record from the arguments of `exportacao` (all of them, its record's from `primeiro`).
std::optional<std::string> Produto(const char* exportacao,
                                   std::initializer_list<const char*> argumentos,
                                   size_t primeiro = 0) {
  return MontaRegistro("Kestro_PT8800_MontaProduto", kRegistroProduto, exportacao, argumentos,
                       primeiro);
}
std::optional<std::string> Usuario(const char* exportacao,
                                   std::initializer_list<const char*> argumentos,
                                   size_t primeiro = 0) {
  return MontaRegistro("Kestro_PT8800_MontaUsuario", kRegistroUsuario, exportacao, argumentos,
                       primeiro);
}
std::optional<std::string> Convenio(const char* exportacao,
                                    std::initializer_list<const char*> argumentos,
                                    size_t primeiro = 0) {
  return MontaRegistro("Kestro_PT8800_MontaConvenio", kRegistroConvenio, exportacao, argumentos,
                       primeiro);
}

}  // namespace

std::optional<std::string> NomeArquivo(Arquivo arquivo) {
  const Local& l = kLocais[static_cast<int>(arquivo)];
  const std::string pasta = LeValor(l.chave, l.valorPasta);
  const std::string nome = l.nome != nullptr ? std::string(l.nome) : LeValor(kGeral, l.valorNome);
  if (pasta.size() + nome.size() > kNomeMaximo) return std::nullopt;
  return pasta + nome;
}

void FechaCursores() {
  for (Cursor& c : Cursores()) c.arquivo = {};
}

const TipoPlu& Plu(Arquivo arquivo) { return kPlus[static_cast<int>(arquivo)]; }

std::string MontaHeaderArquivo(const TipoPlu& tipo, int quantidade) {
  Rastreia(kEntrada, "Kestro_PT8800_MontaHeaderArquivo");
  Rastreia(kParametro, tipo.nome);
  Rastreia(kParametro, std::to_string(quantidade));
  char contagem[32];
  std::snprintf(contagem, sizeof contagem, ";%05d;00001;%05d;", quantidade, quantidade);
  std::string linha = std::string(tipo.cabecalho) + contagem + tipo.complemento;
  linha.resize(tipo.registro - 2, ' ');
  Rastreia(kValor, linha);
  return linha;
}

std::string LeLinha(std::istream& arquivo, std::size_t max) {
  std::string linha;
  char c;
  while (linha.size() < max && arquivo.get(c)) {
    linha += c;
    if (c == '\n' && linha.size() >= 2 && linha[linha.size() - 2] == '\r') break;
  }
  return linha;
}

}  // namespace kestro::pt8800

using namespace kestro::pt8800;

// ---- listing -------------------------------------------------------------------------

KESTRO_EXPORT int Kestro_PT8800_ListaProdutos(char* descricao, char* codigo, char* campo3,
                                              char* campo4, char* campo5, char* sinal,
                                              char* campo7, char* unidade, char* aliquota,
                                              char* campo10, char* campo11, char* campo12) {
  char* const saidas[] = {descricao, codigo,   campo3,  campo4,  campo5,  sinal,
                          campo7,    unidade,  aliquota, campo10, campo11, campo12};
  return Lista(__func__, Arquivo::Produtos, CursorDe(Arquivo::Produtos), kSaidasProduto, saidas);
}

KESTRO_EXPORT int Kestro_PT8800_ListaUsuarios(char* nome, char* cpf, char* codigoConvenio,
                                              char* codigo, char* campo5, char* campo6) {
  char* const saidas[] = {nome, cpf, codigoConvenio, codigo, campo5, campo6};
  return Lista(__func__, Arquivo::Usuarios, CursorDe(Arquivo::Usuarios), kSaidasUsuario, saidas);
}

KESTRO_EXPORT int Kestro_PT8800_ListaProdutosVendidos(
    char* descricao, char* codigo, char* campo3, char* campo4, char* campo5, char* sinal,
    char* campo7, char* unidade, char* aliquota, char* campo10, char* campo11, char* campo12,
    char* vendido1, char* vendido2, char* vendido3) {
  char* const saidas[] = {descricao, codigo,  campo3,  campo4,  campo5,   sinal,
                          campo7,    unidade, aliquota, campo10, campo11, campo12,
                          vendido1,  vendido2, vendido3};
  return Lista(__func__, Arquivo::ProdutosVendidos, CursorDe(Arquivo::ProdutosVendidos),
               kSaidasVendidos, saidas);
}

KESTRO_EXPORT int Kestro_PT8800_ListaConvenios(char* nome, char* cnpj, char* ie, char* endereco,
                                               char* codigo, char* campo6, char* campo7) {
  char* const saidas[] = {nome, cnpj, ie, endereco, codigo, campo6, campo7};
  return Lista(__func__, Arquivo::Convenios, CursorDe(Arquivo::Convenios), kSaidasConvenio,
               saidas);
}

// ---- registering ---------------------------------------------------------------------

KESTRO_EXPORT int Kestro_PT8800_CadastrarProdutos(const char* descricao, const char* codigo,
                                                  const char* campo3, const char* campo4,
                                                  const char* campo5, const char* sinal,
                                                  const char* campo7, const char* unidade,
                                                  const char* aliquota, const char* campo10,
                                                  const char* campo11, const char* campo12) {
  if (!Aceitos(__func__, descricao, codigo, campo3, campo4, campo5, sinal, campo7, unidade,
               aliquota, campo10, campo11, campo12))
    return kParametroInvalido;
  return Cadastra(__func__, Arquivo::Produtos,
                  Produto(__func__, {descricao, codigo, campo3, campo4, campo5, sinal, campo7,
                                     unidade, aliquota, campo10, campo11, campo12}));
}

KESTRO_EXPORT int Kestro_PT8800_CadastrarUsuarios(const char* nome, const char* cpf,
                                                  const char* codigoConvenio, const char* codigo,
                                                  const char* campo5, const char* campo6) {
  if (!Aceitos(__func__, nome, cpf, codigoConvenio, codigo, campo5, campo6))
    return kParametroInvalido;
  return Cadastra(__func__, Arquivo::Usuarios,
                  Usuario(__func__, {nome, cpf, codigoConvenio, codigo, campo5, campo6}));
}

KESTRO_EXPORT int Kestro_PT8800_CadastrarConvenios(const char* nome, const char* cnpj,
                                                   const char* ie, const char* endereco,
                                                   const char* codigo, const char* campo6,
                                                   const char* campo7) {
  if (!Aceitos(__func__, nome, cnpj, ie, endereco, codigo, campo6, campo7))
    return kParametroInvalido;
  return Cadastra(__func__, Arquivo::Convenios,
                  Convenio(__func__, {nome, cnpj, ie, endereco, codigo, campo6, campo7}));
}

// ---- changing ------------------------------------------------------------------------

KESTRO_EXPORT int Kestro_PT8800_AlterarProdutos(const char* chave, const char* descricao,
                                                const char* codigo, const char* campo3,
                                                const char* campo4, const char* campo5,
                                                const char* sinal, const char* campo7,
                                                const char* unidade, const char* aliquota,
                                                const char* campo10, const char* campo11,
                                                const char* campo12) {
  if (!Aceitos(__func__, chave, descricao, codigo, campo3, campo4, campo5, sinal, campo7,
               unidade, aliquota, campo10, campo11, campo12))
    return kParametroInvalido;
  return Altera(__func__, Arquivo::Produtos, chave,
                Produto(__func__, {chave, descricao, codigo, campo3, campo4, campo5, sinal, campo7,
                                   unidade, aliquota, campo10, campo11, campo12},
                        1));
}

KESTRO_EXPORT int Kestro_PT8800_AlterarUsuarios(const char* chave, const char* nome,
                                                const char* cpf, const char* codigoConvenio,
                                                const char* codigo, const char* campo5,
                                                const char* campo6) {
  if (!Aceitos(__func__, chave, nome, cpf, codigoConvenio, codigo, campo5, campo6))
    return kParametroInvalido;
  return Altera(__func__, Arquivo::Usuarios, chave,
                Usuario(__func__, {chave, nome, cpf, codigoConvenio, codigo, campo5, campo6}, 1));
}

KESTRO_EXPORT int Kestro_PT8800_AlterarConvenios(const char* chave, const char* nome,
                                                 const char* cnpj, const char* ie,
                                                 const char* endereco, const char* codigo,
                                                 const char* campo6, const char* campo7) {
  if (!Aceitos(__func__, chave, nome, cnpj, ie, endereco, codigo, campo6, campo7))
    return kParametroInvalido;
  return Altera(__func__, Arquivo::Convenios, chave,
                Convenio(__func__, {chave, nome, cnpj, ie, endereco, codigo, campo6, campo7}, 1));
}

// ---- deleting ------------------------------------------------------------------------

KESTRO_EXPORT int Kestro_PT8800_EliminarProdutos(const char* chave) {
  return Elimina(__func__, Arquivo::Produtos, chave);
}
KESTRO_EXPORT int Kestro_PT8800_EliminarUsuarios(const char* chave) {
  return Elimina(__func__, Arquivo::Usuarios, chave);
}
KESTRO_EXPORT int Kestro_PT8800_EliminarConvenios(const char* chave) {
  return Elimina(__func__, Arquivo::Convenios, chave);
}

// ---- looking up ----------------------------------------------------------------------

KESTRO_EXPORT int Kestro_PT8800_ConsultarProdutos(const char* chave, char* descricao,
                                                  char* campo3, char* campo4, char* campo5,
                                                  char* sinal, char* campo7, char* unidade,
                                                  char* aliquota, char* campo10, char* campo11,
                                                  char* campo12) {
  static const std::vector<Saida> campos = SemCodigo(kSaidasProduto);
  char* const saidas[] = {descricao, campo3,  campo4,  campo5,  sinal,  campo7,
                          unidade,   aliquota, campo10, campo11, campo12};
  return Consulta(__func__, Arquivo::Produtos, chave, campos, saidas);
}

KESTRO_EXPORT int Kestro_PT8800_ConsultarProdutosVendidos(
    const char* chave, char* descricao, char* campo3, char* campo4, char* campo5, char* sinal,
    char* campo7, char* unidade, char* aliquota, char* campo10, char* campo11, char* campo12,
    char* vendido1, char* vendido2, char* vendido3) {
  static const std::vector<Saida> campos = SemCodigo(kSaidasVendidos);
  char* const saidas[] = {descricao, campo3,  campo4,  campo5,  sinal,    campo7,   unidade,
                          aliquota,  campo10, campo11, campo12, vendido1, vendido2, vendido3};
  return Consulta(__func__, Arquivo::ProdutosVendidos, chave, campos, saidas);
}

KESTRO_EXPORT int Kestro_PT8800_ConsultarUsuarios(const char* chave, char* nome, char* cpf,
                                                  char* codigoConvenio, char* codigo,
                                                  char* campo5, char* campo6) {
  char* const saidas[] = {nome, cpf, codigoConvenio, codigo, campo5, campo6};
  return Consulta(__func__, Arquivo::Usuarios, chave, kSaidasUsuario, saidas);
}

KESTRO_EXPORT int Kestro_PT8800_ConsultarConvenios(const char* chave, char* nome, char* cnpj,
                                                   char* ie, char* endereco, char* codigo,
                                                   char* campo6, char* campo7) {
  char* const saidas[] = {nome, cnpj, ie, endereco, codigo, campo6, campo7};
  return Consulta(__func__, Arquivo::Convenios, chave, kSaidasConvenio, saidas);
}

// ---- erasing -------------------------------------------------------------------------

KESTRO_EXPORT int Kestro_PT8800_ZerarProdutos() { return Zera(__func__, Arquivo::Produtos); }
KESTRO_EXPORT int Kestro_PT8800_ZerarUsuarios() { return Zera(__func__, Arquivo::Usuarios); }
KESTRO_EXPORT int Kestro_PT8800_ZerarConvenios() { return Zera(__func__, Arquivo::Convenios); }
KESTRO_EXPORT int Kestro_PT8800_ZerarProdutosVendidos() {
  return Zera(__func__, Arquivo::ProdutosVendidos);
}
KESTRO_EXPORT int Kestro_PT8800_ZerarR60MA() { return Zera(__func__, Arquivo::R60MA); }
KESTRO_EXPORT int Kestro_PT8800_ZerarR60D() { return Zera(__func__, Arquivo::R60D); }
KESTRO_EXPORT int Kestro_PT8800_ZerarR60R() { return Zera(__func__, Arquivo::R60R); }
