// Listing files of a decode. The part size is counted as written, so the 30 MiB test
// needs no call to the file system per record.
#include "mfd/saida_mfd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "mfd/decoder_thread.h"
#include "mfd/estado_decodificador.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace kestro::mfd {
namespace {

// Bytes a listing file gathers before one write call: the listing runs to hundreds of
// megabytes written a line at a time.
constexpr size_t kBlocoEscrita = 128 * 1024;

// One listing file, its own write block, and the name it was asked for, for the message of
// a failed write. It is written beside its name and takes it only once whole: a full disk
// or a decode that ends early never leaves a cut listing under the name, nor loses the one
// an earlier decode left there.
struct Arquivo {
  std::unique_ptr<platform::WholeFile> f;
  std::string nome;
  std::unique_ptr<char[]> bloco;
  size_t usados = 0;
  bool falhou = false;  // a write failed: never named
  explicit operator bool() const { return f != nullptr; }
};

struct Saida {
  Arquivo mfdTxt;
  Arquivo parte;
  Arquivo indice;
  uint64_t tamanhoParte = 0;
  int32_t numeroParte = 0;
  bool listagemDesejada = false;
  bool novaParte = false;
  char cooIni[13] = "000000";
  char cooFim[13] = "000000";
  bool cooIniTomado = false;
  bool linhaDaParteEscrita = false;  // the index has the current part's line already
  std::string erro;                  // first failure: the decode must not end as good
};

Saida g_saida;
uint64_t g_limiteParte = kLimiteParte;
bool g_suspensa = false;

// Lines already in the listing files whose document the consumer withdrew later (a coupon
// taken back for a reversal of it that was lost, a write that failed far behind): the spans
// they took in the listing, counted over its parts, are cut out of the files as the decode
// ends. The last blocks written are remembered with their items for that.
struct Escrito {
  uint32_t inicio = 0, fim = 0;  // its items
  uint64_t de = 0, ate = 0;      // its bytes in the listing
};
constexpr size_t kEscritosGuardados = 8192;
struct Cortes {
  std::vector<Escrito> anel;  // the last blocks written, kEscritosGuardados at most
  size_t escritos = 0;        // blocks written in all
  std::vector<std::pair<uint64_t, uint64_t>> trechos;  // [de, ate) to cut out
  uint64_t total = 0;         // bytes written to the listing
  struct Parte {
    std::string nome, caminho;
    uint64_t inicio = 0, fim = 0;
  };
  std::vector<Parte> partes;  // closed, each with its span
  uint64_t inicioParte = 0;   // where the open part began
  bool ateOFim = false;       // the consumer withdrew everything from a document on
};
Cortes g_cortes;

struct Controle {
  size_t posicao;  // in bytes
  int32_t coo;
  bool cooNoIntervalo;
};

// What held records listed, in order, with the part bookkeeping done between their lines:
// the end of the buffer of lines let go (below), from `bytes` and `controles` on.
struct Retencao {
  struct Registro {
    size_t bytes, controles;
    uint32_t item;  // its first item's queue index
  };
  bool ativa = false;
  size_t bytes = 0, controles = 0;  // where it starts
  std::vector<Registro> registros;
  const char* pastaVista = nullptr;  // the decode's folder text, copied only when it changes
  std::string pasta;
};
Retencao g_retencao;

// Lines let go that wait for the consumer: one block per record, with the queue indexes of
// its items [inicio, fim). A block is written once the consumer is done with its items and
// with the next one (which may open the next document, where the database tells of a failure
// of the one before), unless the consumer withdrew its document. Bounded by the queue: the
// decoder runs ahead of its consumer by that many items at most.
// The blocks' lines lie one after another in one buffer, each block ending at its fimBytes
// (and its part bookkeeping at fimControles), and the lines held after them: no allocation
// and no copy per record. Positions count from the decode's start; the buffer holds those
// from `base` (and `baseControles`) on.
struct Bloco {
  size_t fimBytes = 0, fimControles = 0;
  uint32_t inicio = 0, fim = 0;  // empty: part bookkeeping between records, never withdrawn
};
// The blocks in order, in one vector whose front is taken by moving an index: its room is
// kept from batch to batch, and a record's block costs no allocation.
class FilaBlocos {
 public:
  bool empty() const { return primeiro_ == v_.size(); }
  size_t size() const { return v_.size() - primeiro_; }
  Bloco& front() { return v_[primeiro_]; }
  Bloco& back() { return v_.back(); }
  void push_back(const Bloco& b) { v_.push_back(b); }
  void pop_front() {
    if (++primeiro_ == v_.size()) {
      clear();
    } else if (primeiro_ >= 4096 && primeiro_ > v_.size() / 2) {
      v_.erase(v_.begin(), v_.begin() + static_cast<std::ptrdiff_t>(primeiro_));
      primeiro_ = 0;
    }
  }
  void clear() {
    v_.clear();
    primeiro_ = 0;
  }

 private:
  std::vector<Bloco> v_;
  size_t primeiro_ = 0;
};
struct Pendentes {
  FilaBlocos blocos;
  std::string bytes;
  size_t base = 0;
  size_t lidos = 0;  // bytes before this are written or dropped
  std::vector<Controle> controles;  // positions in bytes
  size_t baseControles = 0;
  size_t controlesLidos = 0;
  std::vector<RetiradaListagem> retiradas;
  // Where the consumer's count was last looked at: in the buffer, and the blocks left then.
  size_t proximaVez = 0, blocosAteProximaVez = 0;
  size_t Fim() const { return base + bytes.size(); }
  size_t FimControles() const { return baseControles + controles.size(); }
  size_t Esperando() const { return Fim() - lidos; }
};
Pendentes g_pendentes;
// Lines let go past this wait for the consumer to catch up.
constexpr size_t kMaximoPendente = 16 * 1024 * 1024;
// Lines let go are written in batches of about this many bytes.
constexpr size_t kLotePendente = 64 * 1024;

// A short or missing listing must not pass for a good decode: the first failure is kept,
// with the system's cause (errno of the call that failed) in words.
void Falha(const char* acao, const std::string& nome) {
  const int causa = errno;
  if (!g_saida.erro.empty()) return;
  g_saida.erro = std::string("\r\nErro ao ") + acao + " a listagem " + nome.substr(0, 200);
  if (causa != 0) g_saida.erro += std::string(": ") + std::strerror(causa);
}

// `varre`: the first file of a decode in its folder, where hidden files a killed writer left
// are swept first (a caller's folder: no run's sweep reaches it).
Arquivo Cria(const std::string& nome, bool varre) {
  Arquivo a;
  a.nome = nome;
  if (varre) platform::SweepBeside(nome);
  // A work file that the front ends take whole as their output: on its way to the disk, a
  // few megabytes at a time, while the decode goes on.
  a.f = std::make_unique<platform::WholeFile>();
  if (!a.f->OpenWorkFileForOutput(nome)) {
    errno = a.f->lastError();
    a.f.reset();
    Falha("criar", nome);
    return a;
  }
  a.bloco = std::make_unique<char[]>(kBlocoEscrita);
  return a;
}

void Grava(Arquivo& a, const char* dados, size_t n) {
  if (a.f->Write(dados, n)) return;
  a.falhou = true;
  errno = a.f->lastError();
  Falha("gravar", a.nome);
}

void Despeja(Arquivo& a) {
  if (a.usados > 0) Grava(a, a.bloco.get(), a.usados);
  a.usados = 0;
}

void Escreve(Arquivo& a, const char* dados, size_t n) {
  if (!a || n == 0) return;
  if (n > kBlocoEscrita - a.usados) {
    Despeja(a);
    if (n >= kBlocoEscrita) {
      Grava(a, dados, n);
      return;
    }
  }
  std::memcpy(a.bloco.get() + a.usados, dados, n);
  a.usados += n;
}

// Closing writes what the block still holds: a full disk often shows only here. A whole file
// (`nomeia`: its decode went well so far) takes its name, its data on their way to the disk
// meanwhile: the front ends deliver the listing as it stands, and the disk has little else to
// do while the decode runs. Any other is dropped, the name left as it was.
void Fecha(Arquivo& a, bool nomeia) {
  if (!a) return;
  if (nomeia) Despeja(a);
  if (nomeia && !a.falhou && g_saida.erro.empty()) {
    a.f->StartWriteback();
    if (!a.f->CommitWorkFile()) {
      errno = a.f->lastError();
      Falha("gravar", a.nome);
    }
  } else {
    a.f->Abort();
  }
  a = Arquivo{};
}

void LinhaDoIndice() {
  if (!g_saida.indice || g_saida.linhaDaParteEscrita) return;
  g_saida.linhaDaParteEscrita = true;
  char linha[64];
  const int n = std::snprintf(linha, sizeof linha, "%03d:      %s  - %s\r\n", g_saida.numeroParte,
                              g_saida.cooIni, g_saida.cooFim);
  Escreve(g_saida.indice, linha, static_cast<size_t>(n));
}

void EscreveFimDeLinha(const char* pasta) {
  if (EstadoMFD().ModoTerminador == 1) {
    Kestro_MFD_GravaTexto(pasta, "}\r\n", 3);
  } else {
    Kestro_MFD_GravaTexto(pasta, "\r\n", 2);
  }
}

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Writes to the open listing files, opening the next part first when it is due.
int GravaAgora(const std::string& base, const void* dados, int count) {
  if (g_saida.novaParte) {
    g_saida.novaParte = false;
    if (g_saida.parte)
      g_cortes.partes.push_back(
          {g_saida.parte.nome, g_saida.parte.f->finalPath(), g_cortes.inicioParte, g_cortes.total});
    g_cortes.inicioParte = g_cortes.total;
    Fecha(g_saida.parte, true);
    ++g_saida.numeroParte;
    char nome[32];
    std::snprintf(nome, sizeof nome, "MFDsplit\\MFD_%03d.txt", g_saida.numeroParte);
    g_saida.parte = Cria(base + nome, false);
    g_saida.tamanhoParte = 0;
    g_saida.linhaDaParteEscrita = false;
  }
  if (dados == nullptr || count <= 0) return 1;
  const auto* bytes = static_cast<const char*>(dados);
  g_cortes.total += static_cast<uint64_t>(count);
  Escreve(g_saida.mfdTxt, bytes, static_cast<size_t>(count));
  if (g_saida.parte) {
    Escreve(g_saida.parte, bytes, static_cast<size_t>(count));
    g_saida.tamanhoParte += static_cast<uint64_t>(count);
  }
  return 1;
}

// The block that the part bookkeeping between records goes to, after the lines that wait.
Bloco& LivreNoFim() {
  auto& p = g_pendentes;
  if (p.blocos.empty() || p.blocos.back().inicio != p.blocos.back().fim) {
    const uint32_t aqui = FimRetidos();
    p.blocos.push_back(Bloco{p.Fim(), p.FimControles(), aqui, aqui});
  }
  return p.blocos.back();
}

void AnotaParte(int32_t coo, bool cooNoIntervalo);

// Lines and part bookkeeping in their order, as they were asked for: `bytes` [de, ate) with
// the bookkeeping of `controles` [c0, c1), whose positions count in the same buffer.
void GravaComControles(size_t de, size_t ate, size_t c0, size_t c1) {
  const auto& p = g_pendentes;
  const std::string& pasta = g_retencao.pasta;
  const char* bytes = p.bytes.data() - p.base;  // by position
  size_t feito = de;
  for (size_t i = c0; i < c1; ++i) {
    const Controle& c = p.controles[i - p.baseControles];
    if (c.posicao > feito) GravaAgora(pasta, bytes + feito, static_cast<int>(c.posicao - feito));
    feito = std::max(feito, c.posicao);
    AnotaParte(c.coo, c.cooNoIntervalo);
  }
  if (ate > feito) GravaAgora(pasta, bytes + feito, static_cast<int>(ate - feito));
}

bool Antes(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

bool Retirado(const Bloco& b) {
  for (const RetiradaListagem& r : g_pendentes.retiradas) {
    if (r.seguintes) {
      if (b.inicio != b.fim ? Antes(r.desde, b.fim) : Antes(r.desde, b.inicio)) return true;
    } else if (b.inicio != b.fim && !Antes(r.desde, b.inicio) && Antes(r.desde, b.fim)) {
      return true;
    }
  }
  return false;
}

void AnotaEscrito(uint32_t inicio, uint32_t fim, uint64_t de) {
  auto& c = g_cortes;
  if (c.anel.empty()) c.anel.resize(kEscritosGuardados);
  c.anel[c.escritos++ % kEscritosGuardados] = {inicio, fim, de, c.total};
}

// A withdrawal that reaches lines written already: their span is noted for the cut.
void CortaEscritos(const RetiradaListagem& r) {
  auto& c = g_cortes;
  if (r.seguintes) c.ateOFim = true;
  const size_t n = std::min(c.escritos, kEscritosGuardados);
  for (size_t i = c.escritos - n; i != c.escritos; ++i) {
    const Escrito& e = c.anel[i % kEscritosGuardados];
    if (r.seguintes ? Antes(r.desde, e.fim) : !Antes(r.desde, e.inicio) && Antes(r.desde, e.fim)) {
      c.trechos.emplace_back(e.de, r.seguintes ? std::numeric_limits<uint64_t>::max() : e.ate);
      return;
    }
  }
}

// Writes the blocks whose items the consumer is done with, in order; at the end of the decode
// (`fim`) the rest too, or, when the consumer ended first, drops them (it never stored them).
void EscrevePendentes(bool fim) {
  auto& p = g_pendentes;
  auto& blocos = p.blocos;
  const bool segue = ListagemSegueConsumidor();
  if (segue) {
    const size_t antes = p.retiradas.size();
    TomaRetiradasListagem(p.retiradas);
    for (size_t i = antes; i < p.retiradas.size(); ++i) CortaEscritos(p.retiradas[i]);
  }
  if (blocos.empty()) return;
  const uint32_t concluidos = segue ? ItensConcluidos() : 0;
  while (!blocos.empty()) {
    Bloco& b = blocos.front();
    if (segue) {
      const bool pronto = fim ? !Antes(concluidos, b.fim) : Antes(b.fim, concluidos);
      if (!pronto) break;
    }
    if (!segue || !Retirado(b)) {
      const uint64_t de = g_cortes.total;
      GravaComControles(p.lidos, b.fimBytes, p.controlesLidos, b.fimControles);
      if (segue && b.inicio != b.fim) AnotaEscrito(b.inicio, b.fim, de);
    }
    p.lidos = b.fimBytes;
    p.controlesLidos = b.fimControles;
    blocos.pop_front();
  }
  if (fim) {
    // The rest of the blocks goes; lines held after them stay held.
    const size_t ate = g_retencao.ativa ? g_retencao.bytes : p.Fim();
    const size_t ateControles = g_retencao.ativa ? g_retencao.controles : p.FimControles();
    p.lidos = std::max(p.lidos, ate);
    p.controlesLidos = std::max(p.controlesLidos, ateControles);
    blocos.clear();
  }
  // What is written goes once it is a few batches and the bigger part of the buffer: the
  // buffer stays small, warm in the cache, and what the consumer has in hand is seldom moved.
  const size_t feitos = p.lidos - p.base, feitosControles = p.controlesLidos - p.baseControles;
  if (feitos == p.bytes.size() || (feitos >= 4 * kLotePendente && feitos > p.bytes.size() / 2)) {
    p.bytes.erase(0, feitos);
    p.base = p.lidos;
  }
  if (feitosControles == p.controles.size() || feitosControles > 4096) {
    p.controles.erase(p.controles.begin(), p.controles.begin() + static_cast<std::ptrdiff_t>(feitosControles));
    p.baseControles = p.controlesLidos;
  }
  // A withdrawal names a document met a moment ago: a few are enough.
  constexpr size_t kRetiradas = 4096;
  auto& r = g_pendentes.retiradas;
  if (r.size() > kRetiradas) r.erase(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(r.size() - kRetiradas));
}

void DescartaPendentes() {
  g_pendentes = Pendentes{};
  g_cortes = Cortes{};
}

// Copies the file's bytes [0, tamanho), which lie at `base` in the listing, to `para`, less
// the spans cut. False on a failure (the copy is then not whole).
bool CopiaSemCortes(int de, uint64_t base, uint64_t tamanho, Arquivo& para) {
  constexpr size_t kPedaco = 1024 * 1024;
  std::unique_ptr<char[]> buffer(new char[kPedaco]);
  // The source's bytes from i up to ate into the copy.
  const auto copia = [&](uint64_t i, uint64_t ate) {
    while (i < ate) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kPedaco, ate - i));
      const ssize_t lidos = ::pread(de, buffer.get(), n, static_cast<off_t>(i));
      if (lidos <= 0) {
        errno = lidos < 0 ? errno : EIO;
        return false;
      }
      Grava(para, buffer.get(), static_cast<size_t>(lidos));
      if (para.falhou) return false;
      i += static_cast<uint64_t>(lidos);
    }
    return true;
  };
  uint64_t feito = 0;
  for (const auto& [c0, c1] : g_cortes.trechos) {
    const uint64_t ini = c0 < base ? 0 : std::min(c0 - base, tamanho);
    const uint64_t fim = c1 < base ? 0 : std::min(c1 - base, tamanho);
    if (fim <= feito) continue;
    if (!copia(feito, ini)) return false;
    feito = std::max(feito, fim);
  }
  return copia(feito, tamanho);
}

bool Corta(uint64_t base, uint64_t fim) {
  for (const auto& [c0, c1] : g_cortes.trechos)
    if (c0 < fim && c1 > base) return true;
  return false;
}

// An open file of the listing, whose bytes lie at `base`, made anew without the spans cut.
void RecortaAberto(Arquivo& a, uint64_t base) {
  if (!a || !Corta(base, g_cortes.total)) return;
  Despeja(a);
  if (a.falhou) return;
  Arquivo novo = Cria(a.nome, false);
  if (!novo) return;
  if (!CopiaSemCortes(a.f->fd(), base, g_cortes.total - base, novo)) {
    if (!novo.falhou) Falha("gravar", a.nome);
    novo.falhou = true;
  }
  a.f->Abort();
  a = std::move(novo);
}

// A part closed (in place) earlier, made anew without the spans cut, in place of it.
void RecortaFechada(const Cortes::Parte& p) {
  if (!Corta(p.inicio, p.fim)) return;
  const int de = ::open(p.caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (de < 0) {
    Falha("gravar", p.nome);
    return;
  }
  Arquivo novo = Cria(p.nome, false);
  const bool copiada = novo && CopiaSemCortes(de, p.inicio, p.fim - p.inicio, novo);
  ::close(de);
  if (novo && !copiada && !novo.falhou) Falha("gravar", p.nome);
  if (novo) {
    novo.falhou = novo.falhou || !copiada;
    Fecha(novo, true);
  }
}

// The spans of withdrawn documents out of the listing files, in order and merged.
void AplicaCortes() {
  auto& t = g_cortes.trechos;
  if (t.empty()) return;
  std::sort(t.begin(), t.end());
  RecortaAberto(g_saida.mfdTxt, 0);
  RecortaAberto(g_saida.parte, g_cortes.inicioParte);
  for (const auto& parte : g_cortes.partes) RecortaFechada(parte);
  t.clear();
}

}  // namespace

void IniciaSaida(uint8_t divide) {
  // Files of a decode that never reached its end are not whole.
  Fecha(g_saida.parte, false);
  Fecha(g_saida.mfdTxt, false);
  Fecha(g_saida.indice, false);
  DescartaListagem();
  DescartaPendentes();
  g_saida.listagemDesejada = divide == 0;
  g_saida.novaParte = divide != 0;
  g_saida.numeroParte = 0;
  g_saida.tamanhoParte = 0;
  std::strcpy(g_saida.cooIni, "000000");
  std::strcpy(g_saida.cooFim, "000000");
  g_saida.cooIniTomado = false;
  g_saida.linhaDaParteEscrita = false;
  g_saida.erro.clear();
}

namespace {

// Split bookkeeping of one record: its first and last COO, and the part closed past its limit.
void AnotaParte(int32_t coo, bool cooNoIntervalo) {
  if (!g_saida.cooIniTomado && cooNoIntervalo) {
    std::snprintf(g_saida.cooIni, sizeof g_saida.cooIni, "%06d", coo);
    g_saida.cooIniTomado = coo >= 1;
  }
  std::snprintf(g_saida.cooFim, sizeof g_saida.cooFim, "%06d", coo);
  if (g_saida.parte && g_saida.tamanhoParte > g_limiteParte) {
    g_saida.novaParte = true;
    LinhaDoIndice();
    g_saida.cooIniTomado = false;
  }
}

}  // namespace

void ControlePartes(const char* pasta, int32_t coo, bool cooNoIntervalo) {
  if (g_suspensa) return;
  if (!g_saida.indice && g_saida.erro.empty()) {
    g_saida.indice = Cria(std::string(pasta) + "MFDsplit\\MFD_000.txt", true);
    const char cabecalho[] = "Arquivo   COO Ini - COO Fim\r\n";
    Escreve(g_saida.indice, cabecalho, sizeof cabecalho - 1);
  }
  // A part closes after the lines the sound records before it listed, not after held ones.
  if (g_retencao.ativa) {
    g_pendentes.controles.push_back({g_pendentes.Fim(), coo, cooNoIntervalo});
    return;
  }
  if (!g_pendentes.blocos.empty()) {
    Bloco& b = LivreNoFim();
    g_pendentes.controles.push_back({g_pendentes.Fim(), coo, cooNoIntervalo});
    b.fimControles = g_pendentes.FimControles();
    return;
  }
  AnotaParte(coo, cooNoIntervalo);
}

void RetemListagem() {
  auto& r = g_retencao;
  if (r.ativa) return;
  r.ativa = true;
  r.bytes = g_pendentes.Fim();
  r.controles = g_pendentes.FimControles();
}

PosicaoListagem PosicaoRetida() {
  return {g_pendentes.Fim(), g_pendentes.FimControles(), g_retencao.registros.size()};
}

PosicaoListagem RegistroNaListagem(uint32_t primeiroItem) {
  auto& r = g_retencao;
  const size_t bytes = g_pendentes.Fim(), controles = g_pendentes.FimControles();
  if (!r.ativa) {
    r.ativa = true;
    r.bytes = bytes;
    r.controles = controles;
  }
  const PosicaoListagem aqui{bytes, controles, r.registros.size()};
  if (!g_suspensa) r.registros.push_back({bytes, controles, primeiroItem});
  return aqui;
}

void DescartaListagemDesde(PosicaoListagem desde) {
  auto& r = g_retencao;
  auto& p = g_pendentes;
  // Only what is still held: lines let go stay.
  if (!r.ativa) return;
  const size_t bytes = std::max(desde.bytes, r.bytes), controles = std::max(desde.eventos, r.controles);
  if (bytes < p.Fim()) p.bytes.resize(bytes - p.base);
  if (controles < p.FimControles()) p.controles.resize(controles - p.baseControles);
  if (desde.registros < r.registros.size()) r.registros.resize(desde.registros);
}

void DescartaListagem() {
  auto& r = g_retencao;
  if (r.ativa) DescartaListagemDesde({r.bytes, r.controles, 0});
  r.ativa = false;
  r.pastaVista = nullptr;
  r.registros.clear();
}

void LiberaListagem() {
  auto& r = g_retencao;
  if (!r.ativa) return;
  r.ativa = false;
  auto& p = g_pendentes;
  // Most records list nothing: no block, and nothing more to write than before.
  if (p.Fim() == r.bytes && p.FimControles() == r.controles) {
    r.registros.clear();
    return;
  }
  // One block per record, each with its items' span; what came before the first record goes
  // with none. Its lines stay where they are.
  const size_t n = r.registros.size();
  for (size_t i = 0; i <= n; ++i) {
    const size_t b0 = i == 0 ? r.bytes : r.registros[i - 1].bytes;
    const size_t b1 = i == n ? p.Fim() : r.registros[i].bytes;
    const size_t c0 = i == 0 ? r.controles : r.registros[i - 1].controles;
    const size_t c1 = i == n ? p.FimControles() : r.registros[i].controles;
    if (b0 == b1 && c0 == c1) continue;
    Bloco bloco;
    if (i == 0) {
      bloco.inicio = bloco.fim = n == 0 ? FimRetidos() : r.registros[0].item;
    } else {
      bloco.inicio = r.registros[i - 1].item;
      bloco.fim = i == n ? FimRetidos() : r.registros[i].item;
    }
    bloco.fimBytes = b1;
    bloco.fimControles = c1;
    p.blocos.push_back(bloco);
  }
  r.registros.clear();
  // The consumer's count is looked at once per batch of lines, not per record: it sits on the
  // consumer's own cache line. One still behind is looked at again a batch later.
  if (p.Fim() < p.proximaVez + kLotePendente && p.blocos.size() < p.blocosAteProximaVez + kLotePendente / 64)
    return;
  EscrevePendentes(false);
  p.proximaVez = p.Fim();
  p.blocosAteProximaVez = p.blocos.size();
  // Memory stays flat: far ahead of a slow consumer, the decoder waits for it here.
  while (g_pendentes.Esperando() > kMaximoPendente && !g_pendentes.blocos.empty() &&
         AguardaConcluidos(g_pendentes.blocos.front().fim + 1)) {
    EscrevePendentes(false);
  }
}

bool FechaSaida(bool concluida) {
  // Held lines are the decode's: its end, whatever it was, writes them once the consumer is
  // done with every item handed (it may still withdraw their documents).
  LiberaListagem();
  // Lines written already may still be withdrawn by the consumer: it is waited for as well.
  if (!g_pendentes.blocos.empty() || g_cortes.escritos > 0) AguardaConcluidos(FimRetidos());
  EscrevePendentes(true);
  AplicaCortes();
  // A consumer that withdrew everything from a document on ends the decode there: the listing
  // is whole up to that document, as its records are.
  const bool inteira = concluida || g_cortes.ateOFim;
  if (g_saida.indice) LinhaDoIndice();
  // The index last: it names only parts that are in place.
  Fecha(g_saida.parte, inteira);
  Fecha(g_saida.mfdTxt, inteira);
  Fecha(g_saida.indice, inteira);
  return g_saida.erro.empty();
}

const std::string& ErroSaida() { return g_saida.erro; }
void SuspendeListagem(bool suspensa) { g_suspensa = suspensa; }

// One flag for the writers here and the listing's own tests of it.
int32_t GravacaoAtiva() { return EstadoMFD().GravacaoAtiva; }
void DefineGravacaoAtiva(int32_t valor) { EstadoMFD().GravacaoAtiva = valor; }
int32_t ModoTerminador() { return EstadoMFD().ModoTerminador; }
void DefineModoTerminador(int32_t valor) { EstadoMFD().ModoTerminador = valor; }
void DefineLimiteParte(uint64_t bytes) { g_limiteParte = bytes; }
int32_t NumeroParte() { return g_saida.numeroParte; }

int Kestro_MFD_GravaTexto(const char* pasta, const void* dados, int count) {
  if (g_suspensa) return 1;
  // The folder's name is copied only when a file is made, not at every write.
  const auto base = [pasta] { return std::string(pasta == nullptr ? "" : pasta); };
  // After a failure nothing is created again: the decode ends at its next record. Made at the
  // first line even while lines are held, so that a listing that cannot be made ends the
  // decode at the record that was to write it.
  if (g_saida.listagemDesejada && !g_saida.mfdTxt && g_saida.erro.empty()) g_saida.mfdTxt = Cria(base() + "MFD.txt", true);
  if (g_retencao.ativa || !g_pendentes.blocos.empty()) {
    if (pasta != g_retencao.pastaVista) {
      g_retencao.pastaVista = pasta;
      g_retencao.pasta = pasta == nullptr ? "" : pasta;
    }
    if (dados == nullptr || count <= 0) return 1;
    g_pendentes.bytes.append(static_cast<const char*>(dados), static_cast<size_t>(count));
    // After lines that wait for the consumer, in their order, with the record before them
    // (its blank lines after its end).
    if (!g_retencao.ativa) g_pendentes.blocos.back().fimBytes = g_pendentes.Fim();
    return 1;
  }
  return GravaAgora(base(), dados, count);
}

int Kestro_MFD_GravaLinhas(const char* pasta, const char* texto, int modo) {
  if (EstadoMFD().GravacaoAtiva == 0) return 1;
  return GravaLinhasTexto(pasta, texto == nullptr ? std::string_view() : std::string_view(texto), modo);
}

int GravaLinhasTexto(const char* pasta, std::string_view t, int modo) {
  if (EstadoMFD().GravacaoAtiva == 0) return 1;
  if (modo == 5) {
    Kestro_MFD_GravaTexto(pasta, "\r\n", 2);
    return 1;
  }
  const size_t n = t.size();
  switch (modo) {
    case 1:
      if (n == 0) break;
      Kestro_MFD_GravaTexto(pasta, t.data(), static_cast<int>(std::min<size_t>(n, kColunas)));
      EscreveFimDeLinha(pasta);
      break;
    case 2:
    case 4: {
      if (n == 0) {
        if (modo == 2) Kestro_MFD_GravaTexto(pasta, "\r\n", 2);
        break;
      }
      size_t i = 0;
      for (; n - i >= kColunas; i += kColunas) {
        Kestro_MFD_GravaTexto(pasta, t.data() + i, kColunas);
        // A piece that holds its own LF needs no line end of ours (mode 2).
        if (modo == 4 || std::memchr(t.data() + i, '\n', kColunas) == nullptr) EscreveFimDeLinha(pasta);
      }
      Kestro_MFD_GravaTexto(pasta, t.data() + i, static_cast<int>(n - i));
      EscreveFimDeLinha(pasta);
      break;
    }
    default:  // 3 and any other: the first 48 characters, no line end
      Kestro_MFD_GravaTexto(pasta, t.data(), static_cast<int>(std::min<size_t>(n, kColunas)));
      break;
  }
  return 1;
}

int Kestro_MFD_GravaLinha(const char* pasta, const char* texto) {
  if (EstadoMFD().GravacaoAtiva != 1) return 1;
  const char* t = texto == nullptr ? "" : texto;
  Kestro_MFD_GravaTexto(pasta, t, static_cast<int>(std::strlen(t)));
  EscreveFimDeLinha(pasta);
  return 1;
}

void Kestro_MFD_LinhaEmBranco(const char* pasta) {
  if (EstadoMFD().GravacaoAtiva == 1) Kestro_MFD_GravaTexto(pasta, "\r\n", 2);
}

void Kestro_Util_RetiraEspacos(char* texto) {
  if (texto == nullptr) return;
  size_t fim = std::strlen(texto);
  size_t inicio = 0;
  while (inicio < fim && Branco(texto[inicio])) ++inicio;
  while (fim > inicio && Branco(texto[fim - 1])) --fim;
  std::memmove(texto, texto + inicio, fim - inicio);
  texto[fim - inicio] = '\0';
}

void Kestro_Util_RetiraEspacosDireita(char* texto) {
  if (texto == nullptr) return;
  size_t fim = std::strlen(texto);
  while (fim > 1 && Branco(texto[fim - 1])) --fim;
  texto[fim] = '\0';
}

int Kestro_MFD_CopiaSemBrancosEsquerda(char* saida, const char* texto) {
  if (saida == nullptr) return 0;
  const char* t = texto == nullptr ? "" : texto;
  while (*t == ' ') ++t;
  std::memmove(saida, t, std::strlen(t) + 1);
  return 0;
}

}  // namespace kestro::mfd
