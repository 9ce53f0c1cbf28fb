// The QM4406 record writers. Every answer is checked before a field is taken from it, every
// walk over memory blocks has an end, and a writer that cannot finish removes its file, so
// a record file on disk is always a whole one.
#include "images/qm4406_registros.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "images/bcd.h"
#include "images/linha_registro.h"
#include "link/registry_exports.h"
#include "link/transport.h"
#include "mfd/arquivo_registro.h"
#include "mfd/rastreio.h"
#include "platform/whole_file.h"

namespace kestro::qm4406 {
namespace {

constexpr int kGravado = 1;
constexpr int kFalhou = 0;
constexpr int kOcupado = 0;
constexpr int kParametroInvalido = -2;
constexpr size_t kMaxCodigo = 3;

// A register query: its bytes, the answer length the transport checks (0: any), and the
// length the writers need (the last position they read and the closing CR). The counters
// answer whole in one of two forms (755 bytes, or the 768 that reach the currency symbol,
// LeContadores); the MT totals in 60, their grand total the 18 characters before the CR.
// The owner's text has no length of its own: it is whole when its end mark 0xFF closes it.
struct Consulta {
  uint8_t bytes[4];
  size_t tamanho;
  int esperado;
  size_t minimo;
};
constexpr Consulta kIdentificacao{{0x1B, 0xE9}, 2, 125, 103};
constexpr Consulta kRegistrosUsuario{{0x1B, 0xC4, '0', '0'}, 4, 89, 79};
constexpr size_t kContadoresSemMoeda = 755;
constexpr size_t kContadoresComMoeda = 768;
constexpr Consulta kContadores{{0x1B, 0xED}, 2, 0, kContadoresSemMoeda};
constexpr Consulta kTotaisMT{{0x1B, 0xEB}, 2, 60, 60};
constexpr size_t kGrandeTotalMT = 41;
constexpr Consulta kTotaisMF{{0x1B, 0xEC}, 2, 421, 25};
constexpr Consulta kNomeEndereco{{0x1B, 0xE8}, 2, 0, 11};

// Memory blocks: ':', the 4 characters of the block number, 256 bytes of memory, CR (the
// reduction record's last totalizer ends at position 260).
constexpr size_t kTamanhoBloco = 256;
constexpr size_t kInicioBloco = 5;
constexpr size_t kRespostaBloco = kInicioBloco + kTamanhoBloco + 1;
constexpr int kBlocoVersoes = 0x0001;
constexpr int kBlocoUsuarios = 0x0003;
constexpr int kBlocoCodificacaoGT = 0x0016;
constexpr int kPrimeiraReducao = 0x0020;
constexpr size_t kRegistroUsuario = 96;
constexpr size_t kRegistroCodificacao = 16;
// A version record holds 9 bytes; the list steps by 16, as the image of the newer
// generation lays its version entries out.
constexpr size_t kRegistroVersao = 16;
constexpr uint8_t kVazio = 0xFF;
constexpr uint8_t kFimPares = 0xFE;

// Reduction record (answer positions).
constexpr size_t kData = 5, kHora = 8, kCrz = 11, kCro = 13, kCoo = 15, kVendaBruta = 19;
constexpr size_t kValoresParciais = 89, kPares = 201;
constexpr int kMaxPares = 16;

// The fixed totalizers of an E13 group in their order; position 0: none on this printer.
struct Totalizador {
  const char* nome;
  size_t pos;
};
constexpr Totalizador kTotalizadores[] = {
    {"FF   ", 68},  {"II   ", 75},  {"NN   ", 82}, {"FS   ", 233}, {"IS   ", 240},
    {"NS   ", 247}, {"OPNF ", 254}, {"DT   ", 26}, {"DS   ", 33},  {"DO   ", 0},
    {"AT   ", 54},  {"AS   ", 61},  {"AO   ", 0},  {"Can-T", 40},  {"Can-S", 47},
    {"Can-O", 0},   {"IOF  ", 0},
};

// One answer as the transport left it, up to and with its closing CR.
class RespostaConsulta {
 public:
  explicit RespostaConsulta(std::string bytes) : b_(std::move(bytes)) {}
  // A record read from memory, its fields at their record positions.
  static RespostaConsulta DeRegistro(const std::string& bytes) { return RespostaConsulta(bytes + "\r"); }
  uint8_t Byte(size_t i) const { return i < b_.size() ? static_cast<uint8_t>(b_[i]) : 0; }
  // True when position i lies before the closing CR.
  bool Contem(size_t i) const { return i + 1 < b_.size(); }
  size_t Fim() const { return b_.size() - 1; }
  // The answer's length, its closing CR included.
  size_t Tamanho() const { return b_.size(); }
  // n characters from ini (fewer at the closing CR), up to a zero byte, controls as blanks.
  std::string Trecho(size_t ini, size_t n) const {
    if (ini >= Fim()) return {};
    return TextoFixo(b_.data() + ini, std::min(n, Fim() - ini));
  }
  std::string Texto(size_t ini, size_t fim) const { return Trecho(ini, fim + 1 - ini); }
  // n bytes from ini as they came (fewer at the closing CR).
  std::string Bytes(size_t ini, size_t n) const {
    return ini < Fim() ? b_.substr(ini, std::min(n, Fim() - ini)) : std::string();
  }
  std::string Bcd(size_t pos, size_t n) const {
    std::string d;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t x = Byte(pos + i);
      d += DigitosBcd(&x, 1);
    }
    return d;
  }
  // DD MM YY as 20YYMMDD.
  std::string DataBcd(size_t pos) const { return "20" + Bcd(pos + 2, 1) + Bcd(pos + 1, 1) + Bcd(pos, 1); }
  // A 14-digit value as its last 13 digits.
  std::string Valor13(size_t pos) const { return Bcd(pos, 7).substr(1); }

 private:
  std::string b_;
};

std::optional<RespostaConsulta> Pergunta(const uint8_t* bytes, size_t tamanho, int esperado,
                                         size_t minimo) {
  if (Encerrando()) return std::nullopt;
  if (Kestro_Comunic_EnviarCmdSemImpressao(bytes, tamanho, esperado) != 1) return std::nullopt;
  const char* r = kestro::Resposta().BufferResposta;
  if (r[0] != ':' || r[1] == 'E') return std::nullopt;
  // An answer of known length was taken whole by the transport (a memory block may hold
  // 0x0D); the others end at their first CR.
  size_t n = static_cast<size_t>(esperado);
  if (esperado <= 0) {
    const void* cr = std::memchr(r, '\r', kTamanhoResposta);
    if (cr == nullptr) return std::nullopt;
    n = static_cast<size_t>(static_cast<const char*>(cr) - r) + 1;
  }
  if (n < minimo || r[n - 1] != '\r') return std::nullopt;
  return RespostaConsulta(std::string(r, n));
}

std::optional<RespostaConsulta> Pergunta(const Consulta& c) {
  return Pergunta(c.bytes, c.tamanho, c.esperado, c.minimo);
}

// The two forms of the counters answer: without the currency symbol (755 bytes) or reaching
// it (768). A 768-byte answer cut to 755 looks like the other form, so a printer's form is
// decided once, from two answers that agree; an answer of the other form, or of any other
// length, is cut.
enum class FormaContadores : uint8_t { SemMoeda, ComMoeda };

std::optional<FormaContadores> FormaDe(const RespostaConsulta& r) {
  if (r.Tamanho() == kContadoresSemMoeda) return FormaContadores::SemMoeda;
  if (r.Tamanho() == kContadoresComMoeda) return FormaContadores::ComMoeda;
  return std::nullopt;
}

// The counters answer of the printer with this serial number, whole in its printer's form.
std::optional<RespostaConsulta> LeContadores(const std::string& serie) {
  static std::map<std::string, FormaContadores> formas;
  const auto r = Pergunta(kContadores);
  const auto forma = r ? FormaDe(*r) : std::nullopt;
  if (!forma) return std::nullopt;
  if (const auto f = formas.find(serie); f != formas.end())
    return f->second == *forma ? r : std::nullopt;
  const auto segunda = Pergunta(kContadores);
  if (!segunda || FormaDe(*segunda) != forma) return std::nullopt;
  formas.emplace(serie, *forma);
  return segunda;
}

// The block number a block answer names (four hexadecimal digits of either case after ':'),
// -1 when they are not.
int NumeroBloco(const RespostaConsulta& r) {
  int numero = 0;
  for (size_t i = 1; i < kInicioBloco; ++i) {
    const uint8_t c = r.Byte(i);
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    numero = numero * 16 + d;
  }
  return numero;
}

std::optional<RespostaConsulta> LeBloco(int bloco) {
  char comando[8];
  comando[0] = '\x1B';
  comando[1] = '\xC5';
  std::snprintf(comando + 2, sizeof comando - 2, "%04x", static_cast<unsigned>(bloco & 0xFFFF));
  auto r = Pergunta(reinterpret_cast<const uint8_t*>(comando), 6, static_cast<int>(kRespostaBloco),
                    kRespostaBloco);
  // The answer names its block: another block's (a late or repeated answer) would put its
  // bytes in this one's place.
  if (r && NumeroBloco(*r) != (bloco & 0xFFFF)) {
    mfd::Rastreio("ERRO: RESPOSTA DE OUTRO BLOCO", 4);
    return std::nullopt;
  }
  return r;
}

// Text field: blank-filled, a longer value cut. Numeric field: zero-filled on the left.
std::string Texto(std::string v, size_t largura) {
  v.resize(largura, ' ');
  return v;
}
std::string Numero(const std::string& v, size_t largura) {
  if (v.size() >= largura) return v.substr(0, largura);
  return std::string(largura - v.size(), '0') + v;
}
std::string Zeros(size_t n) { return std::string(n, '0'); }
std::string DoisDigitos(int n) {
  char t[16];
  std::snprintf(t, sizeof t, "%02d", n);
  return t;
}

std::string SemSeparadores(const std::string& texto, std::string_view separadores) {
  std::string out;
  for (char c : texto)
    if (separadores.find(c) == std::string_view::npos) out += c;
  return out;
}
constexpr std::string_view kSeparadoresCnpj = " -./";
constexpr std::string_view kSeparadoresIeE04 = " ./";

// DDMMYY digits as 20YYMMDD.
std::string DataTexto(std::string ddmmyy) {
  ddmmyy.resize(6, ' ');
  return "20" + ddmmyy.substr(4, 2) + ddmmyy.substr(2, 2) + ddmmyy.substr(0, 2);
}

// Type and the 41-character prefix of E02 to E13.
std::string Prefixo(const char* tipo) {
  const ValoresE01& v = Valores();
  return tipo + Texto(v.serie, 20) + Texto(v.letra, 1) + Texto(v.modelo, 20);
}

// Common frame of a writer: the file written under a temporary name in the record folder
// and put in place only once the body finished, so that a writer that cannot finish
// leaves the earlier file as it was and never a part of one.
template <class Corpo>
int Grava(const std::string& pasta, const char* nome, Corpo corpo) {
  platform::SweepBeside(pasta + nome);  // what a writer killed here left
  platform::WholeFile arquivo;
  if (!arquivo.Open(pasta + nome)) {
    mfd::Rastreio("INVALID HANDLE  - ABRIR ARQUIVO", 3);
    mfd::Rastreio("ERRO: ABRIR ARQUIVO", 4);
    return kErroAbrirArquivo;
  }
  const bool feito =
      corpo([&arquivo](const std::string& linha) { return arquivo.Write(linha + "\r\n"); });
  if (!feito) return kFalhou;
  if (!arquivo.Commit()) {
    mfd::Rastreio("ERRO: GRAVAR ARQUIVO", 4);
    return kFalhou;
  }
  return kGravado;
}

// The printer memory as its blocks hold it, each block asked once.
class Memoria {
 public:
  // n bytes from the address; nothing when a block's query failed.
  std::optional<std::string> Le(size_t endereco, size_t n) {
    std::string bytes;
    while (bytes.size() < n) {
      const size_t a = endereco + bytes.size();
      const int numero = static_cast<int>(a / kTamanhoBloco);
      auto b = blocos_.find(numero);
      if (b == blocos_.end()) {
        const std::optional<RespostaConsulta> r = LeBloco(numero);
        if (!r) return std::nullopt;
        b = blocos_.emplace(numero, r->Bytes(kInicioBloco, kTamanhoBloco)).first;
      }
      const std::string pedaco = b->second.substr(a % kTamanhoBloco, n - bytes.size());
      if (pedaco.empty()) return std::nullopt;
      bytes += pedaco;
    }
    return bytes;
  }

 private:
  std::map<int, std::string> blocos_;
};

// The user records from block 0x0003 on, up to the first empty one; a list longer than one
// block goes on into the next. None when a query failed or the list runs into the GT
// codifications without its end.
std::optional<std::vector<RespostaConsulta>> LeUsuarios() {
  constexpr size_t kInicio = kTamanhoBloco * kBlocoUsuarios;
  constexpr size_t kFim = kTamanhoBloco * kBlocoCodificacaoGT;
  Memoria memoria;
  std::vector<RespostaConsulta> usuarios;
  for (size_t a = kInicio; a < kFim; a += kRegistroUsuario) {
    const std::optional<std::string> primeiro = memoria.Le(a, 1);
    if (!primeiro) return std::nullopt;
    if (static_cast<uint8_t>((*primeiro)[0]) == kVazio) return usuarios;
    if (a + kRegistroUsuario > kFim) return std::nullopt;
    const std::optional<std::string> registro = memoria.Le(a, kRegistroUsuario);
    if (!registro) return std::nullopt;
    usuarios.push_back(RespostaConsulta::DeRegistro(*registro));
  }
  return std::nullopt;
}

// The owner's name (at most 32 characters from position 9, up to a line end) and the
// address after the first LF that follows it (right after the name when there is none), up
// to 0xFF, at most 120 bytes, line ends as blanks.
void NomeEndereco(const RespostaConsulta& r, std::string& nome, std::string& endereco) {
  constexpr size_t kInicioNome = 9;
  auto fimTexto = [](uint8_t c) { return c == '\r' || c == '\n' || c == kVazio || c == 0; };
  size_t p = kInicioNome;
  while (p < r.Fim() && p < kInicioNome + 32 && !fimTexto(r.Byte(p))) ++p;
  nome = p > kInicioNome ? r.Texto(kInicioNome, p - 1) : std::string();
  size_t a = p;
  for (size_t i = p; i < r.Fim(); ++i)
    if (r.Byte(i) == '\n') {
      a = i + 1;
      break;
    }
  size_t e = a;
  while (e < r.Fim() && e < a + 120 && r.Byte(e) != kVazio && r.Byte(e) != 0) ++e;
  endereco = r.Trecho(a, e - a);
}

// The name of rate pair (b0, b1): T and four digits for b0 0 to 99, S and four digits for b0
// -16 and below; none for a pair that names no rate (an empty slot).
std::optional<std::string> CodigoAliquota(int b0, int b1, char tipo) {
  if (b1 < 0 || b1 > 99) return std::nullopt;
  const int n = tipo == 'T' ? b0 : -16 - b0;
  if (tipo == 'T' ? (b0 < 0 || b0 > 99) : (b0 > -16 || n > 99)) return std::nullopt;
  char t[8];
  std::snprintf(t, sizeof t, "%c%02d%02d", tipo, n, b1);
  return std::string(t);
}

// Walks the reduction blocks from 0x20 to the empty one. False when a query failed, the
// visitor failed, or the memory's last block came without the empty mark.
template <class Visita>
bool PercorreReducoes(Visita visita) {
  for (int bloco = kPrimeiraReducao;; ++bloco) {
    const std::optional<RespostaConsulta> b = LeBloco(bloco);
    if (!b) return false;
    if (b->Byte(kInicioBloco) == kVazio) return true;
    if (!visita(*b)) return false;
    if (bloco >= UltimoBloco()) return false;
  }
}

template <class EscreveLinha>
bool GrupoE13(const RespostaConsulta& b, const std::string& crz, EscreveLinha& linha) {
  const std::string cabeca = Prefixo("E13") + "01" + crz;
  int pares = 0;
  while (pares < kMaxPares && !(b.Byte(kPares + 2 * pares) == kFimPares &&
                                b.Byte(kPares + 2 * pares + 1) == kFimPares))
    ++pares;
  for (char tipo : {'T', 'S'})
    for (int i = 0; i < pares; ++i) {
      const int b0 = static_cast<int8_t>(b.Byte(kPares + 2 * i));
      const int b1 = static_cast<int8_t>(b.Byte(kPares + 2 * i + 1));
      const std::optional<std::string> codigo = CodigoAliquota(b0, b1, tipo);
      if (codigo && !linha(cabeca + *codigo + b.Valor13(kValoresParciais + 7 * i))) return false;
    }
  for (const Totalizador& t : kTotalizadores)
    if (!linha(cabeca + t.nome + (t.pos == 0 ? Zeros(13) : b.Valor13(t.pos)))) return false;
  return true;
}

int E01(const std::string& pasta, const char* codigo) {
  if (codigo == nullptr || strnlen(codigo, kMaxCodigo + 1) > kMaxCodigo) return kParametroInvalido;
  return Grava(pasta, "E1.txt", [codigo](auto linha) {
    ValoresE01& v = Valores();
    v = ValoresE01{};
    const auto id = Pergunta(kIdentificacao);
    if (!id) return false;
    v.serie = Texto(id->Texto(53, 72), 20);
    v.letra = Texto(id->Texto(73, 73), 1);
    v.modelo = Texto(id->Texto(26, 32), 20);
    const auto usuario = Pergunta(kRegistrosUsuario);
    if (!usuario) return false;
    v.cnpj = Numero(SemSeparadores(usuario->Texto(18, 37), kSeparadoresCnpj), 14);
    v.ie = Texto(SemSeparadores(usuario->Texto(58, 77), kSeparadoresCnpj), 14);
    v.data = DataTexto(usuario->Texto(6, 11));
    v.hora = Texto(usuario->Texto(12, 17), 6);
    const auto contadores = LeContadores(v.serie);
    if (!contadores) return false;
    v.contadorA = Numero(contadores->Texto(6, 8), 6);
    v.contadorB = Numero(contadores->Texto(9, 12), 6);
    v.contadorC = Numero(contadores->Texto(19, 24), 6);
    v.contadorD = Numero(contadores->Texto(25, 30), 6);
    v.contadorE = Numero(contadores->Texto(31, 36), 6);
    v.contadorF = Numero(contadores->Texto(37, 42), 6);
    v.moeda = contadores->Texto(765, 766);  // empty in the 755-byte answer
    const auto mt = Pergunta(kTotaisMT);
    if (!mt) return false;
    v.gtMT = Numero(mt->Trecho(kGrandeTotalMT, 18), 18);
    const auto mf = Pergunta(kTotaisMF);
    if (!mf) return false;
    v.gtMF = Numero(mf->Texto(6, 23), 18);
    return linha("E01" + v.serie + v.letra + "ECF-IF " + Texto(id->Texto(6, 25), 20) + v.modelo +
                 Texto(id->Texto(80, 85), 10) + DataTexto(id->Texto(89, 94)) +
                 Texto(id->Texto(96, 101), 6) + Numero(id->Texto(86, 88), 3) + v.cnpj + "2" +
                 "2" + Texto(codigo, 3));
  });
}

int E02(const std::string& pasta, const char* codigo) {
  const bool mt = codigo != nullptr && std::strcmp(codigo, "MT") == 0;
  return Grava(pasta, "E2.txt", [mt](auto linha) {
    ContagemUsuarios() = 0;  // unknown until the memory shows it
    const auto resposta = Pergunta(kNomeEndereco);
    // The owner's text ends with 0xFF before the CR: without it the text was cut.
    if (!resposta || resposta->Byte(resposta->Fim() - 1) != kVazio) return false;
    std::string nome, endereco;
    NomeEndereco(*resposta, nome, endereco);
    const auto usuarios = LeUsuarios();
    if (!usuarios) return false;
    ContagemUsuarios() = static_cast<int>(usuarios->size());
    const ValoresE01& v = Valores();
    return linha(Prefixo("E02") + Numero(v.cnpj, 14) + Texto(v.ie, 14) + Texto(nome, 40) +
                 Texto(endereco, 120) + Texto(v.data, 8) + Texto(v.hora, 6) +
                 Numero(v.contadorA, 6) + Numero(mt ? v.gtMT : v.gtMF, 18) +
                 DoisDigitos(ContagemUsuarios()));
  });
}

int E03(const std::string& pasta, const char*) {
  return Grava(pasta, "E3.txt", [](auto linha) {
    return linha(Prefixo("E03") + "00" + std::string(8, ' ') + std::string(6, ' ') + Zeros(14) +
                 std::string(14, ' ') + Zeros(18));
  });
}

int E04(const std::string& pasta, const char*) {
  // One user: E02 holds it all.
  if (!RegistroTemArquivo(4)) return kGravado;
  return Grava(pasta, "E4.txt", [](auto linha) {
    const auto usuarios = LeUsuarios();
    if (!usuarios || usuarios->size() < static_cast<size_t>(ContagemUsuarios())) return false;
    for (int i = 1; i <= ContagemUsuarios(); ++i) {
      const RespostaConsulta& u = (*usuarios)[static_cast<size_t>(i - 1)];
      const std::string cnpj = SemSeparadores(u.Texto(32, 51), kSeparadoresCnpj);
      const std::string ie = SemSeparadores(u.Texto(52, 71), kSeparadoresIeE04);
      if (!linha(Prefixo("E04") + DoisDigitos(i) + u.DataBcd(0) + u.Bcd(3, 3) + Numero(cnpj, 14) +
                 Texto(ie, 14) + Zeros(6) + Zeros(18)))
        return false;
    }
    return true;
  });
}

int E05(const std::string& pasta, const char*) {
  return Grava(pasta, "E5.txt", [](auto linha) {
    for (int i = 1; i <= ContagemUsuarios(); ++i) {
      const auto bloco = LeBloco(kBlocoCodificacaoGT);
      if (!bloco) return false;
      const size_t p = kInicioBloco + kRegistroCodificacao * static_cast<size_t>(i - 1);
      if (!bloco->Contem(p + kRegistroCodificacao - 1)) return false;
      std::string codificacao;
      for (size_t k = 6; k < kRegistroCodificacao; ++k) {
        const uint8_t c = bloco->Byte(p + k);
        if (c != 0) codificacao += TextoFixo(reinterpret_cast<const char*>(&c), 1);
      }
      if (!linha(Prefixo("E05") + Numero(Valores().cnpj, 14) + bloco->DataBcd(p) +
                 bloco->Bcd(p + 3, 3) + codificacao))
        return false;
    }
    return true;
  });
}

int E06(const std::string& pasta, const char*) {
  return Grava(pasta, "E6.txt", [](auto linha) {
    const auto bloco = LeBloco(kBlocoUsuarios);
    if (!bloco) return false;
    const std::string cnpj = Numero(SemSeparadores(bloco->Texto(37, 56), kSeparadoresCnpj), 14);
    for (int i = 1; i <= ContagemUsuarios(); ++i)
      if (!linha(Prefixo("E06") + cnpj + Zeros(8) + Zeros(6) + Texto(Valores().moeda, 4)))
        return false;
    return true;
  });
}

int E07(const std::string& pasta, const char*) {
  return Grava(pasta, "E7.txt", [](auto linha) {
    const auto bloco = LeBloco(kBlocoVersoes);
    if (!bloco) return false;
    for (size_t p = kInicioBloco;; p += kRegistroVersao) {
      // A list that runs past the block without its empty mark goes on where we cannot see.
      if (!bloco->Contem(p)) return false;
      if (bloco->Byte(p) == kVazio) return true;
      if (!bloco->Contem(p + 8)) return false;
      if (!linha(Prefixo("E07") + Texto(bloco->Texto(p, p + 5), 10) + bloco->DataBcd(p + 6)))
        return false;
    }
  });
}

int E09(const std::string& pasta, const char*) {
  return Grava(pasta, "E9.txt", [](auto linha) {
    std::string ultimo;
    return PercorreReducoes([&](const RespostaConsulta& b) {
      const std::string cro = "00" + b.Bcd(kCro, 2);
      if (cro == ultimo) return true;
      ultimo = cro;
      return linha(Prefixo("E09") + cro + b.DataBcd(kData) + b.Bcd(kHora, 3) + "N");
    });
  });
}

int E11(const std::string& pasta, const char*) {
  return Grava(pasta, "E11.txt", [](auto linha) {
    const ValoresE01& v = Valores();
    return linha(Prefixo("E11") + Numero(v.contadorB, 6) + Numero(v.contadorA, 6) +
                 Numero(v.contadorC, 6) + Numero(v.contadorD, 6) + Numero(v.contadorE, 6) +
                 Zeros(6) + Zeros(6) + Numero(v.contadorF, 6) + Zeros(6) + Zeros(6) +
                 Numero(v.gtMT, 18));
  });
}

int E12(const std::string& pasta, const char*) {
  return Grava(pasta, "E12.txt", [](auto linha) {
    std::string ultimo;
    return PercorreReducoes([&](const RespostaConsulta& b) {
      const std::string crz = "00" + b.Bcd(kCrz, 2);
      const std::string cro = "00" + b.Bcd(kCro, 2);
      if (crz == ultimo || cro == "000000") return true;
      ultimo = crz;
      const std::string data = b.DataBcd(kData);
      return linha(Prefixo("E12") + "01" + crz + b.Bcd(kCoo, 4).substr(2) + cro + data + data +
                   b.Bcd(kHora, 3) + b.Bcd(kVendaBruta, 7) + "N");
    });
  });
}

int E13(const std::string& pasta, const char*) {
  return Grava(pasta, "E13.txt", [](auto linha) {
    std::string ultimo;
    return PercorreReducoes([&](const RespostaConsulta& b) {
      const std::string crz = "00" + b.Bcd(kCrz, 2);
      if (crz == ultimo || crz == "000000" || b.Byte(kPares) == kFimPares) return true;
      ultimo = crz;
      return GrupoE13(b, crz, linha);
    });
  });
}

// The detail-tape records cannot be read through these queries: created empty.
template <int k>
int Vazio(const std::string& pasta, const char*) {
  const std::string nome = "E" + std::to_string(k) + ".txt";
  return Grava(pasta, nome.c_str(), [](auto) { return true; });
}

using Escritor = int (*)(const std::string&, const char*);
// By record number; E08 and E10 have none.
constexpr Escritor kEscritores[17] = {
    nullptr, E01, E02, E03, E04, E05, E06, E07, nullptr, E09, nullptr, E11, E12, E13,
    Vazio<14>, Vazio<15>, Vazio<16>,
};

std::atomic<bool>& Ocupado() {
  static std::atomic<bool> ocupado{false};
  return ocupado;
}

// An export's writer, in the folder stored, unless a transfer or another writer runs.
int Exporta(int k, const char* codigo) {
  Ocupacao ocupacao;
  if (!ocupacao.Tomada()) return kOcupado;
  std::string pasta;
  if (!PastaRegistros(pasta)) {
    mfd::Rastreio("ERRO: ABRIR ARQUIVO", 4);
    return kErroAbrirArquivo;
  }
  return EscreveRegistro(k, pasta, codigo);
}

}  // namespace

ValoresE01& Valores() {
  static ValoresE01 valores;
  return valores;
}

int& ContagemUsuarios() {
  static int contagem = 0;
  return contagem;
}

int& UltimoBloco() {
  static int ultimo = 0x0FFF;
  return ultimo;
}

std::atomic<bool>& Encerrando() {
  static std::atomic<bool> encerrando{false};
  return encerrando;
}

bool PastaRegistros(std::string& pasta) {
  char valor[2000] = {};
  Kestro_Registry_RetornaValor("QM4406", "Path", valor);
  pasta.assign(valor, strnlen(valor, sizeof valor - 1));
  return pasta.size() <= kMaxPasta;
}

int EscreveRegistro(int k, const std::string& pasta, const char* codigo) {
  const Escritor escritor = k >= 1 && k <= 16 ? kEscritores[k] : nullptr;
  return escritor != nullptr ? escritor(pasta, codigo) : kGravado;
}

bool RegistroTemArquivo(int k) {
  const bool escritor = k >= 1 && k <= 16 && kEscritores[k] != nullptr;
  return escritor && (k != 4 || ContagemUsuarios() != 1);
}

bool TomaOcupacao() {
  bool livre = false;
  if (Ocupado().compare_exchange_strong(livre, true)) return true;
  mfd::Rastreio("ERRO - TRANSFERENCIA EM ANDAMENTO", 4);
  return false;
}

void LiberaOcupacao() { Ocupado() = false; }

}  // namespace kestro::qm4406

using namespace kestro;
using namespace kestro::qm4406;

KESTRO_EXPORT int Kestro_QM4406_Registro_E01(const char* codigo) { return Exporta(1, codigo); }
KESTRO_EXPORT int Kestro_QM4406_Registro_E02(const char* codigo) { return Exporta(2, codigo); }
KESTRO_EXPORT int Kestro_QM4406_Registro_E03(const char* codigo) { return Exporta(3, codigo); }
KESTRO_EXPORT int Kestro_QM4406_Registro_E04(const char* codigo) { return Exporta(4, codigo); }
KESTRO_EXPORT int Kestro_QM4406_Registro_E05(const char* codigo) { return Exporta(5, codigo); }
KESTRO_EXPORT int Kestro_QM4406_Registro_E06(const char* codigo) { return Exporta(6, codigo); }
KESTRO_EXPORT int Kestro_QM4406_Registro_E07(const char* codigo) { return Exporta(7, codigo); }
KESTRO_EXPORT int Kestro_QM4406_Registro_E09(const char* codigo) { return Exporta(9, codigo); }
KESTRO_EXPORT int Kestro_QM4406_Registro_E11(const char* codigo) { return Exporta(11, codigo); }
KESTRO_EXPORT int Kestro_QM4406_Registro_E12(const char* codigo) { return Exporta(12, codigo); }
KESTRO_EXPORT int Kestro_QM4406_Registro_E13(const char* codigo) { return Exporta(13, codigo); }
KESTRO_EXPORT int Kestro_QM4406_Registro_E14() { return Exporta(14, nullptr); }
KESTRO_EXPORT int Kestro_QM4406_Registro_E15() { return Exporta(15, nullptr); }
KESTRO_EXPORT int Kestro_QM4406_Registro_E16() { return Exporta(16, nullptr); }

KESTRO_EXPORT int Kestro_QM4406_Registro_E08(const char*) { return 1; }
KESTRO_EXPORT int Kestro_QM4406_Registro_E10(const char*)
    __attribute__((alias("Kestro_QM4406_Registro_E08")));
KESTRO_EXPORT int Kestro_XML_On(const char*) __attribute__((alias("Kestro_QM4406_Registro_E08")));
KESTRO_EXPORT int Kestro_XML_Off(const char*) __attribute__((alias("Kestro_QM4406_Registro_E08")));
KESTRO_EXPORT int Kestro_XML_XPath(const char*)
    __attribute__((alias("Kestro_QM4406_Registro_E08")));
