// Stream readers. Each stream keeps its own large buffer filled by one read at a time, so a
// field costs a copy of a few bytes and no library call; the counters are atomics read by
// the progress export.
#include "mfd/fluxo_mfd.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/paths.h"

namespace kestro::mfd {
namespace {

struct FechaArquivo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FechaArquivo>;

inline constexpr size_t kTamanhoBloco = 256 * 1024;

struct Fluxo {
  Arquivo arquivo;
  std::unique_ptr<char[]> bloco;  // bytes read from the file ahead of the decoder
  size_t proximo = 0;             // next unread byte of the block
  size_t fim = 0;                 // bytes held in the block
  std::string base;      // name of the first file of the stream
  int continuacao = 0;   // continuation files opened since the stream was opened
  bool esgotado = false; // no continuation left: reads fail until the stream is closed
  uint64_t inicio = 0;   // stream offset at which the current file begins
  uint64_t posicao = 0;  // stream offset reached (all files, dropped bytes included)
  uint64_t inicioAnterior = 0;  // stream offset at which the file before the current one begins
};

Fluxo g_fluxo1;
Fluxo g_fluxo2;
std::atomic<uint64_t> g_bytesLidos{0};
std::atomic<uint64_t> g_totalBytes{0};
std::atomic<bool> g_fimDaEntrada{false};
std::atomic<int> g_passagem{0};
// Bytes lost (negative) or made (positive) in stream 2 before where the decode reads: the
// marks' offsets stand that far from the file's.
int64_t g_desvio2 = 0;
// Stream 1 read from these bytes rather than from its file (see FluxoNumericoEmMemoria).
const std::string* g_memoria1 = nullptr;

void Abre(Fluxo& f, const char* nome, bool primeiro) {
  if (primeiro) {
    f.base = nome == nullptr ? "" : nome;
    f.continuacao = 0;
    f.esgotado = false;
    f.posicao = 0;
  }
  if (&f == &g_fluxo1 && g_memoria1 != nullptr) {
    // The bytes held have no continuation.
    f.arquivo.reset(f.continuacao == 0 && !g_memoria1->empty()
                        ? fmemopen(const_cast<char*>(g_memoria1->data()), g_memoria1->size(), "rb")
                        : nullptr);
  } else {
    const std::string nomeAtual = f.continuacao == 0 ? f.base : NomeContinuacao(f.base, f.continuacao);
    f.arquivo.reset(std::fopen(platform::ResolvePath(nomeAtual).c_str(), "rb"));
  }
  f.proximo = f.fim = 0;
  f.inicio = f.posicao;
}

void AbreSeFechado(Fluxo& f, const char* nome) {
  if (!f.arquivo && !f.esgotado) Abre(f, nome, true);
}

void Fecha(Fluxo& f) {
  f.arquivo.reset();
  f.proximo = f.fim = 0;
  f.esgotado = false;
  f.continuacao = 0;
}

// Bytes taken from a stream: its offset, and the progress counter (written by this thread
// only, read by the progress export).
void Conta(Fluxo& f, uint64_t n) {
  g_bytesLidos.store(g_bytesLidos.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
  f.posicao += n;
}

// The next block of the current file; false at its end. One thread reads a stream: no
// stdio lock.
bool Enche(Fluxo& f) {
  f.proximo = f.fim = 0;
  if (!f.arquivo) return false;
  if (!f.bloco) f.bloco = std::make_unique<char[]>(kTamanhoBloco);
  f.fim = fread_unlocked(f.bloco.get(), 1, kTamanhoBloco, f.arquivo.get());
  return f.fim != 0;
}

size_t Le(Fluxo& f, char* destino, size_t n) {
  if (!f.arquivo) return 0;
  size_t lidos = 0;
  while (lidos < n) {
    if (f.proximo == f.fim && !Enche(f)) break;
    const size_t k = std::min(n - lidos, f.fim - f.proximo);
    std::memcpy(destino + lidos, f.bloco.get() + f.proximo, k);
    f.proximo += k;
    lidos += k;
  }
  Conta(f, lidos);
  return lidos;
}

int LeByte(Fluxo& f) {
  if (f.proximo == f.fim && !Enche(f)) return EOF;
  Conta(f, 1);
  return static_cast<unsigned char>(f.bloco[f.proximo++]);
}

// Moves to the stream's next file and drops its first byte, which is not stream data.
bool Continua(Fluxo& f) {
  // Read on past the end, it stays after its last file: the one a read back turns to.
  if (f.esgotado) return false;
  f.arquivo.reset();
  if (f.continuacao >= kMaxContinuacoes) {
    f.esgotado = true;
    return false;
  }
  ++f.continuacao;
  f.inicioAnterior = f.inicio;
  Abre(f, nullptr, false);
  if (!f.arquivo) {
    f.esgotado = true;
    return false;
  }
  LeByte(f);
  return true;
}

uint64_t Tamanho(const Fluxo& f) {
  if (&f == &g_fluxo1 && g_memoria1 != nullptr) return f.arquivo ? g_memoria1->size() : 0;
  struct stat st{};
  if (!f.arquivo || fstat(fileno(f.arquivo.get()), &st) != 0 || st.st_size < 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace

std::string NomeContinuacao(const std::string& base, int k) {
  const size_t separador = base.find_last_of("\\/");
  size_t ponto = base.rfind('.');
  if (ponto == std::string::npos || (separador != std::string::npos && ponto < separador)) {
    ponto = base.size();
  }
  return base.substr(0, ponto) + "_" + std::to_string(k) + base.substr(ponto);
}

void FluxoNumericoEmMemoria(const std::string* dados) {
  Fecha(g_fluxo1);
  g_memoria1 = dados;
}

int Kestro_MFD_LeFluxoNumerico(int count, char* buffer, const char* nomeFluxo1) {
  if (buffer == nullptr || count < 0 || count >= kTamanhoBufferLeitura) return -1;
  // Fields are a few digits long and nearly always whole in the block already read.
  Fluxo& f = g_fluxo1;
  const size_t n = static_cast<size_t>(count);
  if (f.arquivo && n > 0 && f.fim - f.proximo >= n) {
    const char* origem = f.bloco.get() + f.proximo;
    for (size_t i = 0; i < n; ++i) buffer[i] = origem[i];
    buffer[n] = '\0';
    f.proximo += n;
    Conta(f, n);
    return 1;
  }
  buffer[0] = '\0';
  AbreSeFechado(g_fluxo1, nomeFluxo1);
  if (count == 0) {
    Fecha(g_fluxo1);
    return 1;
  }
  size_t lidos = Le(g_fluxo1, buffer, static_cast<size_t>(count));
  if (lidos == 0) {
    buffer[0] = '\0';
    return -1;
  }
  while (lidos < static_cast<size_t>(count)) {
    if (!Continua(g_fluxo1)) {
      g_fimDaEntrada = true;
      buffer[0] = '\0';
      return -1;
    }
    lidos += Le(g_fluxo1, buffer + lidos, static_cast<size_t>(count) - lidos);
  }
  buffer[count] = '\0';
  return 1;
}

bool EspiaFluxoNumerico(size_t desvio, size_t n, char* destino) {
  const Fluxo& f = g_fluxo1;
  if (!f.arquivo || f.fim - f.proximo < desvio + n) return false;
  std::memcpy(destino, f.bloco.get() + f.proximo + desvio, n);
  return true;
}

bool TrocaFluxoNumerico(size_t lidos, const char* novos, size_t n) {
  Fluxo& f = g_fluxo1;
  if (!f.arquivo || f.fim - f.proximo < lidos) return false;
  if (f.proximo + lidos < n) {
    // More bytes than were read from the block's start (a block with a byte lost, read from
    // the stream's start): the block's bytes move up, the file read back for those that no
    // longer fit.
    const size_t falta = n - lidos - f.proximo;
    if (!f.bloco || falta > kTamanhoBloco / 2) return false;
    const size_t sobra = f.fim + falta > kTamanhoBloco ? f.fim + falta - kTamanhoBloco : 0;
    if (f.fim - f.proximo - lidos < sobra) return false;
    if (sobra != 0 && std::fseek(f.arquivo.get(), -static_cast<long>(sobra), SEEK_CUR) != 0) return false;
    f.fim -= sobra;
    std::memmove(f.bloco.get() + falta, f.bloco.get(), f.fim);
    f.fim += falta;
    f.proximo += falta;
  }
  // The new bytes end where the old ones did: the offsets after them stay the file's.
  const size_t inicio = f.proximo + lidos - n;
  std::memmove(f.bloco.get() + inicio, novos, n);
  f.proximo = inicio;
  f.posicao = f.posicao + lidos - n;
  g_bytesLidos.store(g_bytesLidos.load(std::memory_order_relaxed) + lidos - n, std::memory_order_relaxed);
  return true;
}

bool CopiaFluxoNumerico(uint64_t inicio, size_t n, char* destino) {
  const Fluxo& f = g_fluxo1;
  if (!f.arquivo || f.posicao < f.proximo) return false;
  const uint64_t base = f.posicao - f.proximo;  // stream offset of the block's first byte
  if (inicio < base || inicio - base > f.fim || n > f.fim - (inicio - base)) return false;
  std::memcpy(destino, f.bloco.get() + (inicio - base), n);
  return true;
}

int Kestro_MFD_LeFluxoAlfanumerico(int count, char* buffer, const char* nomeFluxo2, int modo) {
  if (buffer == nullptr || count < 0) return -1;
  buffer[0] = '\0';
  AbreSeFechado(g_fluxo2, nomeFluxo2);
  if (count == 0) {
    Fecha(g_fluxo2);
    return 1;
  }
  if (modo == 1) {
    // Up to the 0xFF in the block; a text across blocks or files is taken in pieces.
    Fluxo& f = g_fluxo2;
    size_t n = 0;
    for (;;) {
      if (f.proximo == f.fim && !Enche(f)) {
        if (!Continua(f)) {
          g_fimDaEntrada = true;
          buffer[n] = '\0';
          return -1;
        }
        continue;
      }
      const char* inicio = f.bloco.get() + f.proximo;
      const size_t resto = f.fim - f.proximo;
      const void* marca = std::memchr(inicio, 0xFF, resto);
      const size_t k = marca != nullptr ? static_cast<size_t>(static_cast<const char*>(marca) - inicio) : resto;
      // A text longer than the buffer is consumed whole, so the stream stays in step.
      const size_t cabe = std::min(k, static_cast<size_t>(kTamanhoBufferLeitura - 1) - n);
      std::memcpy(buffer + n, inicio, cabe);
      n += cabe;
      const size_t consumidos = marca != nullptr ? k + 1 : k;
      f.proximo += consumidos;
      Conta(f, consumidos);
      if (marca != nullptr) break;
    }
    buffer[n] = '\0';
    return static_cast<int>(n);
  }
  if (count >= kTamanhoBufferLeitura) return -1;
  size_t n = Le(g_fluxo2, buffer, static_cast<size_t>(count));
  if (n == 0 && modo != 9) {
    if (!Continua(g_fluxo2)) {
      g_fimDaEntrada = true;
      return -1;
    }
    n = Le(g_fluxo2, buffer, static_cast<size_t>(count));
  }
  buffer[n] = '\0';
  return static_cast<int>(n) - 1;
}

int Kestro_MFD_LeFluxoAlfanumericoTexto(int count, char* buffer, const char* nomeFluxo2, int modo) {
  const int r = Kestro_MFD_LeFluxoAlfanumerico(count, buffer, nomeFluxo2, modo);
  if (r < 0) return 0;
  for (int i = 0; i < r; ++i) {
    if (buffer[i] == '\0') buffer[i] = ' ';
  }
  return 1;
}

namespace {

constexpr char kSync = 0x16;

uint32_t ValorMarca(const unsigned char* v) {
  return static_cast<uint32_t>(v[0]) | static_cast<uint32_t>(v[1]) << 8 | static_cast<uint32_t>(v[2]) << 16 |
         static_cast<uint32_t>(v[3]) << 24;
}

bool EhDigito(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// A record type's first character: a digit, or ':' for the types above 999.
bool InicioTipo(unsigned char c) { return static_cast<unsigned char>(c - '0') <= 10; }

// A mark one byte short: the three bytes after its 0x16 are the stream-2 position with one of
// its four bytes gone, and the fourth starts the next record's type. A mark read so points
// some 800 MB on, past any stream 2.
bool MarcaCurta(const unsigned char* v, uint32_t posicao2) {
  if (!InicioTipo(v[3])) return false;
  const unsigned char p[4] = {static_cast<unsigned char>(posicao2), static_cast<unsigned char>(posicao2 >> 8),
                              static_cast<unsigned char>(posicao2 >> 16), static_cast<unsigned char>(posicao2 >> 24)};
  for (int k = 0; k < 4; ++k) {
    int j = 0;
    bool igual = true;
    for (int i = 0; i < 4 && igual; ++i) {
      if (i == k) continue;
      igual = p[i] == v[j++];
    }
    if (igual) return true;
  }
  return false;
}

// A mark one byte long: of the nine bytes from where it was due, eight less one are its three
// 0x16 and the stream-2 position, and the ninth starts the next record's type. It starts where
// it was due: a byte before it may be the record's own, shifted on.
bool MarcaLonga(const unsigned char* b, uint32_t posicao2) {
  if (b[0] != kSync || !InicioTipo(b[8])) return false;
  const unsigned char marca[7] = {kSync, kSync, kSync, static_cast<unsigned char>(posicao2),
                                  static_cast<unsigned char>(posicao2 >> 8), static_cast<unsigned char>(posicao2 >> 16),
                                  static_cast<unsigned char>(posicao2 >> 24)};
  for (int k = 0; k < 8; ++k) {
    int j = 0;
    bool igual = true;
    for (int i = 0; i < 8 && igual; ++i) {
      if (i == k) continue;
      igual = b[i] == marca[j++];
    }
    if (igual) return true;
  }
  return false;
}

// Three bytes that read as a record's type.
bool TipoLegivel(const unsigned char* t) {
  return InicioTipo(t[0]) && EhDigito(static_cast<char>(t[1])) && EhDigito(static_cast<char>(t[2]));
}

// A byte made in the offset's last place reads as a mark one byte short too, the made byte
// taken for the type's first: of the two, the one after which a type stands. b: the mark's
// seven bytes and the four after them.
bool LongaEmVezDeCurta(const unsigned char* b, uint32_t posicao2) {
  return !TipoLegivel(b + 6) && TipoLegivel(b + 8) && MarcaLonga(b, posicao2);
}

}  // namespace

bool ProcuraMarcaSincronismo(const char* nomeFluxo1, uint32_t& valor) {
  char b[8];
  if (Kestro_MFD_LeFluxoNumerico(3, b, nomeFluxo1) != 1) return false;
  // Slide one byte at a time, so a mark that starts inside the first window is found too.
  while (!(b[0] == kSync && b[1] == kSync && b[2] == kSync)) {
    char c[2];
    if (Kestro_MFD_LeFluxoNumerico(1, c, nomeFluxo1) != 1) return false;
    b[0] = b[1];
    b[1] = b[2];
    b[2] = c[0];
  }
  unsigned char v[8];
  if (Kestro_MFD_LeFluxoNumerico(4, reinterpret_cast<char*>(v), nomeFluxo1) != 1) return false;
  valor = ValorMarca(v);
  return true;
}

namespace {

// How the search after a mark that was not where due ended.
MarcaLida Saltada(MarcaLida m, const char* nomeFluxo1, std::string pendentes) {
  using R = MarcaLida::Resultado;
  // pendentes: bytes already taken from the stream after the first of the due place, to be
  // looked at before any new one.
  size_t usados = 0;
  const auto proximo = [&](char& c) {
    if (usados < pendentes.size()) {
      c = pendentes[usados++];
      return true;
    }
    char b[2];
    if (Kestro_MFD_LeFluxoNumerico(1, b, nomeFluxo1) != 1) return false;
    c = b[0];
    return true;
  };
  const auto semMarca = [&m] {
    const uint64_t lidos = PosicaoFluxo(1) - m.inicio;
    m.resultado = lidos > kTamanhoMarca ? R::SemMarca : R::Corte;
    m.saltados = lidos;
    return m;
  };
  char j[3];
  uint64_t inicioJanela = m.inicio + 1;
  for (char& c : j) {
    if (!proximo(c)) return semMarca();
  }
  while (!(j[0] == kSync && j[1] == kSync && j[2] == kSync)) {
    if (EhDigito(j[0])) m.saltouDigito = true;
    j[0] = j[1];
    j[1] = j[2];
    if (!proximo(j[2])) return semMarca();
    ++inicioJanela;
  }
  unsigned char v[4];
  for (unsigned char& c : v) {
    char b;
    if (!proximo(b)) return semMarca();
    c = static_cast<unsigned char>(b);
  }
  m.resultado = R::Marca;
  m.valor = ValorMarca(v);
  m.saltados = inicioJanela - m.inicio;
  // A mark found within the three bytes where one was due lent them their 0x16: they were
  // no damaged mark of their own.
  if (m.saltados < 3) m.pareciaMarca = false;
  return m;
}

}  // namespace

namespace {
// The seven bytes read where a mark was due and the two ahead make a mark one byte long: the
// byte after it is taken too.
bool MarcaLongaAdiante(const char* nomeFluxo1, const char* s, const unsigned char* v, uint32_t posicao2) {
  unsigned char b[9];
  std::memcpy(b, s, 3);
  std::memcpy(b + 3, v, 4);
  if (!EspiaFluxoNumerico(0, 2, reinterpret_cast<char*>(b + 7)) || !MarcaLonga(b, posicao2)) return false;
  char c[2];
  return Kestro_MFD_LeFluxoNumerico(1, c, nomeFluxo1) == 1;
}
}  // namespace

MarcaLida LeMarcaSeguinte(const char* nomeFluxo1, uint32_t posicao2) {
  using R = MarcaLida::Resultado;
  MarcaLida m;
  m.inicio = PosicaoFluxo(1);
  // Nearly always the whole mark is in the block already read: taken from there.
  Fluxo& f = g_fluxo1;
  if (f.arquivo && f.fim - f.proximo >= kTamanhoMarca) {
    const char* p = f.bloco.get() + f.proximo;
    if (p[0] == kSync && p[1] == kSync && p[2] == kSync) {
      m.resultado = R::Marca;
      const auto* v = reinterpret_cast<const unsigned char*>(p) + 3;
      m.valor = ValorMarca(v);
      uint64_t n = kTamanhoMarca;
      const auto* b = reinterpret_cast<const unsigned char*>(p);
      if (m.valor != posicao2 && MarcaCurta(v, posicao2) &&
          !(f.fim - f.proximo >= kTamanhoMarca + 4 && LongaEmVezDeCurta(b, posicao2))) {
        // The next record starts on its last byte.
        m.valor = posicao2;
        m.danificada = m.curta = true;
        --n;
      } else if (m.valor != posicao2 && f.fim - f.proximo >= kTamanhoMarca + 2 &&
                 MarcaLonga(reinterpret_cast<const unsigned char*>(p), posicao2)) {
        m.valor = posicao2;
        m.danificada = m.longa = true;
        ++n;
      }
      f.proximo += n;
      Conta(f, n);
      return m;
    }
  }
  // A byte at a time: what stands before the end, when stream 1 ends here, is looked at.
  char s[8];
  for (int i = 0; i < 3; ++i) {
    char b[2];
    if (Kestro_MFD_LeFluxoNumerico(1, b, nomeFluxo1) != 1) {
      m.saltados = PosicaoFluxo(1) - m.inicio;
      m.resultado = m.saltados == 0 ? R::Fim : R::Corte;
      m.saltouDigito = i > 0 && EhDigito(s[0]);
      return m;
    }
    s[i] = b[0];
  }
  unsigned char v[8];
  const bool temValor = Kestro_MFD_LeFluxoNumerico(4, reinterpret_cast<char*>(v), nomeFluxo1) == 1;
  const int sincronia = (s[0] == kSync) + (s[1] == kSync) + (s[2] == kSync);
  if (sincronia == 3) {
    if (!temValor) {
      m.resultado = R::Corte;
      m.saltados = PosicaoFluxo(1) - m.inicio;
      return m;
    }
    m.resultado = R::Marca;
    m.valor = ValorMarca(v);
    const auto longaEmVezDeCurta = [&] {
      unsigned char b[kTamanhoMarca + 4];
      std::memcpy(b, s, 3);
      std::memcpy(b + 3, v, 4);
      return EspiaFluxoNumerico(0, 4, reinterpret_cast<char*>(b + kTamanhoMarca)) && LongaEmVezDeCurta(b, posicao2);
    };
    if (m.valor != posicao2 && MarcaCurta(v, posicao2) && !longaEmVezDeCurta() &&
        PosicionaFluxoNumerico(PosicaoFluxo(1) - 1)) {
      m.valor = posicao2;
      m.danificada = m.curta = true;
    } else if (m.valor != posicao2 && MarcaLongaAdiante(nomeFluxo1, s, v, posicao2)) {
      m.valor = posicao2;
      m.danificada = m.longa = true;
    }
    return m;
  }
  m.pareciaMarca = sincronia == 2;
  if (m.pareciaMarca && temValor && ValorMarca(v) == posicao2) {
    m.resultado = R::Marca;
    m.valor = posicao2;
    m.danificada = true;
    return m;
  }
  if (temValor && MarcaLongaAdiante(nomeFluxo1, s, v, posicao2)) {
    m.resultado = R::Marca;
    m.valor = posicao2;
    m.danificada = m.longa = true;
    return m;
  }
  // One of its 0x16 gone: the offset starts a byte early, and the next record on its last byte.
  if (temValor && s[0] == kSync && s[1] == kSync && s[2] != kSync && InicioTipo(v[3])) {
    const unsigned char o[4] = {static_cast<unsigned char>(s[2]), v[0], v[1], v[2]};
    if (ValorMarca(o) == posicao2 && PosicionaFluxoNumerico(PosicaoFluxo(1) - 1)) {
      m.resultado = R::Marca;
      m.valor = posicao2;
      m.danificada = m.curta = true;
      return m;
    }
  }
  if (!temValor) {
    // Stream 1 ends within the seven bytes: no mark can start after the first.
    m.resultado = R::Corte;
    m.saltados = PosicaoFluxo(1) - m.inicio;
    m.saltouDigito = EhDigito(s[0]);
    return m;
  }
  m.saltouDigito = EhDigito(s[0]);
  std::string pendentes(s + 1, 2);
  pendentes.append(reinterpret_cast<const char*>(v), 4);
  return Saltada(m, nomeFluxo1, std::move(pendentes));
}

uint32_t Kestro_MFD_LeMarcaSincronismo(const char* nomeFluxo1) {
  uint32_t valor = 0;
  return ProcuraMarcaSincronismo(nomeFluxo1, valor) ? valor : 0;
}

void IniciaProgresso() {
  g_bytesLidos = 0;
  g_fluxo2.posicao = 0;
  g_fluxo2.inicio = 0;
  g_desvio2 = 0;
}

void DefinePassagem(int passagem) { g_passagem = passagem; }
int Passagem() { return g_passagem.load(std::memory_order_relaxed); }

void FixaTotalBytes() { g_totalBytes = Tamanho(g_fluxo1) + Tamanho(g_fluxo2); }

void RebobinaFluxoNumerico() {
  if (g_fluxo1.arquivo && g_fluxo1.continuacao == 0) {
    std::rewind(g_fluxo1.arquivo.get());
    g_fluxo1.proximo = g_fluxo1.fim = 0;
  } else {
    Fecha(g_fluxo1);  // the next read opens the first file again
  }
  g_fluxo1.posicao = 0;
  g_bytesLidos = 0;
}

bool PosicionaFluxoAlfanumerico(uint32_t marca) {
  Fluxo& f = g_fluxo2;
  if (g_desvio2 < 0 && static_cast<uint64_t>(-g_desvio2) > marca) return false;
  const uint64_t offset = static_cast<uint64_t>(static_cast<int64_t>(marca) + g_desvio2);
  const uint64_t antes = f.posicao;
  if (offset < f.inicio && f.continuacao > 0) {
    f.continuacao = 0;  // back into the first file
    f.posicao = 0;
    Abre(f, nullptr, false);
  }
  // An offset from a damaged mark that lies outside the file is not followed.
  if (!f.arquivo || offset < f.inicio || offset - f.inicio > Tamanho(f) ||
      fseeko(f.arquivo.get(), static_cast<off_t>(offset - f.inicio), SEEK_SET) != 0) {
    return false;
  }
  f.proximo = f.fim = 0;
  f.posicao = offset;
  const int64_t distancia = static_cast<int64_t>(offset) - static_cast<int64_t>(antes);
  const uint64_t atual = g_bytesLidos;
  g_bytesLidos = distancia < 0 && static_cast<uint64_t>(-distancia) > atual
                     ? 0
                     : atual + static_cast<uint64_t>(distancia);
  return true;
}

// Stream 1 back (or on) to a stream offset in the file open now, or in the last one read when
// the stream ran out after it.
bool PosicionaFluxoNumerico(uint64_t offset) {
  Fluxo& f = g_fluxo1;
  const uint64_t antes = f.posicao;
  const bool noBloco = f.arquivo && (offset >= f.posicao ? offset - f.posicao <= f.fim - f.proximo
                                                         : f.posicao - offset <= f.proximo);
  if (noBloco) {
    f.proximo = f.proximo + static_cast<size_t>(offset) - static_cast<size_t>(f.posicao);
  } else {
    if (!f.arquivo && f.esgotado && f.continuacao > 0 && offset >= f.inicioAnterior && offset < f.inicio) {
      --f.continuacao;
      f.posicao = f.inicioAnterior;
      Abre(f, nullptr, false);
      f.esgotado = false;
    }
    if (!f.arquivo || offset < f.inicio || offset - f.inicio > Tamanho(f) ||
        fseeko(f.arquivo.get(), static_cast<off_t>(offset - f.inicio), SEEK_SET) != 0)
      return false;
    f.proximo = f.fim = 0;
  }
  f.posicao = offset;
  const uint64_t lidos = g_bytesLidos.load(std::memory_order_relaxed);
  g_bytesLidos.store(offset >= antes ? lidos + (offset - antes) : lidos - std::min(lidos, antes - offset),
                     std::memory_order_relaxed);
  return true;
}

bool CopiaRestoArquivo(int fluxo, uint64_t desde, size_t limite, std::string& destino) {
  const Fluxo& f = fluxo == 1 ? g_fluxo1 : g_fluxo2;
  destino.clear();
  // Read past its end, the stream stands after its last file, which is closed: that file.
  const bool depois = !f.arquivo && f.esgotado && f.continuacao > 0;
  const int continuacao = depois ? f.continuacao - 1 : f.continuacao;
  const uint64_t inicio = depois ? f.inicioAnterior : f.inicio;
  if ((!f.arquivo && !depois) || desde < inicio) return false;
  if (fluxo == 1 && g_memoria1 != nullptr) {
    if (desde > g_memoria1->size()) return false;
    destino = g_memoria1->substr(desde, limite);
    return true;
  }
  const std::string nome = continuacao == 0 ? f.base : NomeContinuacao(f.base, continuacao);
  const Arquivo arquivo(std::fopen(platform::ResolvePath(nome).c_str(), "rb"));
  if (!arquivo || fseeko(arquivo.get(), static_cast<off_t>(desde - inicio), SEEK_SET) != 0) return false;
  char bloco[64 * 1024];
  while (destino.size() < limite) {
    const size_t n = std::fread(bloco, 1, std::min(sizeof bloco, limite - destino.size()), arquivo.get());
    if (n == 0) break;
    destino.append(bloco, n);
  }
  return true;
}

bool MarcaAntes(const char* nomeFluxo1, uint64_t desde, uint64_t ate, uint32_t valorMinimo, MarcaLida& achada) {
  const uint64_t onde = PosicaoFluxo(1);
  const bool fim = FimDaEntrada();
  if (ate <= desde || !PosicionaFluxoNumerico(desde)) return false;
  char j[8];
  uint64_t inicio = desde;
  bool lido = Kestro_MFD_LeFluxoNumerico(3, j, nomeFluxo1) == 1;
  while (lido && inicio < ate) {
    if (j[0] == kSync && j[1] == kSync && j[2] == kSync) {
      unsigned char v[8];
      if (Kestro_MFD_LeFluxoNumerico(4, reinterpret_cast<char*>(v), nomeFluxo1) != 1) break;
      if (ValorMarca(v) >= valorMinimo) {
        achada = MarcaLida{};
        achada.resultado = MarcaLida::Resultado::Marca;
        achada.valor = ValorMarca(v);
        achada.inicio = inicio;
        return true;
      }
      // One that points back into texts already read is no place to read on from.
      if (!PosicionaFluxoNumerico(inicio + 3)) break;
    }
    char c[2];
    lido = Kestro_MFD_LeFluxoNumerico(1, c, nomeFluxo1) == 1;
    j[0] = j[1];
    j[1] = j[2];
    j[2] = c[0];
    ++inicio;
  }
  // A read that met the end here ends nothing: the stream goes back to where it stood.
  PosicionaFluxoNumerico(onde);
  DefineFimDaEntrada(fim);
  return false;
}

// Each mark ahead in stream 1, within the window read ahead, handed its offset until visita
// answers false; stream 1 is then stepped back to where it stood.
template <typename Visita>
void PercorreMarcasAdiante(const char* nomeFluxo1, Visita&& visita) {
  const uint64_t onde = PosicaoFluxo(1);
  const bool fim = FimDaEntrada();
  char j[8];
  uint64_t lidos = 3;
  bool lido = Kestro_MFD_LeFluxoNumerico(3, j, nomeFluxo1) == 1;
  while (lido && lidos < kJanelaMarcasAdiante) {
    if (j[0] == kSync && j[1] == kSync && j[2] == kSync) {
      unsigned char v[8];
      if (Kestro_MFD_LeFluxoNumerico(4, reinterpret_cast<char*>(v), nomeFluxo1) != 1) break;
      lidos += 4;
      if (!visita(ValorMarca(v))) break;
      lido = Kestro_MFD_LeFluxoNumerico(3, j, nomeFluxo1) == 1;
      lidos += 3;
      continue;
    }
    char c[2];
    lido = Kestro_MFD_LeFluxoNumerico(1, c, nomeFluxo1) == 1;
    ++lidos;
    j[0] = j[1];
    j[1] = j[2];
    j[2] = c[0];
  }
  PosicionaFluxoNumerico(onde);
  DefineFimDaEntrada(fim);
}

TextosNasMarcas ConfereTextosNasMarcas(const char* nomeFluxo1, int64_t desvio, int marcas, uint32_t fimPerdido) {
  TextosNasMarcas r;
  const Fluxo& f2 = g_fluxo2;
  // Only the first file of stream 2 is looked into: a continuation shows nothing here.
  if (f2.continuacao != 0 || f2.base.empty()) return r;
  Arquivo dois(std::fopen(platform::ResolvePath(f2.base).c_str(), "rb"));
  if (!dois) return r;
  const uint64_t tamanho = Tamanho(f2);
  // A text starts at 0, or right after the 0xFF that ends the one before it; at the end of the
  // stream when no text follows.
  const auto emLugar = [&](uint32_t valor) {
    const int64_t fisico = static_cast<int64_t>(valor) + g_desvio2 + desvio;
    if (fisico < 0 || static_cast<uint64_t>(fisico) > tamanho) return false;
    if (static_cast<uint64_t>(fisico) == tamanho) r.noFim = true;
    if (fisico == 0) return true;
    if (fseeko(dois.get(), static_cast<off_t>(fisico - 1), SEEK_SET) != 0) return false;
    return std::fgetc(dois.get()) == 0xFF;
  };
  bool primeira = true;
  uint32_t ultima = 0;
  if (marcas > 0)
    PercorreMarcasAdiante(nomeFluxo1, [&](uint32_t valor) {
      // Records that read no text repeat the offset: nothing more to look at.
      if (primeira || valor != ultima) {
        ++r.conferidas;
        if (!(primeira && fimPerdido != 0 && valor == fimPerdido) && !emLugar(valor)) {
          r.falhou = true;
          return false;
        }
      }
      primeira = false;
      ultima = valor;
      return r.conferidas < marcas;
    });
  return r;
}

bool PrimeiraMarcaAdiante(const char* nomeFluxo1, uint32_t& valor) {
  bool achada = false;
  PercorreMarcasAdiante(nomeFluxo1, [&](uint32_t v) {
    valor = v;
    achada = true;
    return false;
  });
  return achada;
}

std::vector<int64_t> DesviosNasMarcas(const char* nomeFluxo1, int64_t de, int64_t ate, int marcas, uint32_t desde) {
  std::vector<int64_t> achados;
  const Fluxo& f2 = g_fluxo2;
  if (f2.continuacao != 0 || f2.base.empty()) return achados;
  // The offsets ahead, read as ConfereTextosNasMarcas reads them, then stepped back over.
  std::vector<uint32_t> valores;
  if (marcas > 0)
    PercorreMarcasAdiante(nomeFluxo1, [&](uint32_t valor) {
      if (valores.empty() || valor != valores.back()) valores.push_back(valor);
      return static_cast<int>(valores.size()) < marcas;
    });
  if (valores.empty()) return achados;
  const int64_t tamanho = static_cast<int64_t>(Tamanho(f2));
  const auto [menor, maior] = std::minmax_element(valores.begin(), valores.end());
  de = std::max<int64_t>(de, static_cast<int64_t>(desde) - *menor);
  if (ate < de) return achados;
  // The bytes of stream 2 every shift looked at may land on (and the one before each).
  const int64_t lo = std::max<int64_t>(0, *menor + g_desvio2 + de - 1);
  const int64_t hi = std::min<int64_t>(tamanho, *maior + g_desvio2 + ate);
  constexpr int64_t kJanela = 1 << 22;
  if (hi < lo || hi - lo > kJanela) return achados;
  std::string trecho;
  if (!CopiaRestoArquivo(2, static_cast<uint64_t>(lo), static_cast<size_t>(hi - lo), trecho)) return achados;
  const auto emLugar = [&](int64_t fisico, bool& noFim) {
    if (fisico < 0 || fisico > tamanho) return false;
    if (fisico == tamanho) noFim = true;
    if (fisico == 0) return true;
    const int64_t i = fisico - 1 - lo;
    return i >= 0 && i < static_cast<int64_t>(trecho.size()) && static_cast<unsigned char>(trecho[i]) == 0xFF;
  };
  for (int64_t d = de; d <= ate && achados.size() < 2; ++d) {
    bool noFim = false;
    bool todas = true;
    for (const uint32_t v : valores)
      if (!emLugar(static_cast<int64_t>(v) + g_desvio2 + d, noFim)) {
        todas = false;
        break;
      }
    if (todas && (valores.size() >= 3 || (valores.size() == 2 && noFim))) achados.push_back(d);
  }
  return achados;
}

uint32_t PosicaoFluxoAlfanumerico() { return static_cast<uint32_t>(static_cast<int64_t>(g_fluxo2.posicao) - g_desvio2); }

void DesviaFluxoAlfanumerico(int64_t bytes) { g_desvio2 += bytes; }

bool MarcaAdianteFora(uint32_t& valor) {
  const Fluxo& f = g_fluxo1;
  if (!f.arquivo || f.fim - f.proximo < kTamanhoMarca) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(f.bloco.get() + f.proximo);
  if (p[0] != kSync || p[1] != kSync || p[2] != kSync) return false;
  valor = ValorMarca(p + 3);
  const int64_t posicao = static_cast<int64_t>(g_fluxo2.posicao) - g_desvio2;
  return valor != 0 && static_cast<int64_t>(valor) != posicao &&
         !MarcaCurta(p + 3, static_cast<uint32_t>(posicao));
}
bool MarcaAdiante(uint32_t& valor) {
  const Fluxo& f = g_fluxo1;
  if (!f.arquivo || f.fim - f.proximo < kTamanhoMarca) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(f.bloco.get() + f.proximo);
  if (p[0] != kSync || p[1] != kSync || p[2] != kSync) return false;
  valor = ValorMarca(p + 3);
  return true;
}
int64_t DesvioFluxoAlfanumerico() { return g_desvio2; }
uint64_t PosicaoFluxo(int fluxo) { return fluxo == 1 ? g_fluxo1.posicao : g_fluxo2.posicao; }

void DescartaRestoFluxoNumerico(const char* nomeFluxo1) {
  char buffer[kTamanhoBufferLeitura];
  while (Kestro_MFD_LeFluxoNumerico(kTamanhoBufferLeitura - 1, buffer, nomeFluxo1) == 1) {
  }
}

uint64_t RestoFluxoAlfanumerico() {
  const Fluxo& f = g_fluxo2;
  const uint64_t tamanho = Tamanho(f);
  const uint64_t lidos = f.posicao - f.inicio;
  return tamanho > lidos ? tamanho - lidos : 0;
}
uint64_t BytesLidos() { return g_bytesLidos; }
uint64_t TotalBytes() { return g_totalBytes; }
bool FimDaEntrada() { return g_fimDaEntrada; }
void DefineFimDaEntrada(bool valor) { g_fimDaEntrada = valor; }

}  // namespace kestro::mfd

KESTRO_EXPORT int Kestro_MFD_Bytes_Lidos_MFD() {
  const uint64_t total = kestro::mfd::TotalBytes();
  if (total == 0) return 0;
  uint64_t pct = kestro::mfd::BytesLidos() * 100 / total;
  // Of two passes, the first shows 0 to 50 %, the second 50 to 100 %.
  const int passagem = kestro::mfd::Passagem();
  if (passagem != 0) pct = (passagem == 2 ? 50 : 0) + std::min<uint64_t>(pct, 100) / 2;
  return pct > INT_MAX ? INT_MAX : static_cast<int>(pct);
}
