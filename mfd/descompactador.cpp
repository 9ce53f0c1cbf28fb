// Record decompressor: frame stripping, block splitting and the per-block chain of
// arithmetic decoding, run-length expansion, inverse move-to-front and inverse block sort.
// Every length, index and count comes from a scanned file and is checked before use.
#include "mfd/descompactador.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "link/driver_log.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace kestro::pfd {
namespace {

constexpr int kSimbolos = 257;      // indexes 1..256 are bytes, 257 ends the data
constexpr int kFimDados = 257;
constexpr std::uint32_t kMetade = 0x8000;
constexpr std::uint16_t kFrequenciaMaxima = 0x3FFF;
constexpr int kBytesAlemDoBloco = 14;  // zero bytes the decoder may read past the data

// Flag byte of a block.
constexpr std::uint8_t kCodificado = 0x0F;
constexpr std::uint8_t kSoAritmetico = 0x03;
constexpr std::uint8_t kAdaptativo = 0x08;
constexpr std::uint8_t kTabelaT1 = 0x01;
constexpr std::uint8_t kTabelaT2 = 0x02;
constexpr std::uint8_t kRepeticoes = 0x40;
constexpr std::uint8_t kMoveParaFrente = 0x24;
constexpr std::uint8_t kOrdenacao = 0x10;
constexpr std::uint8_t kRepeticoesAposOrdenacao = 0x80;

using Contagens = std::array<std::uint16_t, 258>;

constexpr Contagens ContagensBase() {
  Contagens c{};
  for (int i = 1; i <= kSimbolos; ++i) c[i] = 1;
  return c;
}

// Numeric fields: the digits dominate.
constexpr Contagens ContagensT1() {
  Contagens c = ContagensBase();
  c[49] = 4600;
  c[50] = c[51] = 437;
  for (int i = 52; i <= 58; ++i) c[i] = 320;
  c[257] = 40;
  return c;
}

// Texts: letters of both cases share one profile; index 256 is the 0xFF ending each text.
constexpr Contagens ContagensT2() {
  constexpr std::uint16_t sinais[14] = {9, 3, 15, 69, 661, 224, 219, 122, 72, 194, 52, 34, 44, 28};
  constexpr std::uint16_t letras[26] = {660, 115, 376, 182, 462, 82, 216, 88,  373,
                                        22,  35,  426, 330, 322, 470, 198, 15,  382,
                                        302, 282, 141, 70,  7,   99,  28,  26};
  Contagens c = ContagensBase();
  c[11] = 740;
  c[14] = 15;
  c[33] = 1200;
  c[38] = 3;
  for (int k = 0; k < 14; ++k) c[45 + k] = sinais[k];
  for (int k = 0; k < 26; ++k) c[66 + k] = c[98 + k] = letras[k];
  c[256] = 700;
  c[257] = 15;
  return c;
}

// Move-to-front output of block-sorted data: small values dominate.
constexpr Contagens ContagensT3() {
  constexpr std::uint16_t posicoes[52] = {
      7508, 1631, 936, 668, 513, 430, 370, 330, 294, 260, 244, 221, 204, 186, 175, 159, 154, 131,
      123,  113,  108, 95,  88,  82,  79,  79,  80,  74,  79,  77,  79,  68,  57,  48,  34,  24,
      20,   14,   14,  12,  9,   7,   7,   5,   6,   4,   3,   3,   4,   2,   3,   3};
  Contagens c = ContagensBase();
  for (int k = 0; k < 52; ++k) c[1 + k] = posicoes[k];
  c[55] = c[56] = c[57] = 2;
  c[257] = 15;
  return c;
}

// cum[i] = sum of the counts above i, so cum[0] is the total and cum[257] is 0.
constexpr Contagens Acumuladas(const Contagens& contagens) {
  Contagens cum{};
  for (int i = kSimbolos; i >= 1; --i) cum[i - 1] = cum[i] + contagens[i];
  return cum;
}

constexpr Contagens kCumT1 = Acumuladas(ContagensT1());
constexpr Contagens kCumT2 = Acumuladas(ContagensT2());
constexpr Contagens kCumT3 = Acumuladas(ContagensT3());
static_assert(kCumT1[0] == 8000 && kCumT2[0] == 16022 && kCumT3[0] == 16139);

// Symbol of each cumulative count of a fixed table, so a fixed model finds its symbol
// in one look-up.
template <const Contagens& kCum>
constexpr auto SimboloPorContagem() {
  std::array<std::uint16_t, kCum[0]> simbolos{};
  int k = kSimbolos;
  for (std::uint32_t alvo = 0; alvo < kCum[0]; ++alvo) {
    while (kCum[k - 1] <= alvo) --k;  // smallest k with cum[k] <= alvo
    simbolos[alvo] = static_cast<std::uint16_t>(k);
  }
  return simbolos;
}

constexpr auto kSimboloT1 = SimboloPorContagem<kCumT1>();
constexpr auto kSimboloT2 = SimboloPorContagem<kCumT2>();
constexpr auto kSimboloT3 = SimboloPorContagem<kCumT3>();

constexpr std::array<std::uint8_t, 256> BytesInvertidos() {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i)
      if (b & (1 << i)) t[b] |= static_cast<std::uint8_t>(0x80 >> i);
  return t;
}
constexpr auto kInvertido = BytesInvertidos();

// Four coded bytes in reading order, each byte's bits reversed: the first bit read is the
// most significant of the result.
std::uint32_t QuatroInvertidos(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  v = __builtin_bswap32(v);
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  return ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
}

// Coded bits, least significant bit of each byte first; past the data, zero bytes up to
// a bound. Inside the data four bytes are taken at a time; past it a byte is taken only
// when its first bit is needed, so the count of bytes read past the data is the same as
// reading bit by bit.
class LeitorBits {
 public:
  LeitorBits(const std::uint8_t* dados, std::size_t n) : p_(dados), fim_(dados + n) {}
  // The next k bits (k <= 16), the first one read as the most significant.
  std::uint32_t Bits(int k) {
    if (disponiveis_ < k) [[unlikely]] Completa(k);
    disponiveis_ -= k;
    return static_cast<std::uint32_t>(acumulado_ >> disponiveis_) & ((1u << k) - 1);
  }
  bool Esgotado() const { return esgotado_; }
  // Bytes taken past the data.
  int Alem() const { return alem_; }
  // Whole bytes of the data no bit was taken from yet.
  std::size_t NaoLidos() const {
    return alem_ > 0 ? 0 : (static_cast<std::size_t>(fim_ - p_) * 8 + static_cast<std::size_t>(disponiveis_)) / 8;
  }

 private:
  void Completa(int k) {
    if (fim_ - p_ >= 4) {
      acumulado_ = (acumulado_ << 32) | QuatroInvertidos(p_);
      p_ += 4;
      disponiveis_ += 32;
      return;
    }
    while (disponiveis_ < k) {
      std::uint32_t byte = 0;
      if (p_ < fim_)
        byte = kInvertido[*p_++];
      else if (++alem_ > kBytesAlemDoBloco)
        esgotado_ = true;
      acumulado_ = (acumulado_ << 8) | byte;
      disponiveis_ += 8;
    }
  }

  const std::uint8_t* p_;
  const std::uint8_t* fim_;
  std::uint64_t acumulado_ = 0;
  int disponiveis_ = 0;
  int alem_ = 0;
  bool esgotado_ = false;
};

// A fixed table: never changes within the block.
template <const Contagens& kCum, const auto& kSimbolo>
struct ModeloFixo {
  static constexpr std::uint32_t kTotal = kCum[0];
  std::uint32_t Total() const { return kTotal; }
  std::uint32_t Cum(int i) const { return kCum[i]; }
  std::uint32_t Escala(std::uint32_t faixa, std::uint32_t c) const { return faixa * c / kTotal; }
  // The symbol whose counts hold numerador / faixa; 0 when that is outside the table.
  int Simbolo(std::uint32_t numerador, std::uint32_t faixa) const {
    const std::uint32_t alvo = numerador / faixa;
    return alvo < kTotal ? kSimbolo[alvo] : 0;
  }
  std::uint8_t Byte(int simbolo) { return static_cast<std::uint8_t>(simbolo - 1); }
};

// Exact division by a total below 2^14 of numerators below 2^30 (range times a count) as
// a multiplication: m = 2^44 / d + 1 errs by less than 2^-14 < 1/d, which never crosses
// an integer. The adaptive model's total changes with every symbol.
constexpr int kDeslocamentoReciproco = 44;
constexpr auto Reciprocos() {
  std::array<std::uint64_t, kFrequenciaMaxima + 1> r{};
  for (std::uint64_t d = 1; d <= kFrequenciaMaxima; ++d)
    r[d] = (std::uint64_t{1} << kDeslocamentoReciproco) / d + 1;
  return r;
}
constexpr auto kReciproco = Reciprocos();

// The adaptive model: frequencies kept falling with the index, so that frequent symbols
// sit at low indexes and the search from index 1 ends soon.
struct ModeloAdaptativo {
  std::array<std::uint16_t, 258>& freq;
  std::array<std::uint16_t, 264>& cum;  // zeros after index 257, aligned to 16 bytes
  std::array<std::uint8_t, 258>& indiceParaByte;

  void Inicia() {
    freq[0] = 0;
    for (int i = 1; i <= kSimbolos; ++i) freq[i] = 1;
    for (int i = 0; i <= kSimbolos; ++i) cum[i] = static_cast<std::uint16_t>(kSimbolos - i);
    for (int i = 1; i <= 256; ++i) indiceParaByte[i] = static_cast<std::uint8_t>(i - 1);
  }
  std::uint32_t Total() const { return cum[0]; }
  std::uint32_t Cum(int i) const { return cum[i]; }
  std::uint32_t Escala(std::uint32_t faixa, std::uint32_t c) const {
    const unsigned __int128 p = static_cast<unsigned __int128>(faixa * c) * kReciproco[cum[0]];
    return static_cast<std::uint32_t>(p >> kDeslocamentoReciproco);
  }
  // Smallest index k with cum[k] <= numerador / faixa, that is cum[k] * faixa <= numerador,
  // without the division; 0 when even the total is (the state cannot come about). cum[257]
  // is 0, so there is always one. The counts fall with the index and stay below 2^14, the
  // products below 2^30: eight at a time, the ones above come first and their number is k.
  // Reads and the updates below use the same aligned groups of eight, so a read after an
  // update is served from the store at once.
  int Simbolo(std::uint32_t numerador, std::uint32_t faixa) const {
#if defined(__SSE2__)
    const __m128i limite = _mm_set1_epi32(static_cast<int>(numerador));
    if (faixa > 0xFFFF) {  // the whole 16-bit range: a shift
      const __m128i alvo = _mm_set1_epi16(static_cast<short>(numerador >> 16));
      for (int k = 0;; k += 8) {
        const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(cum.data() + k));
        const unsigned acima = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi16(c, alvo)));
        if (acima != 0xFFFF) return k + __builtin_ctz(~acima) / 2;
      }
    }
    const __m128i f = _mm_set1_epi16(static_cast<short>(faixa));
    for (int k = 0;; k += 8) {
      const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(cum.data() + k));
      const __m128i baixos = _mm_mullo_epi16(c, f), altos = _mm_mulhi_epu16(c, f);
      const __m128i acima0 = _mm_cmpgt_epi32(_mm_unpacklo_epi16(baixos, altos), limite);
      const __m128i acima1 = _mm_cmpgt_epi32(_mm_unpackhi_epi16(baixos, altos), limite);
      const unsigned acima = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi32(acima0, acima1)));
      if (acima != 0xFFFF) return k + __builtin_ctz(~acima) / 2;
    }
#else
    const std::uint32_t alvo = numerador / faixa;
    int k = 0;
    while (cum[k] > alvo) ++k;
    return k;
#endif
  }
  std::uint8_t Byte(int simbolo) {
    const std::uint8_t byte = indiceParaByte[simbolo];
    if (cum[0] == kFrequenciaMaxima) {
      std::uint16_t soma = 0;
      for (int i = kSimbolos; i >= 0; --i) {
        freq[i] = static_cast<std::uint16_t>((freq[i] + 1) / 2);
        cum[i] = soma;
        soma = static_cast<std::uint16_t>(soma + freq[i]);
      }
    }
    // freq[0] is 0 and every other freq at least 1, so this stops at index 1.
    int i = simbolo;
    while (freq[i] == freq[i - 1]) --i;
    if (i < simbolo) std::swap(indiceParaByte[i], indiceParaByte[simbolo]);
    ++freq[i];
    SomaUm(i);
    return byte;
  }
  // ++cum[j] for every j below i, eight at a time (the last group masked).
  void SomaUm(int i) {
#if defined(__SSE2__)
    const __m128i indices = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    for (int j = 0; j < i; j += 8) {
      auto* p = reinterpret_cast<__m128i*>(cum.data() + j);
      // -1 where j + lane < i: subtracting it adds one there.
      const __m128i ate = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(i - j)), indices);
      _mm_store_si128(p, _mm_sub_epi16(_mm_load_si128(p), ate));
    }
#else
    for (int j = 0; j < i; ++j) ++cum[j];
#endif
  }
};

std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void Registra(const std::string& texto) {
  if (kestro::LogAtivo()) Kestro_Util_Log(texto.c_str());
}

}  // namespace

bool DescompactadorPFD::Falha(std::string texto) {
  erro_ = std::move(texto);
  return false;
}

bool DescompactadorPFD::Aritmetico(const std::uint8_t* dados, std::size_t n, std::uint8_t flags,
                                   std::uint8_t* saida, std::size_t& gerados) {
  if (flags & kAdaptativo) {
    ModeloAdaptativo modelo{freq_, cumFreq_, indiceParaByte_};
    modelo.Inicia();
    return DecodificaAritmetico(modelo, dados, n, saida, gerados);
  }
  if (flags & kTabelaT1) {
    ModeloFixo<kCumT1, kSimboloT1> modelo;
    return DecodificaAritmetico(modelo, dados, n, saida, gerados);
  }
  if (flags & kTabelaT2) {
    ModeloFixo<kCumT2, kSimboloT2> modelo;
    return DecodificaAritmetico(modelo, dados, n, saida, gerados);
  }
  ModeloFixo<kCumT3, kSimboloT3> modelo;
  return DecodificaAritmetico(modelo, dados, n, saida, gerados);
}

// 16-bit arithmetic decoding. value stays within [low, high] whatever the input bits
// are, so nothing here can leave the tables; damage shows only as wrong bytes, too many
// bytes or a missing end symbol.
template <class Modelo>
bool DescompactadorPFD::DecodificaAritmetico(Modelo& modelo, const std::uint8_t* dados,
                                             std::size_t n, std::uint8_t* saida,
                                             std::size_t& gerados) {
  LeitorBits entrada(dados, n);
  std::uint32_t valor = entrada.Bits(16);
  std::uint32_t baixo = 0, alto = 0xFFFF;
  std::size_t o = 0;

  for (;;) {
    const std::uint32_t faixa = alto - baixo + 1;
    const int simbolo = modelo.Simbolo((valor - baixo + 1) * modelo.Total() - 1, faixa);
    if (simbolo == 0) return Falha("estado aritmetico invalido");  // cannot happen; guards the tables
    if (simbolo == kFimDados) {
      gerados = o;
      naoLidos_ = entrada.NaoLidos();
      alem_ = static_cast<std::size_t>(entrada.Alem());
      return true;
    }

    alto = baixo + modelo.Escala(faixa, modelo.Cum(simbolo - 1)) - 1;
    baixo = baixo + modelo.Escala(faixa, modelo.Cum(simbolo));
    // Leading bits that low and high share (both below or both above the half) leave
    // all at once: with value between them, dropping them is the half subtraction.
    const std::uint32_t diferentes = baixo ^ alto;
    const int comuns = diferentes ? __builtin_clz(diferentes) - 16 : 16;
    if (comuns > 0) {
      baixo = (baixo << comuns) & 0xFFFF;
      alto = ((alto << comuns) | ((1u << comuns) - 1)) & 0xFFFF;
      valor = ((valor << comuns) | entrada.Bits(comuns)) & 0xFFFF;
    }
    // Straddling the half within the middle quarters (low 01..., high 10...): each step
    // doubles the distance from the half. Low now lies below the half and high above it, so
    // the steps are as many as the bits from bit 14 down that are 1 in low and 0 in high;
    // they are taken at once, keeping each value's half bit. This never brings back the
    // case above.
    const int passos = __builtin_clz(~(((baixo & ~alto) & 0x7FFFu) << 17));
    if (passos > 0) {
      const std::uint32_t novos = (1u << passos) - 1;
      baixo = (baixo << passos) & 0x7FFF;
      alto = kMetade | ((alto << passos) & 0x7FFF) | novos;
      valor = (valor & kMetade) | ((valor << passos) & 0x7FFF) | entrada.Bits(passos);
    }

    if (o == kTamanhoEstagio) {
      gerados = o;
      return Falha("dados aritmeticos geram mais de 10240 bytes");
    }
    saida[o++] = modelo.Byte(simbolo);
    if (entrada.Esgotado()) {
      gerados = o;  // what came before the damage is among them
      return Falha("dados aritmeticos terminam antes do simbolo final");
    }
  }
}

bool DescompactadorPFD::ExpandeRepeticoes(const std::uint8_t* dados, std::size_t n,
                                          std::uint8_t* saida, std::size_t& gerados) {
  int anterior = 0;  // a block that starts with byte 0 has its count right after it
  constexpr int kNenhum = -1;
  std::size_t o = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = dados[i];
    if (o == kTamanhoEstagio) return Falha("repeticoes geram mais de 10240 bytes");
    saida[o++] = c;
    if (c != anterior) {
      anterior = c;
      continue;
    }
    if (i + 1 == n) return Falha("repeticao sem contagem no fim dos dados");
    const std::size_t k = dados[++i];
    if (k > kTamanhoEstagio - o) return Falha("repeticoes geram mais de 10240 bytes");
    std::memset(saida + o, c, k);
    o += k;
    anterior = kNenhum;
  }
  gerados = o;
  return true;
}

void DescompactadorPFD::MoveParaFrenteInverso(std::uint8_t* dados, std::size_t n) {
  std::array<std::uint8_t, 256> tabela;
  for (int i = 0; i < 256; ++i) tabela[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = dados[i];
    const std::uint8_t b = tabela[c];
    // Small positions dominate after a block sort: those move without a call.
    if (c < 16) {
      for (int k = c; k > 0; --k) tabela[k] = tabela[k - 1];
    } else {
      std::memmove(tabela.data() + 1, tabela.data(), c);
    }
    tabela[0] = b;
    dados[i] = b;
  }
}

bool DescompactadorPFD::OrdenacaoInversa(const std::uint8_t* dados, std::size_t n,
                                         std::uint8_t* saida, std::size_t& gerados) {
  std::size_t pos = 0, o = 0;
  while (pos < n) {
    if (n - pos < 2) return Falha("segmento ordenado truncado");
    const std::size_t tamanho = Le16(dados + pos);
    pos += 2;
    if (tamanho == 0) return Falha("segmento ordenado de comprimento 0");
    if (n - pos < tamanho + 4)
      return Falha("segmento ordenado de " + std::to_string(tamanho) + " bytes truncado");
    const std::uint8_t* ultima = dados + pos;
    pos += tamanho;
    const std::size_t origem = Le16(dados + pos);
    const std::size_t fim = Le16(dados + pos + 2);
    pos += 4;
    if (origem >= tamanho || fim >= tamanho)
      return Falha("segmento ordenado com origem " + std::to_string(origem) + " ou fim " +
                   std::to_string(fim) + " fora de " + std::to_string(tamanho) + " bytes");
    if (tamanho - 1 > kTamanhoEstagio - o)
      return Falha("ordenacao inversa gera mais de 10240 bytes");

    // The end symbol (256) sorts after every byte.
    std::array<std::uint32_t, 257> inicio{};
    for (std::size_t i = 0; i < tamanho; ++i) ++inicio[i == fim ? 256 : ultima[i]];
    std::uint32_t soma = 0;
    for (auto& v : inicio) soma += std::exchange(v, soma);
    for (std::size_t i = 0; i < tamanho; ++i)
      ligacoes_[inicio[i == fim ? 256 : ultima[i]]++] = static_cast<std::uint16_t>(i);

    std::size_t j = origem;
    for (std::size_t t = 1; t < tamanho; ++t) {
      saida[o++] = ultima[j];
      j = ligacoes_[j];
    }
  }
  gerados = o;
  return true;
}

bool DescompactadorPFD::DecodificaBloco(const std::uint8_t* bloco, std::size_t tamanho) {
  saida_ = nullptr;
  tamanhoSaida_ = 0;
  if (bloco == nullptr || tamanho == 0) return Falha("bloco vazio, sem byte de flags");
  if (tamanho > kTamanhoMaximoBloco)
    return Falha("bloco de " + std::to_string(tamanho) + " bytes, acima de 8500");
  const std::uint8_t flags = bloco[0];
  std::size_t n = tamanho - 1;
  std::uint8_t* atual = estagioA_.data();
  std::uint8_t* outro = estagioB_.data();

  naoLidos_ = SIZE_MAX;  // stored without coding: any length decodes
  if (flags & kCodificado) {
    if (!Aritmetico(bloco + 1, n, flags, atual, n)) return false;
  } else {
    std::memcpy(atual, bloco + 1, n);
  }
  if (!(flags & kSoAritmetico)) {
    if (flags & kRepeticoes) {
      if (!ExpandeRepeticoes(atual, n, outro, n)) return false;
      std::swap(atual, outro);
    }
    if (flags & kMoveParaFrente) MoveParaFrenteInverso(atual, n);
    if (flags & kOrdenacao) {
      if (!OrdenacaoInversa(atual, n, outro, n)) return false;
      std::swap(atual, outro);
      if (flags & kRepeticoesAposOrdenacao) {
        if (!ExpandeRepeticoes(atual, n, outro, n)) return false;
        std::swap(atual, outro);
      }
    }
  }
  saida_ = atual;
  tamanhoSaida_ = n;
  erro_.clear();
  return true;
}

namespace {

// How far a damaged block header's next block is looked for: the longest block it may have
// headed, and two more to prove the one found.
constexpr std::size_t kJanelaRessincronia = 3 * (2 + kTamanhoMaximoBloco);

// The bytes a coded block may hold past what its decoding takes: its coder's last bits.
constexpr std::size_t kNaoLidosNoFim = 2;
// The bytes past its end a whole block's decoding takes: the 16 bits read ahead, less the
// coder's last bits.
constexpr std::size_t kAlemNoFim = 2;

std::uint16_t Cabecalho(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

bool DescompactadorPFD::TomouOBloco() {
  if (naoLidos_ == SIZE_MAX || (naoLidos_ <= kNaoLidosNoFim && alem_ <= kAlemNoFim)) return true;
  // A bit changed in coded data turns the rest of the block into other bytes, which end on
  // the end symbol only by chance: where it lies shows it.
  return Falha(naoLidos_ > kNaoLidosNoFim
                   ? "dados aritmeticos terminam " + std::to_string(naoLidos_) + " bytes antes do fim do bloco"
                   : "dados aritmeticos terminam " + std::to_string(alem_) + " bytes alem do fim do bloco");
}

bool DescompactadorPFD::Encadeia(const std::vector<std::uint8_t>& janela, std::size_t p, bool fimDosDados,
                                 bool cabecalho, bool* soFim) {
  // From p every block read ahead decodes, up to the end of the data or a block the bytes
  // read ahead end inside: headers of the fixed form (one must stand at p unless told),
  // filler between them.
  if (soFim != nullptr) *soFim = false;
  if (cabecalho && (p + 2 > janela.size() || Cabecalho(janela.data() + p) == 0)) return false;
  for (bool primeiro = true;; primeiro = false) {
    std::size_t q = p;
    while (q + 2 <= janela.size() && janela[q] == 0 && janela[q + 1] == 0) q += 2;
    if (q + 2 > janela.size()) {
      if (primeiro && soFim != nullptr) *soFim = true;
      return fimDosDados ? (q == janela.size() || janela[q] == 0) : !primeiro;
    }
    const std::size_t tamanho = Cabecalho(janela.data() + q) & 0x7FFF;
    if (tamanho == 0 || tamanho > kTamanhoMaximoBloco) return false;
    if (q + 2 + tamanho > janela.size()) return !fimDosDados && !primeiro;
    if (!DecodificaBloco(janela.data() + q + 2, tamanho) || !TomouOBloco()) return false;
    // A block stored without coding decodes at any length: the first block must be coded.
    if (primeiro && cabecalho && naoLidos_ == SIZE_MAX) return false;
    p = q + 2 + tamanho;
  }
}

bool DescompactadorPFD::DescompactaFluxo(Fonte& fonte, Destino& destino) {
  std::uint64_t offset = 0;
  std::uint64_t gerados[2] = {0, 0};
  cortado_ = -1;
  danificado_ = -1;
  fimDanificado_ = -1;
  causaDano_.clear();
  blocos_.clear();
  fluxoDanificado_ = 0;
  textosAposDano_.clear();
  textosAntesDoDano_.clear();
  inicioNomeado_ = -1;
  faixaDoDano_ = -1;
  // Bytes read ahead to find the block after a damaged header, read again from here.
  std::vector<std::uint8_t> adiante;
  std::size_t usados = 0;
  const auto le = [&](std::uint8_t* destinoLeitura, std::size_t n, std::size_t& lidos) {
    lidos = std::min(n, adiante.size() - usados);
    if (lidos != 0) std::memcpy(destinoLeitura, adiante.data() + usados, lidos);
    usados += lidos;
    if (lidos == n) return true;
    std::size_t mais = 0;
    const bool ok = fonte.Le(destinoLeitura + lidos, n - lidos, mais);
    lidos += mais;
    return ok;
  };
  // The given bytes and those after them, as far as a search needs; whether the data end there.
  const auto janela = [&](std::vector<std::uint8_t> j, std::vector<std::uint8_t>& saida, bool& fimDosDados) {
    j.insert(j.end(), adiante.begin() + static_cast<std::ptrdiff_t>(usados), adiante.end());
    adiante.clear();
    usados = 0;
    const std::size_t antes = j.size();
    j.resize(antes + kJanelaRessincronia);
    std::size_t mais = 0;
    if (!fonte.Le(j.data() + antes, kJanelaRessincronia, mais)) return false;
    j.resize(antes + mais);
    fimDosDados = mais < kJanelaRessincronia;
    saida = std::move(j);
    return true;
  };
  // A stored capture hands a block over once the header after it proves its length (a
  // damaged length may still decode, as a stored block does).
  struct Pendente {
    bool ha = false;
    int fluxo = 0;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> saida, bruto;  // its output; its header and block
  } pendente;
  const auto entrega = [&](int fluxo, const std::uint8_t* dados, std::size_t n, std::uint64_t de, std::uint64_t ate,
                           std::uint8_t flags) {
    if (kestro::LogAtivo()) {
      char linha[96];
      std::snprintf(linha, sizeof linha, "Taxa de Descompressao: Entrada: %d Saida:%d",
                    static_cast<int>(ate - de - 2), static_cast<int>(n));
      Kestro_Util_Log(linha);
    }
    if (!destino.Grava(fluxo, dados, n)) return Falha("erro de gravacao do fluxo " + std::to_string(fluxo));
    std::uint64_t& inicio = gerados[fluxo - 1];
    // Any stage but storing makes each output byte depend on those before it.
    blocos_.push_back({fluxo, inicio, inicio + n, de, ate, flags != 0});
    inicio += n;
    return true;
  };
  const auto soltaPendente = [&] {
    if (!pendente.ha) return true;
    pendente.ha = false;
    return entrega(pendente.fluxo, pendente.saida.data(), pendente.saida.size(), pendente.offset,
                   pendente.offset + pendente.bruto.size(), pendente.bruto[2]);
  };
  // Past a block it could not decode (going on after one): false with the first one's word.
  std::string dano;
  // The texts kept after a damaged block stand only when the data end where they should.
  const auto fim = [&](bool fimDosDados = false) {
    if (!fimDosDados) textosAposDano_.clear();
    if (!soltaPendente()) return false;
    return dano.empty() ? true : Falha(dano);
  };
  // A damaged header (at `de`, the start of j) is found again by the block after it. Where the
  // header's first byte (the stream and the length's high bits) held and the block it headed
  // decodes with the length the next block shows, only its second byte was damaged: the block
  // is whole, and the reading goes on from the next. Else nothing tells which stream lost the
  // block: 0 (-1 when the block could not be written).
  const auto refazCabecalho = [&](const std::vector<std::uint8_t>& j, bool fimDosDados, std::uint64_t de,
                                  std::size_t ate) {
    const std::size_t limite = std::min({j.size(), 2 + kTamanhoMaximoBloco, ate});
    const int fluxo = (j[0] & 0x80) ? 2 : 1;
    for (std::size_t p = 3; p <= limite; ++p) {
      const std::size_t tamanho = p - 2;
      // The block found must be coded: one stored without coding decodes at any length.
      if ((j[0] & 0x7F) != (tamanho >> 8) || p + 2 >= j.size() || (j[p + 2] & kCodificado) == 0 ||
          !Encadeia(j, p, fimDosDados, true) || !DecodificaBloco(j.data() + 2, tamanho) || !TomouOBloco())
        continue;
      if (kestro::LogAtivo())
        Kestro_Util_Log(("Cabecalho de bloco refeito no offset " + std::to_string(de) + ": " + std::to_string(tamanho) +
                         " bytes")
                            .c_str());
      // The block waiting is whole, unless it is the one put right.
      if (pendente.ha && pendente.offset == de)
        pendente.ha = false;
      else if (!soltaPendente())
        return -1;
      if (fluxoDanificado_ != fluxo && !entrega(fluxo, saida_, tamanhoSaida_, de, de + p, j[2])) return -1;
      adiante.assign(j.begin() + static_cast<std::ptrdiff_t>(p), j.end());
      usados = 0;
      offset = de + p;
      return 1;
    }
    return 0;
  };
  // Damage at offset, with the bytes read there (its header, and its block when read): its
  // own header is looked for again, then the one of the block waiting before it, whose length
  // put it there. 1 found (the reading goes on after it); 0 not, everything from offset on to
  // be read again, the block before handed over; -1 failed.
  const auto ressincroniza = [&](const std::vector<std::uint8_t>& lidosAqui) {
    std::vector<std::uint8_t> prefixo = pendente.ha ? pendente.bruto : std::vector<std::uint8_t>{};
    const std::size_t inicio = prefixo.size();
    prefixo.insert(prefixo.end(), lidosAqui.begin(), lidosAqui.end());
    std::vector<std::uint8_t> j;
    bool fimDosDados = false;
    if (!janela(std::move(prefixo), j, fimDosDados)) {
      Falha("erro de leitura do fluxo limpo");
      return -1;
    }
    std::vector<std::uint8_t> desde(j.begin() + static_cast<std::ptrdiff_t>(inicio), j.end());
    int r = refazCabecalho(desde, fimDosDados, offset, SIZE_MAX);
    // The block before decoded with a length that took bytes of the next (coded data may end
    // before its bytes do): only a shorter one is looked for, one that ends before here.
    if (r == 0 && pendente.ha) r = refazCabecalho(j, fimDosDados, pendente.offset, inicio - 1);
    if (r != 0) return r;
    // A block stored without coding decodes at any length: one that waits before the damage
    // may hold the bytes its damaged length took, and goes with it.
    if (pendente.ha && (pendente.bruto[2] & kCodificado) == 0) pendente.ha = false;
    if (!soltaPendente()) return -1;
    adiante = std::move(desde);
    usados = 0;
    return 0;
  };
  // A block with bytes of a frame that lost or gained some (faixa): damaged even where it
  // decodes. Its stream ends there, as after any damaged block.
  const auto danoNoQuadro = [&](int faixa, int fluxo, std::uint64_t ate) {
    faixaDoDano_ = faixa;
    inicioNomeado_ = static_cast<std::int64_t>(offset);
    danificado_ = static_cast<std::int64_t>(offset);
    fimDanificado_ = static_cast<std::int64_t>(ate);
    causaDano_ = "quadro com bytes perdidos ou a mais";
    erro_ = causaDano_;
    dano = "bloco danificado no offset " + std::to_string(offset) + ": " + erro_;
    fluxoDanificado_ = fluxo;
  };
  const auto faixaEm = [&](std::uint64_t de, std::uint64_t ate) {
    for (std::size_t k = 0; k < faixas_.size(); ++k)
      if (faixas_[k].first < ate && de < faixas_[k].second) return static_cast<int>(k);
    return -1;
  };
  bool textosParados = false;
  for (;;) {
    std::uint8_t cabecalho[2] = {0, 0};
    std::size_t lidos = 0;
    if (!le(cabecalho, 2, lidos)) return Falha("erro de leitura do fluxo limpo");
    if (lidos == 0) return fim(true);
    // A header read in such a frame may be shifted: nothing read from there on is proven.
    if (const int faixa = segueAposDano_ ? faixaEm(offset, offset + lidos) : -1; faixa >= 0) {
      if (dano.empty()) {
        if (!soltaPendente()) return false;
        danoNoQuadro(faixa, 0, offset + lidos);
      }
      return fim();
    }
    // Frames carry an odd number of data bytes; a lone zero byte at the end is filler, any
    // other is a header the stream's end cut.
    if (lidos == 1) {
      if (cabecalho[0] != 0) cortado_ = static_cast<std::int64_t>(offset);
      return fim(cabecalho[0] == 0);
    }
    const std::uint16_t valor = Cabecalho(cabecalho);
    if (valor == 0) {
      offset += 2;
      continue;
    }
    const std::size_t tamanho = valor & 0x7FFF;
    const int fluxo = (valor & 0x8000) ? 2 : 1;
    if (tamanho == 0 || tamanho > kTamanhoMaximoBloco) {
      if (!dano.empty()) return fim();
      if (segueAposDano_) {
        const int r = ressincroniza({cabecalho, cabecalho + 2});
        if (r < 0) return false;
        if (r > 0) continue;
        usados = 2;  // the header is read
      }
      if (!soltaPendente()) return false;
      // Nothing shows where the next block starts.
      inicioNomeado_ = blocos_.empty() ? static_cast<std::int64_t>(offset) : static_cast<std::int64_t>(blocos_.back().inicioLimpo);
      danificado_ = static_cast<std::int64_t>(offset);
      fimDanificado_ = danificado_ + 2;
      causaDano_ = "bloco de " + std::to_string(tamanho) + " bytes (de 1 a 8500)";
      return Falha("bloco de " + std::to_string(tamanho) + " bytes no offset " +
                   std::to_string(offset) + " (de 1 a 8500)");
    }
    if (!le(bloco_.data(), tamanho, lidos)) return Falha("erro de leitura do fluxo limpo");
    if (lidos < tamanho) {
      // The frames end inside this block: frames lost after it, or a length damaged (its own,
      // or the one before, which put its header here) and found again.
      if (segueAposDano_ && dano.empty()) {
        std::vector<std::uint8_t> lido(cabecalho, cabecalho + 2);
        lido.insert(lido.end(), bloco_.begin(), bloco_.begin() + static_cast<std::ptrdiff_t>(lidos));
        const int r = ressincroniza(lido);
        if (r < 0) return false;
        if (r > 0) continue;
      }
      // The blocks before it are whole.
      cortado_ = static_cast<std::int64_t>(offset);
      return fim();
    }
    const bool fluxoParado = fluxoDanificado_ == fluxo;
    // Its header lies before such a frame: its length holds, and the frames after are whole.
    if (const int faixa = segueAposDano_ ? faixaEm(offset, offset + 2 + tamanho) : -1; faixa >= 0 && !fluxoParado) {
      if (!dano.empty()) return fim();
      if (!soltaPendente()) return false;
      danoNoQuadro(faixa, fluxo, offset + 2 + tamanho);
      offset += 2 + tamanho;
      continue;
    }
    // The block as read, its header with it, chained to what stands after it in place: 1 when a
    // block follows there, 0 when none does, -1 on a read error; `j` keeps what was read past it.
    const auto encadeiaBloco = [&](std::vector<std::uint8_t>& j, bool& soFim) {
      std::vector<std::uint8_t> lido(cabecalho, cabecalho + 2);
      lido.insert(lido.end(), bloco_.begin(), bloco_.begin() + static_cast<std::ptrdiff_t>(tamanho));
      bool fimDosDados = false;
      if (!janela(lido, j, fimDosDados)) return -1;
      return Encadeia(j, 2 + tamanho, fimDosDados, false, &soFim) ? 1 : 0;
    };
    bool danificado = !fluxoParado && !DecodificaBloco(bloco_.data(), tamanho);
    if (!fluxoParado && !danificado && segueAposDano_ && !TomouOBloco()) {
      danificado = true;
      if (naoLidos_ > kNaoLidosNoFim) {
        // Coded data that end before the block's bytes do: so do those of a block whose length
        // was made longer. Only the block after it in place (or the data's end) proves that length;
        // else the length is what was damaged, and the header after it is looked for as such.
        const std::string erroBloco = erro_;
        std::vector<std::uint8_t> j;
        bool soFim = false;
        const int seguido = encadeiaBloco(j, soFim);
        if (seguido < 0) return Falha("erro de leitura do fluxo limpo");
        const bool provado = seguido > 0 || soFim;
        adiante = std::move(j);
        usados = 2 + tamanho;
        erro_ = erroBloco;
        if (!provado) danificado = !DecodificaBloco(bloco_.data(), tamanho);
      }
    }
    if (danificado) {
      if (!dano.empty()) return fim();
      const std::string erroBloco = erro_;
      if (segueAposDano_) {
        // A block that does not decode, or has no block after it, had a length damaged (its
        // own, or the one before, which put its header here); else only its data.
        std::vector<std::uint8_t> j;
        bool soFim = false;
        const int seguido = encadeiaBloco(j, soFim);
        if (seguido < 0) return Falha("erro de leitura do fluxo limpo");
        if (seguido > 0 && !soFim) {
          adiante = std::move(j);
        } else {
          // Read again from this header, with the block waiting before it. Only filler after
          // it proves nothing of its length either.
          adiante.clear();
          const std::vector<std::uint8_t> lidosAqui = std::move(j);
          const int r = ressincroniza(lidosAqui);
          if (r < 0) return false;
          if (r > 0) continue;
        }
        usados = 2 + tamanho;  // this block is read
      }
      if (!soltaPendente()) return false;
      erro_ = erroBloco;
      inicioNomeado_ = blocos_.empty() ? static_cast<std::int64_t>(offset) : static_cast<std::int64_t>(blocos_.back().inicioLimpo);
      danificado_ = static_cast<std::int64_t>(offset);
      fimDanificado_ = danificado_ + 2 + static_cast<std::int64_t>(tamanho);
      causaDano_ = erro_;
      if (!segueAposDano_) return Falha("bloco danificado no offset " + std::to_string(offset) + ": " + erro_);
      // The texts' first block, coded by the arithmetic alone: its coded data give its texts in
      // order up to the damage, other bytes after it. A reader that proves a part of them by
      // the forms of its texts may keep that part.
      if (fluxo == 2 && gerados[1] == 0 && (bloco_[0] & kSoAritmetico) != 0) {
        std::size_t n = 0;
        Aritmetico(bloco_.data() + 1, tamanho - 1, bloco_[0], estagioA_.data(), n);
        textosAntesDoDano_.assign(estagioA_.data(), estagioA_.data() + n);
        erro_ = erroBloco;
      }
      // Its header is whole: the next block starts past it. The other stream goes on; this
      // one would go on out of step, so it ends here.
      dano = "bloco danificado no offset " + std::to_string(offset) + ": " + erro_;
      fluxoDanificado_ = fluxo;
      offset += 2 + tamanho;
      continue;
    }
    if (fluxoParado) {
      // The texts after a lost texts' block are kept aside: a reader that knows where they
      // went can find them again by the records that take them.
      // A second damaged one ends them: what follows it could not be placed.
      if (fluxo == 2 && !textosParados) {
        if (faixaEm(offset, offset + 2 + tamanho) < 0 && DecodificaBloco(bloco_.data(), tamanho) && TomouOBloco())
          textosAposDano_.insert(textosAposDano_.end(), saida_, saida_ + tamanhoSaida_);
        else
          textosParados = true;
        if (textosParados) textosAposDano_.clear();
      }
      offset += 2 + tamanho;
      continue;
    }
    if (!soltaPendente()) return false;
    if (!segueAposDano_) {
      if (!entrega(fluxo, saida_, tamanhoSaida_, offset, offset + 2 + tamanho, bloco_[0])) return false;
    } else {
      pendente.ha = true;
      pendente.fluxo = fluxo;
      pendente.offset = offset;
      pendente.saida.assign(saida_, saida_ + tamanhoSaida_);
      pendente.bruto.assign(cabecalho, cabecalho + 2);
      pendente.bruto.insert(pendente.bruto.end(), bloco_.begin(), bloco_.begin() + static_cast<std::ptrdiff_t>(tamanho));
    }
    offset += 2 + tamanho;
  }
}

namespace {

// The byte of the frames file that carries byte `limpo` of the clean stream: each frame's
// sequence byte, then its data bytes.
std::uint64_t ByteDoQuadro(std::uint64_t limpo, const std::vector<std::uint64_t>& inicios = {}) {
  const std::uint64_t quadro = limpo / kDadosQuadro;
  return (quadro < inicios.size() ? inicios[quadro] : quadro * kTamanhoQuadro) + 1 + limpo % kDadosQuadro;
}

void AnotaOrigem(const std::string& pastaSaida, std::shared_ptr<const OrigemQuadros> origem);

struct FechaArquivo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FechaArquivo>;

// An output file that no one sees (nothing at its name, nothing left if the process dies)
// until Conclui puts it, whole and synced, in place of its final name.
class SaidaTemporaria {
 public:
  explicit SaidaTemporaria(const std::string& nomeSistema) : nomeSistema_(nomeSistema) {}

  bool Abre() {
    platform::SweepBeside(nomeSistema_);  // what a writer killed here left
    return arquivo_.Open(platform::ResolvePath(nomeSistema_));
  }
  bool Grava(const std::uint8_t* dados, std::size_t n) { return arquivo_.Write(dados, n); }
  // False, the final name left as it was, when the file could not be made whole.
  bool Conclui(bool sincronizaPasta = true) { return arquivo_.Commit(sincronizaPasta); }
  const std::string& Nome() const { return nomeSistema_; }

 private:
  std::string nomeSistema_;
  platform::WholeFile arquivo_;
};

class FonteArquivo : public Fonte {
 public:
  explicit FonteArquivo(std::FILE* f) : f_(f) {}
  bool Le(std::uint8_t* destino, std::size_t n, std::size_t& lidos) override {
    lidos = std::fread(destino, 1, n, f_);
    return lidos == n || !std::ferror(f_);
  }

 private:
  std::FILE* f_;
};

class FonteMemoria : public Fonte {
 public:
  explicit FonteMemoria(const std::vector<std::uint8_t>& dados) : dados_(dados) {}
  bool Le(std::uint8_t* destino, std::size_t n, std::size_t& lidos) override {
    lidos = std::min(n, dados_.size() - lido_);
    if (lidos != 0) std::memcpy(destino, dados_.data() + lido_, lidos);
    lido_ += lidos;
    return true;
  }

 private:
  const std::vector<std::uint8_t>& dados_;
  std::size_t lido_ = 0;
};

class DestinoArquivos : public Destino {
 public:
  DestinoArquivos(SaidaTemporaria& fluxo1, SaidaTemporaria& fluxo2) : f1_(fluxo1), f2_(fluxo2) {}
  bool Grava(int fluxo, const std::uint8_t* dados, std::size_t n) override {
    bytes_ += n;
    return (fluxo == 2 ? f2_ : f1_).Grava(dados, n);
  }
  std::uint64_t Bytes() const { return bytes_; }

 private:
  SaidaTemporaria& f1_;
  SaidaTemporaria& f2_;
  std::uint64_t bytes_ = 0;
};

// A frame of a stored capture that lost or gained bytes: where it lies in the frames file
// (its sequence byte on, up to the next whole frame) and in the clean stream.
struct QuadroDanificado {
  std::uint64_t numero;
  std::uint64_t de, ate;  // bytes of the frames file, end exclusive
  std::vector<std::uint8_t> dados;  // its bytes after the sequence byte, as read
};

// Where frame n + 1 starts, frame n starting at `inicio` of a stored capture's bytes: a frame
// that lost or gained a byte shifts every frame after it, and each frame's byte 0 is its
// number, so the next frame is found by its number and the one after it. Without a frame
// after to prove it, or where nothing near is proved, the frames are taken 900 bytes apart.
constexpr std::size_t kAlcance = 16;  // bytes lost or gained in one frame that are found again

std::size_t ProximoQuadro(const std::vector<std::uint8_t>& dados, std::size_t inicio, std::uint64_t n) {
  const std::size_t normal = inicio + kTamanhoQuadro;
  const auto numero = [&](std::size_t q, std::uint64_t k) { return q < dados.size() && dados[q] == (k & 0xFF); };
  if (numero(normal, n + 1)) return normal;
  // Only its number damaged: the frame after it is in place.
  if (numero(normal + kTamanhoQuadro, n + 2)) return normal;
  // A frame there proven by the next one's number, or by the end of the file after it.
  for (std::size_t d = 1; d <= kAlcance; ++d)
    for (const std::size_t q : {normal - d, normal + d})
      if (q > inicio && q + kTamanhoQuadro <= dados.size() && numero(q, n + 1) &&
          (numero(q + kTamanhoQuadro, n + 2) || q + kTamanhoQuadro == dados.size()))
        return q;
  return normal;
}

// With `sequencia`, a frame whose byte 0 is not its number (counted from 0) is a frame lost
// or repeated on the way: the stream would go on shifted. Without it (a stored capture), a
// frame that lost or gained bytes is found by the frames after it (ProximoQuadro): it keeps
// its place of 899 bytes in the clean stream, so that the frames after it stay whole, and is
// told in `danificados`; `inicios` has where each frame starts in the frames file.
bool SeparaQuadrosSemRegistro(const std::string& arquivoQuadros, const std::string& arquivoLimpo,
                              std::string& erro, std::uint64_t* quadros = nullptr, std::uint64_t* resto = nullptr,
                              bool sequencia = false, std::vector<QuadroDanificado>* danificados = nullptr,
                              std::vector<std::uint64_t>* inicios = nullptr) {
  Arquivo entrada(std::fopen(platform::ResolvePath(arquivoQuadros).c_str(), "rb"));
  if (!entrada) {
    erro = "nao foi possivel abrir o arquivo de quadros " + arquivoQuadros;
    return false;
  }
  SaidaTemporaria limpo(arquivoLimpo);
  if (!limpo.Abre()) {
    erro = "nao foi possivel criar " + arquivoLimpo;
    return false;
  }
  if (!sequencia && danificados != nullptr) {
    std::vector<std::uint8_t> dados;
    std::array<std::uint8_t, 65536> parte;
    for (std::size_t n; (n = std::fread(parte.data(), 1, parte.size(), entrada.get())) > 0;)
      dados.insert(dados.end(), parte.begin(), parte.begin() + static_cast<std::ptrdiff_t>(n));
    if (std::ferror(entrada.get())) {
      erro = "erro de leitura em " + arquivoQuadros;
      return false;
    }
    std::size_t inicio = 0;
    std::array<std::uint8_t, kDadosQuadro> quadro;
    for (std::uint64_t numero = 0; inicio + kTamanhoQuadro <= dados.size(); ++numero) {
      const std::size_t proximo = ProximoQuadro(dados, inicio, numero);
      // A frame that lost bytes is filled up with zeros, one that gained some is cut: the
      // frames after it keep their places in the clean stream.
      quadro.fill(0);
      std::memcpy(quadro.data(), dados.data() + inicio + 1, std::min(kDadosQuadro, proximo - inicio - 1));
      if (proximo != inicio + kTamanhoQuadro)
        danificados->push_back({numero, inicio, proximo,
                                std::vector<std::uint8_t>(dados.begin() + static_cast<std::ptrdiff_t>(inicio + 1),
                                                          dados.begin() + static_cast<std::ptrdiff_t>(proximo))});
      if (inicios != nullptr) inicios->push_back(inicio);
      if (quadros != nullptr) ++*quadros;
      if (!limpo.Grava(quadro.data(), kDadosQuadro)) {
        erro = "erro de gravacao em " + arquivoLimpo;
        return false;
      }
      inicio = proximo;
    }
    // The last frame a few bytes short, its number in place: bytes lost in it, or its end cut.
    // It keeps its place, and the blocks tell which (RecolocaQuadro).
    const std::size_t curto = dados.size() - inicio;
    const std::uint64_t numero = inicios != nullptr ? inicios->size() : 0;
    if (inicios != nullptr && curto + kAlcance >= kTamanhoQuadro && curto < kTamanhoQuadro &&
        dados[inicio] == (numero & 0xFF)) {
      quadro.fill(0);
      std::memcpy(quadro.data(), dados.data() + inicio + 1, curto - 1);
      danificados->push_back({numero, inicio, dados.size(),
                              std::vector<std::uint8_t>(dados.begin() + static_cast<std::ptrdiff_t>(inicio + 1), dados.end())});
      inicios->push_back(inicio);
      if (quadros != nullptr) ++*quadros;
      if (!limpo.Grava(quadro.data(), kDadosQuadro)) {
        erro = "erro de gravacao em " + arquivoLimpo;
        return false;
      }
      inicio = dados.size();
    }
    if (resto != nullptr) *resto = dados.size() - inicio;
  } else {
    std::array<std::uint8_t, kTamanhoQuadro> quadro;
    for (std::uint64_t numero = 0;; ++numero) {
      // Only whole frames count; byte 0 of each is its sequence number.
      const std::size_t lidos = std::fread(quadro.data(), 1, quadro.size(), entrada.get());
      if (lidos < quadro.size()) {
        if (std::ferror(entrada.get())) {
          erro = "erro de leitura em " + arquivoQuadros;
          return false;
        }
        if (resto != nullptr) *resto = lidos;
        break;
      }
      if (sequencia && quadro[0] != (numero & 0xFF)) {
        erro = "quadro " + std::to_string(numero) + " de " + arquivoQuadros + " com o numero " +
               std::to_string(quadro[0]) + ": quadro perdido ou repetido";
        return false;
      }
      if (quadros != nullptr) ++*quadros;
      if (!limpo.Grava(quadro.data() + 1, kDadosQuadro)) {
        erro = "erro de gravacao em " + arquivoLimpo;
        return false;
      }
    }
  }
  if (!limpo.Conclui()) {
    erro = "erro de gravacao em " + arquivoLimpo;
    return false;
  }
  return true;
}

// A frame that lost or gained bytes put back in place in the clean stream `limpo`: the place
// of the change is found by the blocks. Every place is tried; at the right one every block in
// the frame but the one the change fell in decodes whole, and the blocks after the frame follow
// on. When the places that fit all give the same blocks, the frame is written with its bytes
// where they belong and only that block is damaged: its bytes after its header are returned.
// Places that give other blocks may still agree on what is lost: one stream from the first
// damaged block they name on, the blocks of the other stream the same in each. The frame is
// then written as the one that names the first block, and fimDoDano ends the bytes that any of
// them takes as damaged.
// Where the change can lie in filler alone, every block decoding as read, none is damaged:
// (0, 0). Else nothing is changed: the frame stays as read, nothing from it on proven.
// Digits enough with no text end among them to be no stream of texts.
constexpr std::size_t kDigitosDoFluxo1 = 100;

// comCabecalho: the damaged block's header is part of the damage (its stream unknown);
// reparado: a header's lost byte put right, nothing else damaged.
std::optional<std::pair<std::uint64_t, std::uint64_t>> RecolocaQuadro(DescompactadorPFD& d, std::vector<std::uint8_t>& limpo,
                                                                     const QuadroDanificado& q, bool* comCabecalho,
                                                                     bool* reparado, std::uint64_t* fimDoDano) {
  *comCabecalho = false;
  *reparado = false;
  *fimDoDano = 0;
  const std::size_t a = static_cast<std::size_t>(q.numero * kDadosQuadro), b = a + kDadosQuadro;
  if (b > limpo.size() || q.dados.size() == kDadosQuadro) return std::nullopt;
  // The headers before the frame are in place: the first one not wholly before it.
  std::size_t t0 = 0;
  while (t0 + 2 <= a) {
    const std::size_t h = static_cast<std::size_t>(limpo[t0] << 8 | limpo[t0 + 1]);
    if (h == 0) {
      t0 += 2;
      continue;
    }
    if ((h & 0x7FFF) == 0 || (h & 0x7FFF) > kTamanhoMaximoBloco) return std::nullopt;
    t0 += 2 + (h & 0x7FFF);
  }
  // A block over the whole frame: the header after it is in place.
  if (t0 >= b) return std::nullopt;
  const std::size_t fim = std::min(limpo.size(), b + kJanelaRessincronia);
  const bool fimDosDados = fim == limpo.size();
  const std::size_t perdidos = q.dados.size() < kDadosQuadro ? kDadosQuadro - q.dados.size() : 0;
  const std::size_t amais = q.dados.size() > kDadosQuadro ? q.dados.size() - kDadosQuadro : 0;
  struct Achado {
    std::size_t lugar;
    std::size_t de, ate;  // the damaged block
    std::vector<std::size_t> cabecalhos;
    std::vector<int> fluxos;  // each header's stream; 0 where it is unknown
    std::size_t fimLido = 0;  // where the blocks read on from the frame stop
    // A header put right from the block after it: where, and its two bytes.
    std::size_t reparo = SIZE_MAX;
    std::uint8_t reparado[2] = {0, 0};
    bool semFluxo = false;  // the damaged block's stream byte unknown
    bool inteiros = false;  // every block decodes whole, that header found again
    bool ordenado = false;  // the damaged block sorted, as this reading has it
  };
  std::optional<Achado> achado;
  std::optional<std::size_t> inteiro;
  bool ambiguo = false;
  std::optional<Achado> forte;
  bool forteAmbiguo = false;
  std::vector<std::uint8_t> janelaForte;  // its bytes
  std::vector<std::size_t> danificados;   // the blocks the other readings take as damaged
  std::vector<Achado> leituras;           // every reading that takes a block as damaged
  // What every such reading loses alike: the reading naming the first damaged block, and the end
  // of the bytes any of them takes as damaged. None where they differ in the stream that block
  // is of, or in a block of the other stream. A texts' stream that goes on aside after its damage
  // (see TextosAposDano) must go on from the same block in each.
  const auto danoComum = [](const std::vector<Achado>& lidas) -> std::optional<std::pair<Achado, std::size_t>> {
    const auto fluxoDoDano = [](const Achado& l) {
      const auto i = std::find(l.cabecalhos.begin(), l.cabecalhos.end(), l.de);
      return i == l.cabecalhos.end() ? 0 : l.fluxos[static_cast<std::size_t>(i - l.cabecalhos.begin())];
    };
    if (lidas.empty()) return std::nullopt;
    const int fluxo = fluxoDoDano(lidas.front());
    std::size_t de = SIZE_MAX, ate = 0;
    for (const Achado& l : lidas) {
      if (l.semFluxo || fluxoDoDano(l) != fluxo || fluxo == 0 || l.fimLido != lidas.front().fimLido) return std::nullopt;
      de = std::min(de, l.de);
      ate = std::max(ate, l.ate);
    }
    // The headers at or after the last damaged block's end: the same in each.
    const auto depois = [ate](const Achado& l) {
      std::vector<std::size_t> estes;
      std::copy_if(l.cabecalhos.begin(), l.cabecalhos.end(), std::back_inserter(estes),
                   [ate](std::size_t c) { return c >= ate; });
      return estes;
    };
    const Achado* escolhida = &lidas.front();
    for (const Achado& l : lidas) {
      if ((fluxo == 2 && l.ate != ate) || depois(l) != depois(lidas.front())) return std::nullopt;
      for (std::size_t i = 0; i < l.cabecalhos.size(); ++i)
        if (l.cabecalhos[i] >= de && l.cabecalhos[i] < ate && l.fluxos[i] != fluxo) return std::nullopt;
      if (l.de < escolhida->de || (l.de == escolhida->de && l.ate > escolhida->ate)) escolhida = &l;
    }
    return std::make_pair(*escolhida, ate);
  };
  std::vector<std::uint8_t> janela(limpo.begin() + static_cast<std::ptrdiff_t>(t0),
                                   limpo.begin() + static_cast<std::ptrdiff_t>(fim));
  for (std::size_t lugar = 0; lugar + amais <= q.dados.size(); ++lugar) {
    // The frame's bytes with the change at `lugar` undone; the bytes lost there unknown.
    std::vector<std::uint8_t> quadro(q.dados.begin(), q.dados.begin() + static_cast<std::ptrdiff_t>(lugar));
    quadro.resize(lugar + perdidos, 0);
    quadro.insert(quadro.end(), q.dados.begin() + static_cast<std::ptrdiff_t>(lugar + amais), q.dados.end());
    quadro.resize(kDadosQuadro, 0);
    for (std::size_t i = std::max(a, t0); i < b; ++i) janela[i - t0] = quadro[i - a];
    // The unknown bytes, or the one after those gained.
    const std::size_t u0 = a + lugar, u1 = a + lugar + std::max<std::size_t>(perdidos, 1);
    Achado este{lugar, 0, 0, {}, {}};
    bool cabe = true;
    std::size_t p = t0;
    while (cabe && p < b) {
      if (p + 2 > fim) {
        cabe = fimDosDados && p >= fim;
        break;
      }
      if (p + 2 > u0 && p < u1) {
        // Only filler left to the data's end. Bytes gained there are not looked for in a header.
        const bool soFiller = fimDosDados && std::all_of(janela.begin() + static_cast<std::ptrdiff_t>(p - t0),
                                                         janela.end(), [](std::uint8_t x) { return x == 0; });
        if (soFiller || perdidos == 0) {
          cabe = soFiller;
          p = fim;
          break;
        }
        // The header itself is unknown: the block after it, in step up to the end of what is
        // read, gives its length, where its known byte agrees. The nearest such block whose own
        // block decodes whole with that length; else the nearest, the block before it damaged.
        const bool conhecido0 = p < u0 || p >= u1, conhecido1 = p + 1 < u0 || p + 1 >= u1;
        // The data's last block: only filler after it, to the end of the data.
        std::size_t fimDoUltimo = fim;
        if (fimDosDados)
          while (fimDoUltimo > p && janela[fimDoUltimo - 1 - t0] == 0) --fimDoUltimo;
        std::size_t seguinte = 0;
        bool inteiroAqui = false;
        for (std::size_t s = std::max(p + 3, u1); s <= fim && s - p - 2 <= kTamanhoMaximoBloco; ++s) {
          const std::size_t tamanho = s - p - 2;
          if ((conhecido0 && (janela[p - t0] & 0x7F) != (tamanho >> 8)) ||
              (conhecido1 && janela[p - t0 + 1] != (tamanho & 0xFF)))
            continue;
          // Filler after it proves nothing of a block that does not decode whole, nor of one
          // that ends where its coded data do not (a few zeros may end them).
          const bool ultimo = fimDosDados && s >= fimDoUltimo && s <= fimDoUltimo + kNaoLidosNoFim;
          if (fimDosDados && s > fimDoUltimo + kNaoLidosNoFim) break;
          if (!ultimo &&
              (s + 3 > fim || (janela[s - t0 + 2] & kCodificado) == 0 || !d.Encadeado(janela, s - t0, fimDosDados, true)))
            continue;
          std::vector<std::uint8_t> um(janela.begin() + static_cast<std::ptrdiff_t>(p - t0),
                                       janela.begin() + static_cast<std::ptrdiff_t>(s - t0));
          um[0] = static_cast<std::uint8_t>((um[0] & 0x80) | (tamanho >> 8));
          um[1] = static_cast<std::uint8_t>(tamanho & 0xFF);
          const bool blocoInteiro = d.Encadeado(um, 0, true, true);
          if (ultimo && !blocoInteiro) continue;
          if (seguinte == 0 || blocoInteiro) seguinte = s;
          if (blocoInteiro) {
            inteiroAqui = true;
            break;
          }
        }
        // Bytes lost in the header alone leave its block whole: one that does not decode so
        // refutes the place. Read whole, it proves the place only when sorted (which checks its
        // segments: one coded with arithmetic alone decodes from most damaged bytes), and while
        // no block from before the frame reaches into it, whose bytes in it nothing checks here.
        if (seguinte == 0 || (!inteiroAqui && u1 <= p + 2)) {
          cabe = false;
          break;
        }
        inteiroAqui = inteiroAqui && (janela[p - t0 + 2] & kOrdenacao) != 0 && t0 <= a;
        const std::size_t tamanho = seguinte - p - 2;
        este.cabecalhos.push_back(p);
        if (este.ate != 0) cabe = false;
        este.de = p;
        este.ate = seguinte;
        if (conhecido0) {
          // Its stream known: the header put right. A block that then decodes whole with all its
          // bytes is the printer's, and nothing was lost.
          este.reparo = p;
          este.reparado[0] = janela[p - t0];
          este.reparado[1] = static_cast<std::uint8_t>(tamanho & 0xFF);
        } else {
          este.semFluxo = true;
          // Whole, its bytes tell its stream: stream 1 holds digits alone, and stream 2 a text end
          // at least in every long stretch.
          if (cabe && inteiroAqui) {
            std::vector<std::uint8_t> um(janela.begin() + static_cast<std::ptrdiff_t>(p - t0),
                                         janela.begin() + static_cast<std::ptrdiff_t>(seguinte - t0));
            if (d.DecodificaBloco(um.data() + 2, tamanho)) {
              const std::uint8_t* saida = d.Saida();
              const bool digitos = std::all_of(saida, saida + d.TamanhoSaida(),
                                               [](std::uint8_t x) { return x >= '0' && x <= '9'; });
              if (!digitos || d.TamanhoSaida() >= kDigitosDoFluxo1) {
                este.semFluxo = false;
                este.reparo = p;
                este.reparado[0] = static_cast<std::uint8_t>((digitos ? 0 : 0x80) | (tamanho >> 8));
                este.reparado[1] = static_cast<std::uint8_t>(tamanho & 0xFF);
              }
            }
          }
        }
        este.fluxos.push_back(este.semFluxo ? 0 : (este.reparado[0] & 0x80) ? 2 : 1);
        este.inteiros = cabe && inteiroAqui;
        p = seguinte;
        continue;
      }
      const std::size_t h = static_cast<std::size_t>(janela[p - t0] << 8 | janela[p - t0 + 1]);
      if (h == 0) {
        p += 2;
        continue;
      }
      const std::size_t tamanho = h & 0x7FFF;
      if (tamanho == 0 || tamanho > kTamanhoMaximoBloco || p + 2 + tamanho > fim) {
        cabe = false;
        break;
      }
      este.cabecalhos.push_back(p);
      este.fluxos.push_back((janela[p - t0] & 0x80) ? 2 : 1);
      if (p + 2 + tamanho > u0 && p < u1) {
        if (este.ate != 0) cabe = false;
        este.de = p;
        este.ate = p + 2 + tamanho;
      } else {
        const std::vector<std::uint8_t> um(janela.begin() + static_cast<std::ptrdiff_t>(p - t0),
                                           janela.begin() + static_cast<std::ptrdiff_t>(p - t0 + 2 + tamanho));
        cabe = d.Encadeado(um, 0, true, true);
      }
      p += 2 + tamanho;
    }
    if (!cabe) continue;
    if (p < fim) {
      const bool bloco = p + 2 <= fim && (janela[p - t0] != 0 || janela[p - t0 + 1] != 0);
      if (!d.Encadeado(janela, p - t0, fimDosDados, bloco)) continue;
    }
    este.fimLido = p;
    if (este.inteiros) {
      if (forte && (forte->de != este.de || forte->ate != este.ate || forte->semFluxo != este.semFluxo ||
                    forte->reparado[0] != este.reparado[0] || forte->reparado[1] != este.reparado[1]))
        forteAmbiguo = true;
      if (!forte) {
        forte = std::move(este);
        janelaForte = janela;
      }
      continue;
    }
    if (este.ate == 0) {
      // No block over the bytes changed (they were filler) and every block decodes: none was
      // damaged, and that reading stands over any that takes one as damaged.
      if (!inteiro) inteiro = lugar;
      continue;
    }
    danificados.push_back(este.de);
    este.ordenado = (janela[este.de - t0 + 2] & kOrdenacao) != 0;
    leituras.push_back(este);
    if (!achado) {
      achado = std::move(este);
    } else if (achado->de != este.de || achado->ate != este.ate || achado->cabecalhos != este.cabecalhos ||
               achado->semFluxo != este.semFluxo) {
      ambiguo = true;  // two readings fit: neither is proven
    }
  }
  // A header found again with every block whole stands over readings that take a sorted block as
  // damaged, as filler does; not over one coded with arithmetic alone, which decodes from most
  // damaged bytes, nor over filler or another such header.
  if (forte) {
    if (forteAmbiguo || inteiro) return std::nullopt;
    for (const std::size_t de : danificados)
      if (std::find(forte->cabecalhos.begin(), forte->cabecalhos.end(), de) == forte->cabecalhos.end() ||
          (janelaForte[de - t0 + 2] & kOrdenacao) == 0)
        return std::nullopt;
    achado = std::move(forte);
    ambiguo = false;
  }
  // A block coded with arithmetic alone decodes from most damaged bytes too: read whole as it
  // stands, it proves nothing over the reading that takes it as the damaged one. A sorted block
  // checks its segments besides.
  if (inteiro && achado && !ambiguo && !achado->ordenado) inteiro.reset();
  *fimDoDano = achado && !ambiguo ? achado->ate : 0;
  if (!inteiro && achado && ambiguo) {
    if (auto comum = danoComum(leituras)) {
      *fimDoDano = comum->second;
      achado = std::move(comum->first);
      ambiguo = false;
    }
  }
  if (!inteiro && (!achado || ambiguo)) return std::nullopt;
  const std::size_t lugar = inteiro ? *inteiro : achado->lugar;
  std::vector<std::uint8_t> quadro(q.dados.begin(), q.dados.begin() + static_cast<std::ptrdiff_t>(lugar));
  quadro.resize(lugar + perdidos, 0);
  quadro.insert(quadro.end(), q.dados.begin() + static_cast<std::ptrdiff_t>(lugar + amais), q.dados.end());
  quadro.resize(kDadosQuadro, 0);
  if (!inteiro && achado->reparo != SIZE_MAX)
    for (std::size_t i = 0; i < 2; ++i)
      if (achado->reparo + i >= a && achado->reparo + i < b) quadro[achado->reparo + i - a] = achado->reparado[i];
  std::copy(quadro.begin(), quadro.end(), limpo.begin() + static_cast<std::ptrdiff_t>(a));
  if (inteiro || (achado->inteiros && !achado->semFluxo)) {
    *reparado = !inteiro;
    return std::make_pair(std::uint64_t{0}, std::uint64_t{0});
  }
  // A header whose stream is unknown is part of the damage: nothing tells which stream lost the block.
  *comCabecalho = achado->semFluxo;
  return std::make_pair(static_cast<std::uint64_t>(achado->de + (achado->semFluxo ? 0 : 2)),
                        static_cast<std::uint64_t>(achado->ate));
}

bool DescompactaSemRegistro(const std::string& arquivoQuadros, const std::string& pastaSaida,
                            std::string& erro, Origem origem) {
  const bool resposta = origem == Origem::Resposta;
  SaidaTemporaria fluxo1(pastaSaida + "MFD1.bin");
  SaidaTemporaria fluxo2(pastaSaida + "MFD2.bin");
  // Stream files of an earlier run must not outlive a failed capture's. A failed answer is
  // told to its caller as such, and the streams of the last good one stay.
  if (!resposta) {
    platform::RemoveFile(fluxo1.Nome());
    platform::RemoveFile(fluxo2.Nome());
  }

  const std::string nomeLimpo = pastaSaida + "BinarioLimpo.Bin";
  platform::RemoveFile(nomeLimpo);
  std::uint64_t quadros = 0, resto = 0;
  std::vector<QuadroDanificado> danificados;
  std::vector<std::uint64_t> inicios;
  if (!SeparaQuadrosSemRegistro(arquivoQuadros, nomeLimpo, erro, &quadros, &resto, resposta, &danificados, &inicios))
    return false;
  if (resposta && (quadros == 0 || resto != 0)) {
    erro = arquivoQuadros + " de " + std::to_string(quadros * kTamanhoQuadro + resto) +
           " bytes: nao sao quadros inteiros de 900 bytes";
    return false;
  }

  Arquivo limpo(std::fopen(platform::ResolvePath(nomeLimpo).c_str(), "rb"));
  if (!limpo) {
    erro = "nao foi possivel abrir " + nomeLimpo;
    return false;
  }
  for (SaidaTemporaria* saida : {&fluxo1, &fluxo2}) {
    if (!saida->Abre()) {
      erro = "nao foi possivel criar " + saida->Nome();
      return false;
    }
  }
  FonteArquivo arquivo(limpo.get());
  std::vector<std::uint8_t> memoria;
  bool naMemoria = false;
  FonteMemoria daMemoria(memoria);
  DestinoArquivos destino(fluxo1, fluxo2);
  const auto descompactador = std::make_unique<DescompactadorPFD>();
  const std::size_t barra = arquivoQuadros.find_last_of("\\/");
  const std::string membro = arquivoQuadros.substr(barra == std::string::npos ? 0 : barra + 1);
  std::string dano;
  // A stored capture loses only the stream of a block that cannot be decoded, from there on:
  // the other stream's blocks after it are whole.
  descompactador->SegueAposDano(!resposta);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> faixas;
  for (const QuadroDanificado& q : danificados) faixas.emplace_back(q.numero * kDadosQuadro, (q.numero + 1) * kDadosQuadro);
  std::vector<bool> achados(danificados.size(), false);  // the change placed by the blocks
  std::vector<bool> comCabecalho(danificados.size(), false);  // the damaged block's header with it
  std::vector<bool> reparados(danificados.size(), false);     // a header put right, nothing lost
  std::vector<std::uint64_t> fimNomeado(danificados.size(), 0);  // the damage's end, as named
  if (!danificados.empty()) {
    // Each such frame put back in place where its blocks show how: only the block it was
    // damaged in is lost.
    std::array<std::uint8_t, 65536> parte;
    for (std::size_t n; (n = std::fread(parte.data(), 1, parte.size(), limpo.get())) > 0;)
      memoria.insert(memoria.end(), parte.begin(), parte.begin() + static_cast<std::ptrdiff_t>(n));
    if (std::ferror(limpo.get())) {
      erro = "erro de leitura em " + nomeLimpo;
      return false;
    }
    for (std::size_t k = 0; k < danificados.size(); ++k) {
      bool cabecalho = false, reparado = false;
      std::uint64_t fimDoDano = 0;
      if (const auto bloco = RecolocaQuadro(*descompactador, memoria, danificados[k], &cabecalho, &reparado, &fimDoDano)) {
        faixas[k] = *bloco;
        fimNomeado[k] = std::max(fimDoDano, bloco->second);
        achados[k] = true;
        comCabecalho[k] = cabecalho;
        reparados[k] = reparado;
      }
    }
    naMemoria = true;
  }
  descompactador->FaixasDanificadas(faixas);
  Fonte& fonte = naMemoria ? static_cast<Fonte&>(daMemoria) : static_cast<Fonte&>(arquivo);
  if (!descompactador->DescompactaFluxo(fonte, destino)) {
    erro = descompactador->Erro();
    if (descompactador->Danificado() < 0) return false;
    // A byte damaged anywhere in the block may have failed it, and so may the length of the
    // block before, which put its header where it was read.
    std::uint64_t byte = ByteDoQuadro(static_cast<std::uint64_t>(descompactador->InicioNomeado()), inicios);
    std::uint64_t ultimo = ByteDoQuadro(static_cast<std::uint64_t>(descompactador->FimDanificado()) - 1, inicios);
    std::string causa = descompactador->CausaDano();
    if (descompactador->FaixaDoDano() >= 0) {
      // The frame that lost or gained bytes, as it lies in the frames file.
      const auto k = static_cast<std::size_t>(descompactador->FaixaDoDano());
      const QuadroDanificado& q = danificados[k];
      byte = q.de;
      ultimo = q.ate - 1;
      if (achados[k]) {
        // The block the change fell in, from its header: the bytes before the change are in
        // place, and those after it moved by what the frame lost or gained.
        const std::uint64_t inicioQuadro = q.numero * kDadosQuadro;
        byte = ByteDoQuadro(faixas[k].first - (comCabecalho[k] ? 0 : 2), inicios);
        ultimo = ByteDoQuadro(fimNomeado[k] - 1, inicios);
        if (fimNomeado[k] - 1 < inicioQuadro + kDadosQuadro)
          ultimo = std::min<std::uint64_t>(ultimo + q.dados.size() - kDadosQuadro, q.ate - 1);
      }
      causa = "o quadro " + std::to_string(q.numero) + " tem " + std::to_string(q.ate - q.de) + " bytes em vez de " +
              std::to_string(kTamanhoQuadro);
    }
    erro = "quadros danificados em " + membro + ", bytes " + std::to_string(byte) + " a " + std::to_string(ultimo) +
           ": " + causa;
    // An answer must be whole; a stored capture keeps the blocks before the damage, as one
    // cut there.
    // A last frame a few bytes short whose change nothing placed is told as the frames' end,
    // as a cut one was.
    const bool ultimoCurto = !danificados.empty() && danificados.back().numero + 1 == inicios.size() &&
                             danificados.back().ate - danificados.back().de < kTamanhoQuadro;
    if (resposta || (destino.Bytes() == 0 && !ultimoCurto)) return false;
    const int fluxo = descompactador->FluxoDanificado();
    dano = erro + (fluxo == 0   ? "; o restante foi descartado"
                   : fluxo == 2 ? "; os textos desse bloco foram perdidos"
                                : "; os blocos seguintes do mesmo fluxo foram descartados");
  }
  if (resposta && (descompactador->Cortado() >= 0 || destino.Bytes() == 0)) {
    erro = descompactador->Cortado() >= 0
               ? "bloco cortado no offset " + std::to_string(descompactador->Cortado()) + " de " + arquivoQuadros
               : "nenhum dado em " + arquivoQuadros;
    return false;
  }
  // Both streams or neither: the second that cannot take its name takes the first's away.
  if (!fluxo1.Conclui(false)) {
    erro = "erro de gravacao em " + fluxo1.Nome();
    return false;
  }
  if (!fluxo2.Conclui(false)) {
    platform::RemoveFile(fluxo1.Nome());
    erro = "erro de gravacao em " + fluxo2.Nome();
    return false;
  }
  // Names that may not survive a power cut are no capture either.
  if (!platform::SyncFolder(platform::ResolvePath(pastaSaida.empty() ? "." : pastaSaida))) {
    erro = std::string("erro de gravacao em ") + (pastaSaida.empty() ? "." : pastaSaida) + ": " + std::strerror(errno);
    return false;
  }
  // Where the whole frames end in the frames file.
  std::uint64_t fimDosQuadros = inicios.empty() ? quadros * kTamanhoQuadro : inicios.back() + kTamanhoQuadro;
  // The last frame a few bytes short, none of its blocks damaged: its end was cut.
  bool ultimoCurto = false;
  if (!danificados.empty() && danificados.back().numero + 1 == inicios.size() && danificados.back().ate < fimDosQuadros) {
    fimDosQuadros = danificados.back().ate;
    // A header put right shows where the byte went: not at the frame's end.
    ultimoCurto = faixas.back().first == 0 && faixas.back().second == 0 && !reparados.back();
  }
  const bool cortada = !dano.empty() || resto != 0 || descompactador->Cortado() >= 0 || ultimoCurto;
  if (!resposta) {
    // The texts a damaged first texts' block gave are named by that block's bytes.
    std::vector<DescompactadorPFD::Bloco> blocos = descompactador->Blocos();
    if (!descompactador->TextosAntesDoDano().empty())
      blocos.push_back({2, 0, descompactador->TextosAntesDoDano().size(),
                        static_cast<std::uint64_t>(descompactador->Danificado()),
                        static_cast<std::uint64_t>(descompactador->FimDanificado()), true, false});
    AnotaOrigem(pastaSaida, std::make_shared<const OrigemQuadros>(std::move(blocos), cortada, membro, inicios));
  }
  // Frames cut short or damaged: the streams hold the whole blocks before, and the next
  // Z-report decode of them says where the capture ends.
  if (!dano.empty()) {
    AnotaCorteQuadros(pastaSaida, dano, descompactador->TextosAposDano(), descompactador->TextosAntesDoDano());
  } else if (resto != 0 || ultimoCurto) {
    const std::uint64_t tamanho = fimDosQuadros + resto;
    AnotaCorteQuadros(pastaSaida, "captura cortada em " + membro + ", byte " + std::to_string(tamanho) +
                                      ": o ultimo quadro esta incompleto");
  } else if (descompactador->Cortado() >= 0) {
    // Whole frames: the frames after were lost, or the block's length (or the length of the
    // block before, which put its header there) was damaged.
    const auto& blocos = descompactador->Blocos();
    const std::uint64_t de = ByteDoQuadro(blocos.empty() ? static_cast<std::uint64_t>(descompactador->Cortado())
                                                         : blocos.back().inicioLimpo,
                                          inicios);
    AnotaCorteQuadros(pastaSaida, "captura cortada em " + membro + ", bytes " + std::to_string(de) + " a " +
                                      std::to_string(fimDosQuadros - 1) +
                                      ": o ultimo bloco continua alem dos quadros");
  }
  erro.clear();
  return true;
}

}  // namespace

bool SeparaQuadros(const std::string& arquivoQuadros, const std::string& arquivoLimpo,
                   std::string& erro) {
  if (SeparaQuadrosSemRegistro(arquivoQuadros, arquivoLimpo, erro)) return true;
  Registra("ERRO: Kestro_MFD_SeparaQuadrosPFD: " + erro);
  return false;
}

namespace {

struct CorteQuadros {
  std::mutex trava;
  std::string fluxo1;  // the stream-1 file it concerns, resolved
  std::string aviso;
  std::vector<std::uint8_t> textosAposDano;
  std::vector<std::uint8_t> textosAntesDoDano;
  std::string fluxo1Origem;  // the stream-1 file the origin below concerns, resolved
  std::shared_ptr<const OrigemQuadros> origem;
};

CorteQuadros& Corte() {
  static CorteQuadros c;
  return c;
}

void AnotaOrigem(const std::string& pastaSaida, std::shared_ptr<const OrigemQuadros> origem) {
  CorteQuadros& c = Corte();
  std::lock_guard<std::mutex> trava(c.trava);
  c.fluxo1Origem = origem ? platform::ResolvePath(pastaSaida + "MFD1.bin") : std::string();
  c.origem = std::move(origem);
}

}  // namespace

std::uint64_t OrigemQuadros::Tamanho(int fluxo) const {
  for (auto b = blocos_.rbegin(); b != blocos_.rend(); ++b)
    if (b->fluxo == fluxo && b->entregue) return b->fimFluxo;
  return 0;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> OrigemQuadros::Bytes(int fluxo, std::uint64_t de,
                                                                            std::uint64_t ate) const {
  // A damaged block named for its texts counts here too.
  std::uint64_t tamanho = 0;
  for (const DescompactadorPFD::Bloco& b : blocos_)
    if (b.fluxo == fluxo) tamanho = std::max(tamanho, b.fimFluxo);
  if (tamanho == 0) return std::nullopt;
  // A stream read past its end ends inside its last block.
  if (ate >= tamanho) ate = tamanho - 1;
  if (de > ate) de = ate;
  std::uint64_t primeiro = UINT64_MAX, ultimo = 0;
  for (const DescompactadorPFD::Bloco& b : blocos_) {
    if (b.fluxo != fluxo || b.fimFluxo <= de || b.inicioFluxo > ate) continue;
    primeiro = std::min(primeiro, b.inicioLimpo);
    ultimo = std::max(ultimo, b.fimLimpo - 1);
  }
  if (primeiro == UINT64_MAX) return std::nullopt;
  return std::make_pair(ByteDoQuadro(primeiro, inicios_), ByteDoQuadro(ultimo, inicios_));
}

std::optional<DescompactadorPFD::Bloco> OrigemQuadros::BlocoDoByte(int fluxo, std::uint64_t byte) const {
  for (const DescompactadorPFD::Bloco& b : blocos_)
    if (b.fluxo == fluxo && b.entregue && b.inicioFluxo <= byte && byte < b.fimFluxo) return b;
  return std::nullopt;
}

std::shared_ptr<const OrigemQuadros> QuadrosDosFluxos(const std::string& nomeFluxo1) {
  std::shared_ptr<const OrigemQuadros> origem;
  std::string fluxo1;
  {
    CorteQuadros& c = Corte();
    std::lock_guard<std::mutex> trava(c.trava);
    origem = c.origem;
    fluxo1 = c.fluxo1Origem;
  }
  const std::string nome = platform::ResolvePath(nomeFluxo1);
  if (!origem || fluxo1 != nome) return nullptr;
  // Stream files written again since by anything else are not the frames' any more.
  std::error_code erro;
  const auto tamanho = std::filesystem::file_size(nome, erro);
  if (erro || tamanho != origem->Tamanho(1)) return nullptr;
  return origem;
}

void AnotaCorteQuadros(const std::string& pastaSaida, std::string aviso, std::vector<std::uint8_t> textosAposDano,
                       std::vector<std::uint8_t> textosAntesDoDano) {
  CorteQuadros& c = Corte();
  std::lock_guard<std::mutex> trava(c.trava);
  c.fluxo1 = platform::ResolvePath(pastaSaida + "MFD1.bin");
  c.aviso = std::move(aviso);
  c.textosAposDano = std::move(textosAposDano);
  c.textosAntesDoDano = std::move(textosAntesDoDano);
}

std::string TomaCorteQuadros(const std::string& nomeFluxo1, std::vector<std::uint8_t>* textosAposDano,
                             std::vector<std::uint8_t>* textosAntesDoDano) {
  CorteQuadros& c = Corte();
  std::lock_guard<std::mutex> trava(c.trava);
  if (textosAposDano != nullptr) textosAposDano->clear();
  if (textosAntesDoDano != nullptr) textosAntesDoDano->clear();
  if (c.aviso.empty() || c.fluxo1 != platform::ResolvePath(nomeFluxo1)) return {};
  c.fluxo1.clear();
  if (textosAposDano != nullptr) *textosAposDano = std::move(c.textosAposDano);
  if (textosAntesDoDano != nullptr) *textosAntesDoDano = std::move(c.textosAntesDoDano);
  c.textosAposDano.clear();
  c.textosAntesDoDano.clear();
  return std::exchange(c.aviso, {});
}

bool Descompacta(const std::string& arquivoQuadros, const std::string& pastaSaida,
                 std::string& erro, Origem origem) {
  // A note of an earlier frames file is not this one's.
  AnotaCorteQuadros({}, {});
  AnotaOrigem({}, nullptr);
  if (DescompactaSemRegistro(arquivoQuadros, pastaSaida, erro, origem)) return true;
  Registra("ERRO: Kestro_MFD_DescompactarPFD: " + erro);
  return false;
}

}  // namespace kestro::pfd
