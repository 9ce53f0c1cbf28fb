// Fzip compressor and decompressor. Every rule of the adaptive model (tree building and
// its tie-breaks, the rebuild schedule, the bit order) is part of the format: a file from
// one side must be read by the other, byte for byte as the program always wrote them.
#include "main/fzip.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/paths.h"
#include "platform/whole_file.h"

namespace kestro::fzip {
namespace {

constexpr uint8_t kMagica[4] = {'F', 'z', 'i', 'p'};
constexpr uint32_t kJanela = 131072;  // positions are taken modulo this
constexpr uint32_t kMascaraJanela = kJanela - 1;
constexpr int kMaiorMatch = 514;
constexpr int kMenorMatch = 3;
constexpr uint32_t kVisao = 517;       // bytes read ahead of the coding position
constexpr uint32_t kAlcance = 65534;   // a position older than this leaves its chain
constexpr int kBaldes = 65536;
constexpr int kNos = 65535;
constexpr int kLimiteCadeia = 4096;    // level 4, the one every compression uses
constexpr int kProfundidadeMaxima = 16;

// One alphabet of the adaptive model: symbol weights, the tree built from them and the
// codes, with the countdown that schedules the rebuilds.
class Alfabeto {
 public:
  Alfabeto(int n, uint32_t passo, uint32_t estavel)
      : n_(n), passo_(passo), estavel_(estavel), peso_(2 * n - 1), pai_(2 * n - 1), ramo_(2 * n - 1),
        filho_(2 * n - 1), codigo_(n), comprimento_(n) {}

  void Inicia() {
    for (int s = 0; s < n_; ++s) peso_[s] = 1;
    contagem_ = passo_;
    estagio_ = passo_;
    firme_ = false;
    Constroi(false);
  }

  // After each coded symbol: its weight, and a rebuild when the countdown runs out.
  void Conta(int s) {
    ++peso_[s];
    if (--contagem_ != 0) return;
    if (firme_) {
      contagem_ = estavel_;
      Constroi(true);
      return;
    }
    estagio_ += passo_;
    if (estagio_ >= estavel_) firme_ = true;
    contagem_ = passo_;
    Constroi(false);
  }

  uint32_t codigo(int s) const { return codigo_[s]; }
  int comprimento(int s) const { return comprimento_[s]; }
  int raiz() const { return 2 * n_ - 2; }
  bool folha(int no) const { return no < n_; }
  int filho(int no, int bit) const { return filho_[no][bit]; }

 private:
  // Each new node joins the two active nodes of least weight, the lower index winning a
  // tie. Merged weights never decrease, so the inner nodes wait in creation order and the
  // least of all is the lesser of the next leaf (by weight, then index) and the next inner
  // node; a leaf wins a tie, its index being the lower.
  void Constroi(bool reduz) {
    const int total = 2 * n_ - 1;
    std::vector<int> profundidade(total);
    std::vector<int> folhas(n_);
    for (;;) {
      for (int s = 0; s < n_; ++s) folhas[s] = s;
      std::stable_sort(folhas.begin(), folhas.end(), [this](int a, int b) { return peso_[a] < peso_[b]; });
      int f = 0, interno = n_;
      for (int i = n_; i < total; ++i) {
        int filhos[2];
        for (int& c : filhos) {
          if (f < n_ && (interno >= i || peso_[folhas[f]] <= peso_[interno]))
            c = folhas[f++];
          else
            c = interno++;
        }
        peso_[i] = peso_[filhos[0]] + peso_[filhos[1]];
        pai_[filhos[0]] = pai_[filhos[1]] = i;
        ramo_[filhos[0]] = 0;
        ramo_[filhos[1]] = 1;
        filho_[i] = {filhos[0], filhos[1]};
      }
      // Parents always have higher indices than their children.
      profundidade[total - 1] = 0;
      bool fundo = false;
      for (int i = total - 2; i >= 0; --i) {
        profundidade[i] = profundidade[pai_[i]] + 1;
        if (i < n_ && profundidade[i] > kProfundidadeMaxima) fundo = true;
      }
      if (!fundo) break;
      for (int s = 0; s < n_; ++s) peso_[s] = peso_[s] / 4 + 1;
    }
    for (int s = 0; s < n_; ++s) {
      uint32_t c = 0;
      int k = 0;
      for (int no = s; no != total - 1; no = pai_[no], ++k) c |= static_cast<uint32_t>(ramo_[no]) << k;
      codigo_[s] = c;
      comprimento_[s] = k;
    }
    if (reduz)
      for (int s = 0; s < n_; ++s) peso_[s] = peso_[s] / 2 + 1;
  }

  int n_;
  uint32_t passo_, estavel_;
  uint32_t contagem_ = 0, estagio_ = 0;
  bool firme_ = false;
  std::vector<uint32_t> peso_;
  std::vector<int> pai_;
  std::vector<uint8_t> ramo_;
  std::vector<std::array<int, 2>> filho_;
  std::vector<uint32_t> codigo_;
  std::vector<int> comprimento_;
};

struct Modelo {
  Alfabeto literal{288, 72, 3456};
  Alfabeto distancia{32, 8, 384};
  void Inicia() {
    literal.Inicia();
    distancia.Inicia();
  }
};

// Length symbols 256 to 287 for L' = length - 3; distance symbols 0 to 31.
struct Simbolo {
  int simbolo;
  int extras;      // count of extra bits
  uint32_t valor;  // the extra bits
};

Simbolo SimboloComprimento(int lLinha) {
  if (lLinha < 8) return {256 + lLinha, 0, 0};
  int k = 1;
  while (lLinha >= (1 << (k + 3))) ++k;
  const int resto = lLinha - (1 << (k + 2));
  return {264 + 4 * (k - 1) + (resto >> k), k, static_cast<uint32_t>(resto & ((1 << k) - 1))};
}

Simbolo SimboloDistancia(uint32_t d) {
  if (d < 4) return {static_cast<int>(d), 0, 0};
  int k = 1;
  while (d >= (1u << (k + 2))) ++k;
  const uint32_t resto = d - (1u << (k + 1));
  return {4 + 2 * (k - 1) + static_cast<int>(resto >> k), k, resto & ((1u << k) - 1)};
}

// Bits leave as 16-bit big-endian words, most significant bit first.
class EscritorBits {
 public:
  explicit EscritorBits(Saida& s) : saida_(s) { buffer_.reserve(kBuffer); }

  void Bits(uint32_t valor, int n) {
    for (int i = n - 1; i >= 0; --i) {
      palavra_ = static_cast<uint16_t>((palavra_ << 1) | ((valor >> i) & 1));
      if (++usados_ == 16) Palavra();
    }
  }
  // Completes the last word with zero bits; false when a write failed.
  bool Fecha() {
    if (usados_ > 0) {
      palavra_ = static_cast<uint16_t>(palavra_ << (16 - usados_));
      Palavra();
    }
    Esvazia();
    return ok_;
  }

 private:
  static constexpr size_t kBuffer = 1 << 16;
  void Palavra() {
    buffer_.push_back(static_cast<uint8_t>(palavra_ >> 8));
    buffer_.push_back(static_cast<uint8_t>(palavra_));
    palavra_ = 0;
    usados_ = 0;
    if (buffer_.size() >= kBuffer) Esvazia();
  }
  void Esvazia() {
    if (!buffer_.empty() && ok_) ok_ = saida_.Grava(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  Saida& saida_;
  std::vector<uint8_t> buffer_;
  uint16_t palavra_ = 0;
  int usados_ = 0;
  bool ok_ = true;
};

class LeitorBits {
 public:
  explicit LeitorBits(Entrada& e) : entrada_(e) {}
  // False when the source ends (or fails) where a bit was needed.
  bool Bit(int& bit) {
    if (restantes_ == 0) {
      uint8_t b[2];
      if (!Bytes(b, 2)) return false;
      palavra_ = static_cast<uint16_t>((b[0] << 8) | b[1]);
      restantes_ = 16;
    }
    --restantes_;
    bit = (palavra_ >> restantes_) & 1;
    return true;
  }
  bool Bits(int n, uint32_t& valor) {
    valor = 0;
    for (int i = 0; i < n; ++i) {
      int b;
      if (!Bit(b)) return false;
      valor = (valor << 1) | static_cast<uint32_t>(b);
    }
    return true;
  }

 private:
  bool Bytes(uint8_t* destino, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (pos_ == fim_) {
        fim_ = entrada_.Le(buffer_, sizeof buffer_);
        pos_ = 0;
        if (fim_ == 0) return false;
      }
      destino[i] = buffer_[pos_++];
    }
    return true;
  }
  Entrada& entrada_;
  uint8_t buffer_[1 << 16];
  size_t pos_ = 0, fim_ = 0;
  uint16_t palavra_ = 0;
  int restantes_ = 0;
};

int DecodificaSimbolo(const Alfabeto& a, LeitorBits& bits) {
  int no = a.raiz();
  while (!a.folha(no)) {
    int b;
    if (!bits.Bit(b)) return -1;
    no = a.filho(no, b);
  }
  return no;
}

// The compressor's window, buckets and chain nodes: a fixed pool, nothing obtained per
// position. A thread keeps its tables from one compression to the next.
struct TabelasCompressor {
  std::vector<uint8_t> janela = std::vector<uint8_t>(kJanela);
  std::vector<int> cabeca = std::vector<int>(kBaldes), contagem = std::vector<int>(kBaldes);
  std::vector<uint64_t> posicao = std::vector<uint64_t>(kNos);
  std::vector<int> maisVelho = std::vector<int>(kNos);  // next older node
  std::vector<int> vizinho = std::vector<int>(kNos);    // head: the oldest node; others: the next newer
  std::vector<int> livres;

  void Reinicia() {
    std::fill(janela.begin(), janela.end(), 0);
    std::fill(cabeca.begin(), cabeca.end(), -1);
    std::fill(contagem.begin(), contagem.end(), 0);
    livres.clear();
    for (int k = kNos - 1; k >= 0; --k) livres.push_back(k);
  }
};

// The compressor's match finder: hash chains over a 64 KB span of the 128 KB window, one
// step of lazy matching, as the program always chose its matches.
class Compressor {
 public:
  Compressor(Entrada& fonte, uint64_t tamanho, Saida& destino, TabelasCompressor& t)
      : fonte_(fonte), tamanho_(tamanho), bits_(destino), janela_(t.janela), cabeca_(t.cabeca),
        contagem_(t.contagem), posicao_(t.posicao), maisVelho_(t.maisVelho), vizinho_(t.vizinho), livres_(t.livres) {
    t.Reinicia();
  }

  int Executa() {
    modelo_.Inicia();
    const uint64_t fim = tamanho_ >= 4 ? tamanho_ - 4 : 0;
    while (p_ < fim) {
      if (!Completa()) return kFonte;
      uint64_t m = 0, d = 0;
      Procura(p_, 0, m, d);
      if (m >= kMenorMatch) {
        uint64_t m2 = m, d2 = d;
        Procura(p_ + 1, m, m2, d2);
        if (m2 > m + 1) {
          Literal(Byte(p_));
          Match(m2, d2);
          Avanca(m2 + 1);
        } else {
          Match(m, d);
          Avanca(m);
        }
      } else {
        Literal(Byte(p_));
        Avanca(1);
      }
    }
    while (p_ < tamanho_) {
      if (!Completa()) return kFonte;
      Literal(Byte(p_));
      Avanca(1);
    }
    return bits_.Fecha() ? kOk : kDestino;
  }

 private:
  uint8_t Byte(uint64_t p) const { return janela_[p & kMascaraJanela]; }
  int Hash(uint64_t p) const {
    return (Byte(p) ^ (Byte(p + 1) << 7) ^ (Byte(p + 2) << 11)) & 0xFFFF;
  }

  bool Completa() {
    while (lidos_ - p_ < kVisao && lidos_ < tamanho_) {
      if (pos_ == fimBuffer_) {
        fimBuffer_ = fonte_.Le(buffer_, sizeof buffer_);
        pos_ = 0;
        if (fimBuffer_ == 0) return false;  // the source is shorter than its size
      }
      janela_[lidos_++ & kMascaraJanela] = buffer_[pos_++];
    }
    return true;
  }

  // Longest match at p beating b: m keeps b when nothing beats it.
  void Procura(uint64_t p, uint64_t b, uint64_t& m, uint64_t& d) const {
    int64_t melhor = -1;
    for (int no = cabeca_[Hash(p)]; no >= 0 && b < kMaiorMatch; no = maisVelho_[no]) {
      const uint64_t c = posicao_[no];
      if (b != 0 && p + b < tamanho_ && Byte(c + b) != Byte(p + b)) continue;
      uint64_t i = 0;
      while (p + i < tamanho_ && i < kMaiorMatch && Byte(c + i) == Byte(p + i)) ++i;
      if (i > b) {
        b = i;
        melhor = static_cast<int64_t>(c);
      }
    }
    m = b;
    if (melhor >= 0) d = p - static_cast<uint64_t>(melhor);
    if (m < kMenorMatch) m = 0;
  }

  void Literal(uint8_t v) {
    bits_.Bits(modelo_.literal.codigo(v), modelo_.literal.comprimento(v));
    modelo_.literal.Conta(v);
  }

  void Match(uint64_t m, uint64_t d) {
    const Simbolo l = SimboloComprimento(static_cast<int>(m - 3));
    bits_.Bits(modelo_.literal.codigo(l.simbolo), modelo_.literal.comprimento(l.simbolo));
    bits_.Bits(l.valor, l.extras);
    modelo_.literal.Conta(l.simbolo);
    const Simbolo s = SimboloDistancia(static_cast<uint32_t>(d));
    bits_.Bits(modelo_.distancia.codigo(s.simbolo), modelo_.distancia.comprimento(s.simbolo));
    bits_.Bits(s.valor, s.extras);
    modelo_.distancia.Conta(s.simbolo);
  }

  void Avanca(uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) Insere(p_++);
  }

  // Unlinks the oldest entry of a bucket; returns its node.
  int TiraMaisAntigo(int balde) {
    const int cabeca = cabeca_[balde];
    const int antigo = vizinho_[cabeca];
    if (antigo == cabeca) {
      cabeca_[balde] = -1;
    } else {
      const int novoAntigo = vizinho_[antigo];
      maisVelho_[novoAntigo] = -1;
      vizinho_[cabeca] = novoAntigo;
    }
    return antigo;
  }

  void PoeNaFrente(int balde, int no, uint64_t q) {
    const int cabeca = cabeca_[balde];
    posicao_[no] = q;
    if (cabeca < 0) {
      maisVelho_[no] = -1;
      vizinho_[no] = no;
    } else {
      maisVelho_[no] = cabeca;
      vizinho_[no] = vizinho_[cabeca];  // the head keeps the oldest
      vizinho_[cabeca] = no;            // others keep the next newer
    }
    cabeca_[balde] = no;
  }

  void Insere(uint64_t q) {
    if (q >= kAlcance) {
      const uint64_t e = q - kAlcance;
      const int balde = Hash(e);
      if (cabeca_[balde] >= 0 && posicao_[vizinho_[cabeca_[balde]]] <= e) {
        livres_.push_back(TiraMaisAntigo(balde));
        --contagem_[balde];
      }
    }
    const int balde = Hash(q);
    if (cabeca_[balde] < 0) {
      if (livres_.empty()) return;
      const int no = livres_.back();
      livres_.pop_back();
      PoeNaFrente(balde, no, q);
      contagem_[balde] = 1;
    } else if (kLimiteCadeia == 1) {
      posicao_[cabeca_[balde]] = q;
    } else if (contagem_[balde] == kLimiteCadeia) {
      PoeNaFrente(balde, TiraMaisAntigo(balde), q);
    } else {
      if (livres_.empty()) return;
      const int no = livres_.back();
      livres_.pop_back();
      PoeNaFrente(balde, no, q);
      ++contagem_[balde];
    }
  }

  Entrada& fonte_;
  uint64_t tamanho_;
  EscritorBits bits_;
  Modelo modelo_;
  std::vector<uint8_t>& janela_;
  std::vector<int>& cabeca_;
  std::vector<int>& contagem_;
  std::vector<uint64_t>& posicao_;
  std::vector<int>& maisVelho_;
  std::vector<int>& vizinho_;
  std::vector<int>& livres_;
  uint64_t p_ = 0, lidos_ = 0;
  uint8_t buffer_[1 << 16];
  size_t pos_ = 0, fimBuffer_ = 0;
};

class EntradaMemoria : public Entrada {
 public:
  explicit EntradaMemoria(std::string_view d) : d_(d) {}
  size_t Le(uint8_t* destino, size_t n) override {
    n = std::min(n, d_.size() - pos_);
    std::memcpy(destino, d_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string_view d_;
  size_t pos_ = 0;
};

class SaidaMemoria : public Saida {
 public:
  bool Grava(const uint8_t* dados, size_t n) override {
    texto.append(reinterpret_cast<const char*>(dados), n);
    return true;
  }
  std::string texto;
};

}  // namespace

int CompactaFzip(Entrada& fonte, uint64_t tamanho, Saida& destino) {
  if (tamanho > UINT32_MAX) return kFonte;  // the header holds 32 bits
  const uint8_t cabecalho[8] = {kMagica[0], kMagica[1], kMagica[2], kMagica[3],
                                static_cast<uint8_t>(tamanho >> 24), static_cast<uint8_t>(tamanho >> 16),
                                static_cast<uint8_t>(tamanho >> 8), static_cast<uint8_t>(tamanho)};
  if (!destino.Grava(cabecalho, sizeof cabecalho)) return kDestino;
  thread_local std::unique_ptr<TabelasCompressor> tabelas;
  if (!tabelas) tabelas.reset(new (std::nothrow) TabelasCompressor);
  std::unique_ptr<Compressor> c(new (std::nothrow) Compressor(fonte, tamanho, destino, *tabelas));
  if (!c) return kMemoria;
  const int r = c->Executa();
  return r == kOk && fonte.falha() ? kFonte : r;
}

int DescompactaFzip(Entrada& fonte, Saida& destino) {
  uint8_t cabecalho[8];
  size_t lidos = 0;
  while (lidos < sizeof cabecalho) {
    const size_t n = fonte.Le(cabecalho + lidos, sizeof cabecalho - lidos);
    if (n == 0) break;
    lidos += n;
  }
  if (lidos < 4 || std::memcmp(cabecalho, kMagica, 4) != 0) return fonte.falha() ? kFonte : kSemMagica;
  if (lidos < sizeof cabecalho) return kFluxoDanificado;
  const uint64_t tamanho = (uint64_t{cabecalho[4]} << 24) | (uint64_t{cabecalho[5]} << 16) |
                           (uint64_t{cabecalho[6]} << 8) | cabecalho[7];

  auto modelo = std::make_unique<Modelo>();
  auto bits = std::make_unique<LeitorBits>(fonte);
  std::vector<uint8_t> janela(kJanela, 0);
  modelo->Inicia();
  std::vector<uint8_t> item;
  item.reserve(kMaiorMatch);
  uint64_t produzidos = 0;
  while (produzidos < tamanho) {
    item.clear();
    const int s = DecodificaSimbolo(modelo->literal, *bits);
    if (s < 0) return fonte.falha() ? kFonte : kFluxoDanificado;
    modelo->literal.Conta(s);
    if (s < 256) {
      item.push_back(static_cast<uint8_t>(s));
      janela[produzidos & kMascaraJanela] = item.front();
    } else {
      uint32_t lLinha = static_cast<uint32_t>(s - 256);
      if (s >= 264) {
        const int k = (s - 264) / 4 + 1;
        uint32_t extra;
        if (!bits->Bits(k, extra)) return kFluxoDanificado;
        lLinha = (1u << (k + 2)) + static_cast<uint32_t>((s - 264) % 4) * (1u << k) + extra;
      }
      const int sd = DecodificaSimbolo(modelo->distancia, *bits);
      if (sd < 0) return fonte.falha() ? kFonte : kFluxoDanificado;
      modelo->distancia.Conta(sd);
      uint32_t d = static_cast<uint32_t>(sd);
      if (sd >= 4) {
        const int k = (sd - 4) / 2 + 1;
        uint32_t extra;
        if (!bits->Bits(k, extra)) return kFluxoDanificado;
        d = (1u << (k + 1)) + static_cast<uint32_t>(sd % 2) * (1u << k) + extra;
      }
      const uint64_t comprimento = lLinha + 3;
      // A distance to bytes never produced, or a copy past the header's size, is damage.
      if (d == 0 || d > produzidos || comprimento > tamanho - produzidos) return kFluxoDanificado;
      for (uint64_t i = 0; i < comprimento; ++i) {
        const uint8_t b = janela[(produzidos + i - d) & kMascaraJanela];
        janela[(produzidos + i) & kMascaraJanela] = b;
        item.push_back(b);
      }
    }
    produzidos += item.size();
    if (!destino.Grava(item.data(), item.size())) return kDestino;
  }
  return kOk;
}

std::string Compacta(std::string_view dados) {
  EntradaMemoria e(dados);
  SaidaMemoria s;
  CompactaFzip(e, dados.size(), s);
  return s.texto;
}

std::optional<std::string> Descompacta(std::string_view dados, int* codigo) {
  EntradaMemoria e(dados);
  SaidaMemoria s;
  const int r = DescompactaFzip(e, s);
  if (codigo != nullptr) *codigo = r;
  if (r != kOk) return std::nullopt;
  return std::move(s.texto);
}

}  // namespace kestro::fzip

namespace kestro {
namespace {

class EntradaArquivo : public fzip::Entrada {
 public:
  explicit EntradaArquivo(FILE* f) : f_(f) {}
  size_t Le(uint8_t* destino, size_t n) override { return std::fread(destino, 1, n, f_); }
  bool falha() const override { return std::ferror(f_) != 0; }

 private:
  FILE* f_;
};

class SaidaArquivo : public fzip::Saida {
 public:
  explicit SaidaArquivo(FILE* f) : f_(f) {}
  bool Grava(const uint8_t* dados, size_t n) override { return std::fwrite(dados, 1, n, f_) == n; }

 private:
  FILE* f_;
};

using Arquivo = std::unique_ptr<FILE, int (*)(FILE*)>;

}  // namespace

int FzipArquivo(const std::string& fonte, const std::string& destino, char modo) {
  if (modo != 'c' && modo != 'd') return 0;
  Arquivo entrada(std::fopen(platform::ResolvePath(fonte).c_str(), "rb"), &std::fclose);
  if (!entrada) return 0;
  uint64_t tamanho = 0;
  if (modo == 'c') {
    if (std::fseek(entrada.get(), 0, SEEK_END) != 0) return 0;
    const long fim = std::ftell(entrada.get());
    if (fim < 0 || std::fseek(entrada.get(), 0, SEEK_SET) != 0) return 0;
    tamanho = static_cast<uint64_t>(fim);
  }
  Arquivo saida(platform::CreateWorkStream(destino, "wb"), &std::fclose);
  if (!saida) return 0;
  EntradaArquivo e(entrada.get());
  SaidaArquivo s(saida.get());
  const int r = modo == 'c' ? fzip::CompactaFzip(e, tamanho, s) : fzip::DescompactaFzip(e, s);
  const bool fechou = std::fclose(saida.release()) == 0;
  return r == fzip::kOk && fechou ? 1 : 0;
}

}  // namespace kestro
