// The worker thread, the item queue and the totals mailbox. The queue is a ring of item
// slots with one writer (the decoder) and one reader (the consumer); an item's text lies in
// a ring of bytes beside it, taking only the bytes it has. Each side keeps its own indexes
// and reads the other's only when its copy says the ring is full or empty, and a side
// sleeps only when the ring leaves it nothing to do. Every wait is released by the
// peer, the worker's end, finalise or an abort, so no side waits for ever; a consumer and
// decoder that wait on each other (totals out of step) are detected at once, from what both
// sides registered under one lock when they began to wait.
#include "mfd/decoder_thread.h"

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "images/leitura_mf.h"
#include "mfd/decoder_mfd.h"
#include "mfd/decodificador_rz.h"
#include "mfd/portao.h"
#include "mfd/rastreio.h"

namespace kestro::mfd {
namespace {

// Totals mailbox states.
enum EstadoSlot : int { kVazio = 0, kCheio = 1, kLendo = 2 };

// What the decoder waits for: a pair, or its consumer (room in the ring, held or not; the
// consumer's next call after the items handed; the items done with).
enum class EsperaDecoder : uint8_t { Nenhuma, Totais, Espaco, EspacoRetendo, Liberados, Concluidos };
// What the consumer waits for: an item, or the decoder to take its pair.
enum class EsperaConsumidor : uint8_t { Nenhuma, Item, Totais };

// Bytes of item text the ring holds: the items are a few dozen bytes, one may have 1000.
constexpr uint32_t kBytesNaFila = 128 * 1024;
// What a text takes at most in the byte ring, its NUL included: the decoder asks for that
// much room before it writes an item, whatever the item turns out to be.
constexpr uint32_t kMaiorTexto = kTamanhoTextoItem + 1;

static_assert((kItensNaFila & (kItensNaFila - 1)) == 0, "the ring's indexes wrap by a mask");
static_assert((kBytesNaFila & (kBytesNaFila - 1)) == 0, "the byte ring's offsets wrap by a mask");
static_assert(kBytesNaFila / 2 >= 2 * kMaiorTexto, "a half-empty byte ring has room for an item");
// Items the decoder writes before it shows them to the consumer (it shows them sooner when
// it is about to wait or moves to its next record): one store the consumer's core must see
// per batch, not per item.
constexpr uint32_t kLote = 16;
// A decoder that found the ring full goes on once half of its slots and half of its bytes
// are free again: one wake-up per thousands of items while the consumer is the slower.
constexpr uint32_t kRetomaDecoder = kItensNaFila / 2;
constexpr uint32_t kRetomaBytes = kBytesNaFila / 2;
// Items that wake a consumer sleeping for want of items.
constexpr uint32_t kAcordaConsumidor = kItensNaFila / 8;
// Held items past the ring. A record and the one before it that waits with it for the next
// mark hold far fewer, even a coupon of the most items a printer takes with every adjustment
// and cancellation: past these, what is held is no document of the printer's, and memory stays
// within them however the input runs on.
constexpr size_t kMaximoTransbordo = 64 * 1024;
constexpr size_t kMaximoBytesTransbordo = 16 * 1024 * 1024;

struct SlotItem {
  int32_t codigo = 0;
  uint32_t tamanho = 0;  // of the text, without its NUL
  uint32_t inicio = 0;   // of the text in the byte ring
  uint32_t fim = 0;      // bytes handed up to this item's end: freed when it is taken
  std::vector<void (*)()> acoes;  // run on the consumer's thread before the item is taken
};

struct Estado {
  // The decoder's own: items written into the ring, the count last shown to the consumer,
  // its copy of cauda.
  alignas(64) uint32_t escritos = 0;
  uint32_t publicados = 0;
  uint32_t caudaVista = 0;
  uint32_t bytesEscritos = 0;    // bytes of the byte ring used so far, padding included
  uint32_t bytesCaudaVista = 0;  // its copy of bytesCauda
  std::vector<void (*)()> acoesPendentes;  // to run at the take of the next item handed
  bool retendo = false;  // records are being read: their items wait until they are confirmed
  uint32_t inicioRetidos = 0;  // the first item held
  // Held items that found the ring full of held items: they wait here, in order after those
  // in the ring, until the records are confirmed (then they go into the ring) or dropped.
  struct ItemGuardado {
    int32_t codigo;
    std::string texto;
    std::vector<void (*)()> acoes;
  };
  std::deque<ItemGuardado> transbordo;
  size_t bytesTransbordo = 0;  // of their texts
  std::array<char, kMaiorTexto + 1> rascunho{};  // where an item for the overflow is made

  // Items handed: written by the decoder a batch at a time, read by the consumer; and the
  // bytes they use (written before cabeca).
  alignas(64) std::atomic<uint32_t> cabeca{0};
  std::atomic<uint32_t> bytesCabeca{0};

  // The consumer's side: items taken and the bytes they freed, and items it is done with
  // (those it had taken when it last called); the decoder reads them only to wait.
  alignas(64) std::atomic<uint32_t> cauda{0};
  std::atomic<uint32_t> bytesCauda{0};
  std::atomic<uint32_t> liberados{0};
  // As liberados, by the consumer's own calls only (an abort drops items, it does not finish
  // them): the listing writes a record's lines once its items are in here.
  std::atomic<uint32_t> concluidos{0};
  // Withdrawals of documents the consumer asked for, for the listing.
  std::mutex retiradasMutex;
  std::vector<RetiradaListagem> retiradas;
  std::atomic<bool> haRetiradas{false};
  std::atomic<uint32_t> documentosRetirados{0};  // by the consumer, ever: counted by difference
  uint32_t cabecaVista = 0;  // the consumer's copy of cabeca
  // The decoder waits for room (not in step or for totals): only then does a take wake it.
  std::atomic<bool> decoderEsperaEspaco{false};
  bool abortoEntregue = false;

  // Read at every item, written once a run: on a line of their own.
  alignas(64) std::atomic<bool> trabalhando{false};  // the worker's body has not returned yet
  std::atomic<bool> encerrando{false};      // finalise: every hand-over returns at once
  std::atomic<bool> consumidor{false};
  std::atomic<bool> descartando{false};     // abort: the consumer takes 888 and nothing more
  std::atomic<bool> totaisLiberados{false}; // abort: totals waits return at once
  std::atomic<bool> descompasso{false};     // totals protocol out of step in this run
  // Reports (lists of pairs) of records the decoder held while the consumer could not see
  // them, let go and not taken yet: meanwhile a decoder waiting on its consumer takes them,
  // so a consumer waiting with one is in step. Set before the items are shown, counted down
  // once the mailbox is marked taken and before it empties.
  std::atomic<int> paresAdiados{0};
  std::atomic<bool> sincrono{false};        // a decode runs on a caller's thread
  std::atomic<bool> emExecucao{false};      // a worker was started and not yet finalised
  std::atomic<uint8_t> pedidoAbortar{0};
  std::atomic<uint8_t> divide{0};

  // The totals mailbox (consumer -> decoder).
  alignas(64) std::atomic<int> totais{kVazio};
  char totaisRotulo[52] = {};
  char totaisValor[56] = {};
  // The pairs after the first of a list handed in one call: the decoder moves each into the
  // mailbox itself as it takes the one before, so no pair waits for the consumer's thread.
  // Written by the consumer only while the mailbox is empty, read by the decoder while it reads.
  struct ParGuardado {
    char rotulo[52];
    char valor[56];
  };
  std::vector<ParGuardado> lote;
  size_t loteProximo = 0;
  bool restoDoLote = false;  // the decoder's: the mailbox holds a pair of the list it took last

  // Where each side waits on the other, for the out-of-step check: written and read under
  // `passo` only, so the check sees both at one moment. A side registers once it is about to
  // wait and leaves before it acts on what ended the wait (takes an item, a pair).
  std::mutex passo;
  EsperaDecoder esperaDecoder = EsperaDecoder::Nenhuma;
  uint32_t alvoDecoder = 0;  // the index its wait for its consumer is for
  EsperaConsumidor esperaConsumidor = EsperaConsumidor::Nenhuma;

  alignas(64) Portao portaoDecoder;     // where the decoder waits
  alignas(64) Portao portaoConsumidor;  // where the consumer waits
  std::mutex controle;  // start, finalise and body installation
  std::thread worker;
  char pasta[3][kTamanhoPasta + 1] = {};
  CorpoDecoderDownload corpoDownload{Kestro_MFD_Decoder_DownloadMFD};  // the newer decoder
  CorpoDecoder corpoDecoder{Kestro_MFD_Decoder};  // the Z-report decoder
  CorpoLeituraMF corpoLeituraMF{Kestro_MFD_ThreadLeituraMF};  // the fiscal-memory read-out
  CorpoSoftware corpoSoftware{Kestro_MFD_ThreadSoftware};   // a software image

  std::array<SlotItem, kItensNaFila> fila;
  std::unique_ptr<char[]> bytes{new char[kBytesNaFila]};

  void AcordaTodos() {
    portaoDecoder.Acorda();
    portaoConsumidor.Acorda();
  }

  ~Estado() {
    // Process end with a worker left running: release it and join, never abandon it.
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) {
      encerrando = true;
      PedidoParadaLeitura() = true;
      AcordaTodos();
      worker.join();
    }
  }
};

Estado& E() {
  static Estado estado;
  return estado;
}

SlotItem& Slot(Estado& e, uint32_t indice) { return e.fila[indice & (kItensNaFila - 1)]; }

void CopiaLimitado(char* destino, const char* origem, size_t maximo) {
  const size_t n = origem == nullptr ? 0 : strnlen(origem, maximo);
  if (n > 0) std::memcpy(destino, origem, n);
  destino[n] = '\0';
}

void MarcaDescompasso(Estado& e) {
  if (e.descompasso.exchange(true)) return;
  Rastreio("ERRO - DEVOLUCAO DE TOTALIZADORES FORA DE PASSO", 3);
  e.AcordaTodos();
}

// Decoder side: takes the pair in the mailbox, if one is there, into rotulo and valor (when
// given); the next pair of a list takes its place. The last of a list empties the mailbox,
// counting down a deferred report first.
bool TomaPar(Estado& e, char* rotulo, char* valor) {
  int cheio = kCheio;
  if (!e.totais.compare_exchange_strong(cheio, kLendo)) return false;
  if (rotulo != nullptr) CopiaLimitado(rotulo, e.totaisRotulo, kTamanhoTotalizador);
  if (valor != nullptr) CopiaLimitado(valor, e.totaisValor, kTamanhoTotalizador);
  if (e.loteProximo < e.lote.size()) {
    // The list's next pair takes the mailbox; its consumer still waits for the last.
    const auto& proximo = e.lote[e.loteProximo++];
    std::memcpy(e.totaisRotulo, proximo.rotulo, sizeof e.totaisRotulo);
    std::memcpy(e.totaisValor, proximo.valor, sizeof e.totaisValor);
    e.restoDoLote = true;
    e.totais = kCheio;
    return true;
  }
  e.restoDoLote = false;
  if (const int adiados = e.paresAdiados.load(std::memory_order_relaxed); adiados > 0) e.paresAdiados = adiados - 1;
  e.totais = kVazio;
  e.portaoConsumidor.Acorda();
  return true;
}

// A deferred report the consumer handed while the decoder waits on it for something else.
bool ParAdiadoEntregue(const Estado& e) {
  return e.paresAdiados.load(std::memory_order_relaxed) > 0 && e.totais.load() == kCheio;
}

// Takes (and drops) the deferred reports in the mailbox: their consumer waits until they are
// taken, and may hold the room or the items the decoder waits for.
void TomaParesAdiados(Estado& e) {
  while (ParAdiadoEntregue(e) && TomaPar(e, nullptr, nullptr)) {
  }
}

// The consumer's every hand-over call starts here: the items it took before are done with,
// and a decoder waiting in step on one of them may go on.
void LiberaItemTomado(Estado& e) {
  const uint32_t tomados = e.cauda.load(std::memory_order_relaxed);
  if (e.liberados.load(std::memory_order_relaxed) != tomados) e.liberados.store(tomados, std::memory_order_release);
  if (e.concluidos.load(std::memory_order_relaxed) != tomados) e.concluidos.store(tomados, std::memory_order_release);
}

// A decoder waiting for room goes on once half the slots and half the bytes are free. It
// published every item before it waited, so the consumer's view is the decoder's.
bool MetadeLivre(const Estado& e) {
  return e.cabeca.load() - e.cauda.load() <= kRetomaDecoder &&
         e.bytesCabeca.load() - e.bytesCauda.load() <= kRetomaBytes;
}

// After the consumer took or dropped an item: a decoder waiting for room goes on once half
// the ring is free. One waiting in step or for totals is woken by the consumer's next call,
// not by every item it takes meanwhile.
void AcordaDecoderComEspaco(Estado& e) {
  if (!e.portaoDecoder.Dorme() || !e.decoderEsperaEspaco.load(std::memory_order_acquire)) return;
  if (MetadeLivre(e)) e.portaoDecoder.AcordaSeDorme();
}

void ExecutaAcoes(std::vector<void (*)()>& acoes) {
  for (auto acao : acoes) acao();
  acoes.clear();
}

// Drops every queued item, running what was to run at its take.
void DescartaFila(Estado& e) {
  const uint32_t fim = e.cabeca.load(std::memory_order_acquire);
  const uint32_t inicio = e.cauda.load(std::memory_order_relaxed);
  for (uint32_t i = inicio; i != fim; ++i) ExecutaAcoes(Slot(e, i).acoes);
  if (fim != inicio) e.bytesCauda.store(Slot(e, fim - 1).fim, std::memory_order_release);
  e.cauda.store(fim, std::memory_order_release);
  e.liberados.store(fim, std::memory_order_release);
  e.cabecaVista = fim;
}

// The worker thread: the only one that writes items.
thread_local bool g_produtor = false;

// The items written so far become visible to the consumer.
void Publica(Estado& e) {
  if (e.publicados == e.escritos) return;
  e.publicados = e.escritos;
  e.bytesCabeca.store(e.bytesEscritos, std::memory_order_relaxed);
  e.cabeca.store(e.escritos, std::memory_order_release);
  // A consumer sleeps only after the decoder kept it waiting a while. It is woken once a
  // good batch waits for it, not for every few items (a wake-up costs the decoder more than
  // the items); a decoder about to wait wakes it at once, and its sleep is bounded anyway.
  if (e.portaoConsumidor.Dorme() && e.escritos - e.cauda.load(std::memory_order_relaxed) >= kAcordaConsumidor)
    e.portaoConsumidor.AcordaSeDorme();
}

// Resets the queue, the mailbox and the flags of one run; the worker is not running.
void PreparaExecucao(Estado& e) {
  DescartaFila(e);
  ExecutaAcoes(e.acoesPendentes);
  e.escritos = e.publicados = e.cabeca.load();
  e.caudaVista = e.cauda.load();
  e.bytesEscritos = e.bytesCaudaVista = e.bytesCabeca.load();
  e.bytesCauda = e.bytesEscritos;
  e.concluidos = e.escritos;
  {
    std::lock_guard<std::mutex> lock(e.retiradasMutex);
    e.retiradas.clear();
    e.haRetiradas = false;
  }
  e.abortoEntregue = false;
  e.retendo = false;
  e.transbordo.clear();
  e.bytesTransbordo = 0;
  e.totais = kVazio;
  e.lote.clear();
  e.loteProximo = 0;
  std::memset(e.totaisRotulo, 0, sizeof e.totaisRotulo);
  std::memset(e.totaisValor, 0, sizeof e.totaisValor);
  {
    std::lock_guard<std::mutex> lock(e.passo);
    e.esperaDecoder = EsperaDecoder::Nenhuma;
    e.esperaConsumidor = EsperaConsumidor::Nenhuma;
  }
  e.paresAdiados = 0;
  e.encerrando = false;
  PedidoParadaLeitura() = false;
  e.descompasso = false;
  e.descartando = false;
  e.emExecucao = false;
  // A stop request belongs to the run it was made in: none is carried into the next.
  e.pedidoAbortar = 0;
  e.totaisLiberados = false;
}

// Items flow to a consumer thread (otherwise handing one does nothing).
bool EntregaAtiva(const Estado& e) { return e.consumidor && e.trabalhando && !e.encerrando; }

// Where the next text would start in the byte ring: never across the ring's end.
uint32_t InicioTexto(uint32_t bytes) {
  const uint32_t p = bytes & (kBytesNaFila - 1);
  return p + kMaiorTexto > kBytesNaFila ? 0 : p;
}

// Bytes the next text may use at most, the padding up to the ring's end included.
uint32_t BytesReservados(uint32_t bytes) {
  const uint32_t p = bytes & (kBytesNaFila - 1);
  return (p + kMaiorTexto > kBytesNaFila ? kBytesNaFila - p : 0) + kMaiorTexto;
}

bool TemEspaco(const Estado& e, uint32_t caudaVista, uint32_t bytesCaudaVista) {
  return e.escritos - caudaVista < kItensNaFila &&
         e.bytesEscritos - bytesCaudaVista + BytesReservados(e.bytesEscritos) <= kBytesNaFila;
}

// While a record's items are held: the ring, held items included, is half free again, or the
// consumer has taken every item it was shown.
bool MetadeLivreRetendo(const Estado& e) {
  const uint32_t cauda = e.cauda.load();
  return (e.escritos - cauda <= kRetomaDecoder && e.bytesEscritos - e.bytesCauda.load() <= kRetomaBytes) ||
         cauda == e.publicados;
}

// Whether the decoder's wait on its consumer would end now. Under `passo`: the decoder's
// own counters hold still while it is registered as waiting.
bool DecoderPodeSeguir(const Estado& e) {
  switch (e.esperaDecoder) {
    case EsperaDecoder::Espaco:
      return MetadeLivre(e);
    case EsperaDecoder::EspacoRetendo:
      return MetadeLivreRetendo(e);
    case EsperaDecoder::Liberados:
      return e.liberados.load() == e.alvoDecoder;
    case EsperaDecoder::Concluidos:
      return static_cast<int32_t>(e.concluidos.load() - e.alvoDecoder) >= 0 || e.descartando.load();
    default:
      return true;
  }
}

// Under `passo`, by a side that has just registered its wait. Out of step only when both
// sides wait on each other and neither wait can end: the decoder waits for a pair and the
// consumer for an item, the queue and the mailbox empty; or the consumer waits with a pair
// that is no deferred report, and the decoder waits on the consumer instead of taking it.
// While both stay registered neither acts, so what is read here holds still.
void VerificaDescompasso(Estado& e) {
  bool fora = false;
  if (e.esperaDecoder == EsperaDecoder::Totais) {
    fora = e.esperaConsumidor == EsperaConsumidor::Item && e.cabeca.load() == e.cauda.load() &&
           e.totais.load() == kVazio;
  } else if (e.esperaDecoder != EsperaDecoder::Nenhuma) {
    // The count first: a waiting decoder may be taking the last pair of a deferred report, and
    // it marks the mailbox taken before it counts the report down.
    fora = e.esperaConsumidor == EsperaConsumidor::Totais && e.paresAdiados.load() == 0 &&
           e.totais.load() == kCheio && !DecoderPodeSeguir(e);
  }
  if (fora) MarcaDescompasso(e);
}

// The decoder's wait, known to the out-of-step check from its start to its end.
class EsperaRegistrada {
 public:
  EsperaRegistrada(Estado& e, EsperaDecoder espera, uint32_t alvo = 0) : e_(e) {
    std::lock_guard<std::mutex> lock(e.passo);
    e.esperaDecoder = espera;
    e.alvoDecoder = alvo;
    VerificaDescompasso(e);
  }
  ~EsperaRegistrada() {
    std::lock_guard<std::mutex> lock(e_.passo);
    e_.esperaDecoder = EsperaDecoder::Nenhuma;
  }
  EsperaRegistrada(const EsperaRegistrada&) = delete;
  EsperaRegistrada& operator=(const EsperaRegistrada&) = delete;

 private:
  Estado& e_;
};

// The consumer's side of the same.
void RegistraConsumidor(Estado& e, EsperaConsumidor espera) {
  std::lock_guard<std::mutex> lock(e.passo);
  e.esperaConsumidor = espera;
  if (espera != EsperaConsumidor::Nenhuma) VerificaDescompasso(e);
}

std::atomic<void (*)(PontoPasso)> g_gancho{nullptr};

void Gancho(PontoPasso ponto) {
  if (auto gancho = g_gancho.load(std::memory_order_acquire)) gancho(ponto);
}

// Decoder side: where the next item's text goes (room for the longest), once the ring has
// room; null when the hand-over is being finalised or no consumer takes items.
char* ReservaItem(Estado& e) {
  if (!EntregaAtiva(e)) return nullptr;
  // Once held items overflow, those after them follow them there.
  if (!e.transbordo.empty()) return e.rascunho.data();
  while (!TemEspaco(e, e.caudaVista, e.bytesCaudaVista)) {
    e.bytesCaudaVista = e.bytesCauda.load(std::memory_order_acquire);
    e.caudaVista = e.cauda.load(std::memory_order_acquire);
    if (TemEspaco(e, e.caudaVista, e.bytesCaudaVista)) break;
    // Held items wait for their records' confirmation while the consumer still has items it
    // was shown to take; a ring full of held items overflows.
    const bool retidos = e.retendo && e.caudaVista != e.publicados;
    if (e.retendo && !retidos) return e.rascunho.data();
    if (!retidos) Publica(e);
    e.decoderEsperaEspaco.store(true);
    e.portaoConsumidor.Acorda();
    if (retidos) {
      EsperaRegistrada espera(e, EsperaDecoder::EspacoRetendo);
      e.portaoDecoder.Espera([&e] { return MetadeLivreRetendo(e) || e.encerrando.load() || ParAdiadoEntregue(e); });
    } else {
      EsperaRegistrada espera(e, EsperaDecoder::Espaco);
      e.portaoDecoder.Espera([&e] { return MetadeLivre(e) || e.encerrando.load() || ParAdiadoEntregue(e); });
    }
    e.decoderEsperaEspaco.store(false, std::memory_order_relaxed);
    if (e.encerrando) return nullptr;
    TomaParesAdiados(e);
    e.bytesCaudaVista = e.bytesCauda.load(std::memory_order_acquire);
    e.caudaVista = e.cauda.load(std::memory_order_acquire);
  }
  return e.bytes.get() + InicioTexto(e.bytesEscritos);
}

// Copies up to n characters, stopping at a NUL; returns how many. Item fields are mostly a
// few bytes long: for those a plain loop costs less than the library's vector calls.
size_t CopiaAteNulo(char* destino, const char* origem, size_t n) {
  if (n > 32) {
    if (const void* nulo = std::memchr(origem, '\0', n)) n = static_cast<size_t>(static_cast<const char*>(nulo) - origem);
    std::memcpy(destino, origem, n);
    return n;
  }
  size_t i = 0;
  for (; i < n && origem[i] != '\0'; ++i) destino[i] = origem[i];
  return i;
}

// Decoder side: waits until the consumer is done with the first `entregues` items handed.
void Aguarda(Estado& e, uint32_t entregues) {
  e.portaoConsumidor.Acorda();
  EsperaRegistrada espera(e, EsperaDecoder::Liberados, entregues);
  Gancho(PontoPasso::DecoderAguardaConsumidor);
  for (;;) {
    e.portaoDecoder.Espera([&e, entregues] {
      return e.liberados.load() == entregues || e.encerrando.load() || ParAdiadoEntregue(e);
    });
    if (e.liberados.load() == entregues || e.encerrando.load()) return;
    TomaParesAdiados(e);
  }
}

// Decoder side: queues the item whose n characters ReservaItem's place holds (no NUL
// among them); in step, waits until the consumer is done with it. False when the item took
// the held items past what any document holds.
bool ConfirmaItem(Estado& e, int32_t codigo, char* texto, size_t n, bool emPasso) {
  if (texto == e.rascunho.data()) {
    e.transbordo.push_back({codigo, std::string(texto, n), std::move(e.acoesPendentes)});
    e.acoesPendentes.clear();
    e.bytesTransbordo += n;
    return e.transbordo.size() <= kMaximoTransbordo && e.bytesTransbordo <= kMaximoBytesTransbordo;
  }
  texto[n] = '\0';
  const uint32_t c = e.escritos;
  SlotItem& s = Slot(e, c);
  s.codigo = codigo;
  s.tamanho = static_cast<uint32_t>(n);
  s.inicio = static_cast<uint32_t>(texto - e.bytes.get());
  // The padding before the text, if any, goes with it.
  e.bytesEscritos += (s.inicio - (e.bytesEscritos & (kBytesNaFila - 1))) & (kBytesNaFila - 1);
  e.bytesEscritos += static_cast<uint32_t>(n) + 1;
  s.fim = e.bytesEscritos;
  if (!e.acoesPendentes.empty()) s.acoes = std::move(e.acoesPendentes), e.acoesPendentes.clear();
  e.escritos = c + 1;
  if (!e.retendo && e.escritos - e.publicados >= kLote) Publica(e);
  // A pair waits as the decoder hands an item: a deferred report is taken here. The rest of
  // a list the decoder took in part answers nothing now, whatever the timing: out of step. Any
  // other pair may have come before the decoder asked for it; it is taken when it does.
  if (e.totais.load(std::memory_order_relaxed) == kCheio) {
    if (ParAdiadoEntregue(e)) {
      TomaParesAdiados(e);
    } else if (e.restoDoLote) {
      Publica(e);
      MarcaDescompasso(e);
    }
  }
  if (emPasso) {
    Publica(e);
    Aguarda(e, c + 1);
  }
  return true;
}

// Decoder side: queues one item (cut at a NUL); in step, waits until the consumer is done
// with it. False as ConfirmaItem.
bool Entrega(Estado& e, int32_t codigo, const char* texto, size_t tamanho, bool emPasso) {
  char* destino = ReservaItem(e);
  if (destino == nullptr) return true;
  return ConfirmaItem(e, codigo, destino, CopiaAteNulo(destino, texto, tamanho), emPasso);
}

// A worker left from an earlier run that has ended is joined here; a running one refuses.
bool LiberaWorkerAnterior(Estado& e) {
  if (e.sincrono) return false;
  if (!e.worker.joinable()) return true;
  if (e.trabalhando) {
    Rastreio("ERRO - THREAD EM EXECUCAO", 3);
    return false;
  }
  e.worker.join();
  return true;
}

template <class Corpo>
int Kestro_MFD_Inicializa_Thread(Estado& e, Corpo corpo) {
  Rastreio("Kestro_MFD_Inicializa_Thread", 0);
  e.trabalhando = true;
  e.emExecucao = true;
  try {
    e.worker = std::thread([&e, corpo = std::move(corpo)]() {
      g_produtor = true;
      corpo();
      Publica(e);
      e.trabalhando = false;
      e.AcordaTodos();
    });
  } catch (const std::system_error&) {
    e.trabalhando = false;
    e.emExecucao = false;
    Rastreio("ERRO - HANDLE DA THREAD NULA", 4);
    return 0;
  }
  Rastreio("OK - Inicializa_Thread", 4);
  return 1;
}

bool PastasValidas(const char* p1, const char* p2, const char* p3) {
  for (const char* p : {p1, p2, p3}) {
    if (p == nullptr || strnlen(p, kTamanhoPasta + 1) > static_cast<size_t>(kTamanhoPasta)) {
      return false;
    }
  }
  return true;
}

int IniciaDecoder(const char* p1, const char* p2, const char* p3, const int* divide) {
  Estado& e = E();
  std::lock_guard<std::mutex> lock(e.controle);
  if (!PastasValidas(p1, p2, p3)) {
    Rastreio("ERRO - PASTA INVALIDA", 3);
    return 0;
  }
  if (!LiberaWorkerAnterior(e)) return 0;
  e.consumidor = true;
  for (int i = 0; i < 3; ++i) std::memset(e.pasta[i], 0, sizeof e.pasta[i]);
  CopiaLimitado(e.pasta[0], p1, kTamanhoPasta);
  CopiaLimitado(e.pasta[1], p2, kTamanhoPasta);
  CopiaLimitado(e.pasta[2], p3, kTamanhoPasta);
  if (divide != nullptr) e.divide = static_cast<uint8_t>(*divide & 0xFF);
  PreparaExecucao(e);

  int resultado = 0;
  if (divide != nullptr) {
    if (e.corpoDownload) {
      resultado = Kestro_MFD_Inicializa_Thread(e, [&e, corpo = e.corpoDownload]() {
        corpo(e.pasta[0], e.pasta[1], e.pasta[2], e.divide);
      });
    }
  } else if (e.corpoDecoder) {
    resultado = Kestro_MFD_Inicializa_Thread(
        e, [&e, corpo = e.corpoDecoder]() { corpo(e.pasta[0], e.pasta[1], e.pasta[2]); });
  }
  if (resultado == 0) {
    Rastreio("ERRO - DECODIFICADOR NAO INICIADO", 4);
  } else {
    Rastreio("OK", 4);
  }
  return resultado;
}

int IniciaSoftware(const char* tipo) {
  Estado& e = E();
  std::lock_guard<std::mutex> lock(e.controle);
  if (!e.corpoSoftware || !LiberaWorkerAnterior(e)) return 0;
  PreparaExecucao(e);
  ProgressoNovaLeitura();
  e.trabalhando = true;
  e.emExecucao = true;
  try {
    e.worker = std::thread([&e, corpo = e.corpoSoftware, tipo]() {
      g_produtor = true;
      corpo(tipo);
      Publica(e);
      e.trabalhando = false;
      e.AcordaTodos();
    });
  } catch (const std::system_error&) {
    e.trabalhando = false;
    e.emExecucao = false;
    return 0;
  }
  return 1;
}

}  // namespace

void DefineCorpoDecoderDownload(CorpoDecoderDownload corpo) {
  std::lock_guard<std::mutex> lock(E().controle);
  E().corpoDownload = std::move(corpo);
}
void DefineCorpoDecoder(CorpoDecoder corpo) {
  std::lock_guard<std::mutex> lock(E().controle);
  E().corpoDecoder = std::move(corpo);
}
void DefineCorpoLeituraMF(CorpoLeituraMF corpo) {
  std::lock_guard<std::mutex> lock(E().controle);
  E().corpoLeituraMF = std::move(corpo);
}
void DefineCorpoSoftware(CorpoSoftware corpo) {
  std::lock_guard<std::mutex> lock(E().controle);
  E().corpoSoftware = std::move(corpo);
}

Interrupcao PedidoInterrupcao() {
  Estado& e = E();
  // Asked before every record: what the last one handed goes to the consumer now, unless
  // records are still held until what follows them confirms them.
  if (g_produtor && !e.retendo) Publica(e);
  if (e.pedidoAbortar.exchange(0) != 0) return Interrupcao::Usuario;
  if (e.descompasso) return Interrupcao::Descompasso;
  if (e.encerrando) return Interrupcao::Finalizacao;
  return Interrupcao::Nenhuma;
}

bool TestaPedidoAbortar() { return PedidoInterrupcao() != Interrupcao::Nenhuma; }

void DefineGanchoPasso(void (*gancho)(PontoPasso)) { g_gancho.store(gancho, std::memory_order_release); }

bool InterrupcaoPendente() {
  const Estado& e = E();
  return e.pedidoAbortar.load() != 0 || e.descompasso || e.encerrando;
}

const char* TextoInterrupcao(Interrupcao motivo) {
  switch (motivo) {
    case Interrupcao::Descompasso:
      return "\r\nDecodificacao interrompida: devolucao de totalizadores fora de passo";
    case Interrupcao::Finalizacao:
      return "\r\nDecodificacao encerrada: thread finalizada antes do fim da leitura";
    default:
      return "\r\nDecodificacao abortada pelo usuario";
  }
}

bool TrabalhoEmCurso() { return E().trabalhando || E().sincrono; }

uint8_t FlagDivide() { return E().divide; }
bool ConsumidorPresente() { return E().consumidor; }
void Kestro_MFD_SetaConsumidor(int presente) { E().consumidor = presente != 0; }

ResultadoTotais RecebeTotalizador(char* rotulo, char* valor) {
  Estado& e = E();
  if (rotulo != nullptr) std::memset(rotulo, 0, 4);
  if (valor != nullptr) std::memset(valor, 0, 4);
  Publica(e);  // the items before the pair
  for (;;) {
    {
      // Left before the pair is taken: the check never sees an empty mailbox through it.
      EsperaRegistrada espera(e, EsperaDecoder::Totais);
      Gancho(PontoPasso::DecoderAguardaPar);
      e.portaoConsumidor.Acorda();
      e.portaoDecoder.Espera([&e] {
        return e.totais == kCheio || !e.consumidor || e.encerrando || e.totaisLiberados ||
               e.descompasso;
      });
    }
    if (TomaPar(e, rotulo, valor)) return ResultadoTotais::Recebido;
    if (e.totais == kCheio) continue;
    return e.descompasso ? ResultadoTotais::Descompasso : ResultadoTotais::Liberado;
  }
}

bool EntregaItem(int32_t codigo, std::string_view texto) {
  Estado& e = E();
  return Entrega(e, codigo, texto.data(), std::min<size_t>(texto.size(), kTamanhoTextoItem),
                 codigo == kItemDadosProntos);
}

bool EntregaCampos(int32_t codigo, std::initializer_list<std::string_view> campos) {
  Estado& e = E();
  char* destino = ReservaItem(e);
  if (destino == nullptr) return true;
  // The fields joined straight into the ring, cut as EntregaItem cuts the joined text.
  size_t n = 0;
  for (std::string_view c : campos) {
    const size_t k = std::min(c.size(), kTamanhoTextoItem - n);
    const size_t copiados = CopiaAteNulo(destino + n, c.data(), k);
    n += copiados;
    if (copiados < k || n == kTamanhoTextoItem) break;
    destino[n++] = '\xFF';
    if (n == kTamanhoTextoItem) break;
  }
  return ConfirmaItem(e, codigo, destino, n, codigo == kItemDadosProntos);
}

void AguardaConsumidor() {
  Estado& e = E();
  if (!EntregaAtiva(e)) return;
  Publica(e);
  Aguarda(e, e.escritos);
}

void AguardaPublicados() {
  Estado& e = E();
  if (!EntregaAtiva(e)) return;
  Aguarda(e, e.publicados);
}

uint32_t IniciaRegistro() {
  Estado& e = E();
  if (!e.retendo) e.inicioRetidos = e.escritos;
  e.retendo = true;
  // Items count on past the ring into the overflow.
  return e.escritos + static_cast<uint32_t>(e.transbordo.size());
}

uint32_t FimRetidos() {
  const Estado& e = E();
  return e.escritos + static_cast<uint32_t>(e.transbordo.size());
}

bool RetencaoGrande() {
  const Estado& e = E();
  return e.transbordo.size() > kMaximoTransbordo / 2 || e.bytesTransbordo > kMaximoBytesTransbordo / 2;
}

void ConfirmaRegistro(int paresAdiados) {
  Estado& e = E();
  // Due before the consumer may see an item they answer.
  if (paresAdiados > 0 && EntregaAtiva(e)) e.paresAdiados = paresAdiados;
  e.retendo = false;
  if (!e.transbordo.empty()) {
    // The overflow goes into the ring as the consumer makes room, in its order.
    Publica(e);
    auto guardados = std::move(e.transbordo);
    e.transbordo.clear();
    e.bytesTransbordo = 0;
    for (auto& item : guardados) {
      if (!item.acoes.empty()) e.acoesPendentes.insert(e.acoesPendentes.begin(), item.acoes.begin(), item.acoes.end());
      char* destino = ReservaItem(e);
      if (destino == nullptr) return;
      std::memcpy(destino, item.texto.data(), item.texto.size());
      ConfirmaItem(e, item.codigo, destino, item.texto.size(), false);
    }
  }
  if (e.escritos - e.publicados >= kLote) Publica(e);
}

void DescartaRegistro(uint32_t desde) {
  Estado& e = E();
  if (!e.transbordo.empty()) {
    // From the overflow on, or the whole of it and ring items too.
    const uint32_t noAnel = desde - e.escritos;
    const size_t manter = static_cast<int32_t>(noAnel) > 0 ? std::min<size_t>(noAnel, e.transbordo.size()) : 0;
    std::vector<void (*)()> acoes;
    for (size_t i = manter; i < e.transbordo.size(); ++i)
      acoes.insert(acoes.end(), e.transbordo[i].acoes.begin(), e.transbordo[i].acoes.end());
    acoes.insert(acoes.end(), e.acoesPendentes.begin(), e.acoesPendentes.end());
    e.acoesPendentes = std::move(acoes);
    e.transbordo.resize(manter);
    e.bytesTransbordo = 0;
    for (const auto& item : e.transbordo) e.bytesTransbordo += item.texto.size();
    if (manter > 0) return;
  }
  // Items the consumer was shown (a record that alone filled the ring) stay.
  if (static_cast<int32_t>(desde - e.publicados) < 0) desde = e.publicados;
  if (static_cast<int32_t>(e.escritos - desde) <= 0) return;
  // What the dropped items were to run at their take runs at the take of the next one.
  std::vector<void (*)()> acoes;
  for (uint32_t i = desde; i != e.escritos; ++i) {
    auto& daquele = Slot(e, i).acoes;
    acoes.insert(acoes.end(), daquele.begin(), daquele.end());
    daquele.clear();
  }
  acoes.insert(acoes.end(), e.acoesPendentes.begin(), e.acoesPendentes.end());
  e.acoesPendentes = std::move(acoes);
  // Back to the last item kept, and the bytes it ends at.
  e.bytesEscritos = desde == e.publicados ? e.bytesCabeca.load(std::memory_order_relaxed) : Slot(e, desde - 1).fim;
  e.escritos = desde;
}

void RecebeParesAdiados() {
  Estado& e = E();
  // A report handed as one list is counted down at its last pair: its consumer waits on the
  // rest until then.
  while (e.paresAdiados.load(std::memory_order_relaxed) > 0) {
    if (RecebeTotalizador(nullptr, nullptr) != ResultadoTotais::Recebido) {
      e.paresAdiados = 0;
      return;
    }
  }
}

void DescartaRetidos() {
  Estado& e = E();
  if (e.retendo) DescartaRegistro(e.inicioRetidos);
  e.retendo = false;
}

bool ListagemSegueConsumidor() {
  const Estado& e = E();
  return g_produtor && e.consumidor && e.trabalhando;
}

uint32_t ItensConcluidos() { return E().concluidos.load(std::memory_order_acquire); }

bool AguardaConcluidos(uint32_t ate) {
  Estado& e = E();
  if (!ListagemSegueConsumidor()) return false;
  Publica(e);
  if (static_cast<int32_t>(e.publicados - ate) < 0) return false;
  e.portaoConsumidor.Acorda();
  const auto feito = [&e, ate] {
    return static_cast<int32_t>(e.concluidos.load() - ate) >= 0 || e.encerrando.load() || e.descartando.load();
  };
  EsperaRegistrada espera(e, EsperaDecoder::Concluidos, ate);
  // A consumer that reached a deferred report waits for it to be taken before it goes on.
  for (;;) {
    e.portaoDecoder.Espera([&e, &feito] { return feito() || ParAdiadoEntregue(e); });
    if (feito()) break;
    TomaParesAdiados(e);
  }
  return static_cast<int32_t>(e.concluidos.load() - ate) >= 0;
}

uint32_t DocumentosRetiradosPeloConsumidor() { return E().documentosRetirados.load(std::memory_order_acquire); }

void TomaRetiradasListagem(std::vector<RetiradaListagem>& destino) {
  Estado& e = E();
  if (!e.haRetiradas.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(e.retiradasMutex);
  destino.insert(destino.end(), e.retiradas.begin(), e.retiradas.end());
  e.retiradas.clear();
  e.haRetiradas = false;
}

void NaTomadaDoProximoItem(void (*acao)()) {
  Estado& e = E();
  if (!EntregaAtiva(e)) {
    acao();
    return;
  }
  e.acoesPendentes.push_back(acao);
}

}  // namespace kestro::mfd

using kestro::mfd::E;
using kestro::mfd::Estado;

KESTRO_EXPORT int Kestro_MFD_IniciaDecodificacao_DownloadMFD(const char* pasta1, const char* pasta2,
                                                             const char* pasta3, int divide) {
  return kestro::mfd::IniciaDecoder(pasta1, pasta2, pasta3, &divide);
}

KESTRO_EXPORT int Kestro_MFD_IniciaDecodificacao(const char* pasta1, const char* pasta2,
                                                 const char* pasta3) {
  return kestro::mfd::IniciaDecoder(pasta1, pasta2, pasta3, nullptr);
}

KESTRO_EXPORT int Kestro_MFD_Inicia_Leitura_MF() {
  Estado& e = E();
  std::lock_guard<std::mutex> lock(e.controle);
  e.consumidor = true;
  if (!e.corpoLeituraMF || !kestro::mfd::LiberaWorkerAnterior(e)) return 0;
  kestro::mfd::PreparaExecucao(e);
  kestro::ProgressoNovaLeitura();
  return kestro::mfd::Kestro_MFD_Inicializa_Thread(e, [corpo = e.corpoLeituraMF]() { corpo(); });
}

KESTRO_EXPORT int Kestro_MFD_Inicia_Leitura_SB() { return kestro::mfd::IniciaSoftware("SB"); }
KESTRO_EXPORT int Kestro_MFD_Inicia_Leitura_SWMFD() { return kestro::mfd::IniciaSoftware("MFD"); }
KESTRO_EXPORT int Kestro_MFD_Inicia_Leitura_SWMF() {
  return kestro::mfd::IniciaSoftware("CONTROLADOR");
}

KESTRO_EXPORT int getKestro_MFD_Disponibiliza(int32_t* codigo, char* texto) {
  using namespace kestro::mfd;
  Estado& e = E();
  if (codigo == nullptr || texto == nullptr) return 0;
  LiberaItemTomado(e);
  while (!e.encerrando.load(std::memory_order_relaxed)) {
    if (e.descartando.load(std::memory_order_relaxed)) {
      // An abort: what is queued is dropped and the run ends here for the consumer.
      DescartaFila(e);
      e.portaoDecoder.Acorda();
      if (e.abortoEntregue) break;
      e.abortoEntregue = true;
      std::memset(texto, 0, 4);
      *codigo = kItemAbortado;
      const std::string abortado = std::string(TextoInterrupcao(Interrupcao::Usuario)) + '\xFF';
      std::memcpy(texto, abortado.c_str(), abortado.size() + 1);
      return 1;
    }
    const uint32_t t = e.cauda.load(std::memory_order_relaxed);
    if (e.cabecaVista == t) e.cabecaVista = e.cabeca.load(std::memory_order_acquire);
    if (e.cabecaVista == t) {
      // Nothing queued: a decoder waiting for this call may go on, then wait for an item.
      e.portaoDecoder.Acorda();
      RegistraConsumidor(e, EsperaConsumidor::Item);
      e.portaoConsumidor.Espera([&e, t] {
        return e.cabeca.load() != t || !e.trabalhando || e.encerrando || e.descartando;
      });
      // Left before the item is taken: the check never sees the queue empty through it.
      RegistraConsumidor(e, EsperaConsumidor::Nenhuma);
      if (e.cabeca.load(std::memory_order_acquire) == t && !e.trabalhando && !e.descartando) break;
      continue;
    }
    SlotItem& s = Slot(e, t);
    if (!s.acoes.empty()) ExecutaAcoes(s.acoes);
    std::memset(texto, 0, 4);
    *codigo = s.codigo;
    std::memcpy(texto, e.bytes.get() + s.inicio, s.tamanho + 1);
    e.bytesCauda.store(s.fim, std::memory_order_release);
    e.cauda.store(t + 1, std::memory_order_release);
    AcordaDecoderComEspaco(e);
    return 1;
  }
  *codigo = 0;
  texto[0] = '\0';
  return 0;
}

KESTRO_EXPORT int setKestro_MFD_Disponibiliza(int32_t codigo, const char* texto) {
  kestro::mfd::Estado& e = E();
  if (texto == nullptr) texto = "";
  kestro::mfd::Entrega(e, codigo, texto, strnlen(texto, kestro::mfd::kTamanhoTextoItem),
                       codigo == kestro::mfd::kItemDadosProntos);
  return 1;
}

KESTRO_EXPORT int getKestro_MFD_Totalizadores_Disponibiliza(char* rotulo, char* valor) {
  kestro::mfd::RecebeTotalizador(rotulo, valor);
  return 1;
}

namespace kestro::mfd {
namespace {

// Hands pairs [0, n) and returns once the decoder has taken the last (or the run ends,
// is aborted or falls out of step), as n calls of setKestro_MFD_Totalizadores_Disponibiliza
// would, without a round trip between the threads for each pair.
void EntregaTotais(const char* const* rotulos, const char* const* valores, size_t n) {
  Estado& e = E();
  LiberaItemTomado(e);
  e.portaoDecoder.Acorda();  // a decoder waiting in step on the item before these pairs
  if (n == 0 || !e.trabalhando || e.encerrando || e.totaisLiberados || e.descompasso) return;
  if (e.totais != kVazio) return;
  Gancho(PontoPasso::ConsumidorEntregaPar);
  e.lote.resize(n - 1);
  for (size_t i = 1; i < n; ++i) {
    CopiaLimitado(e.lote[i - 1].rotulo, rotulos[i], kTamanhoTotalizador);
    CopiaLimitado(e.lote[i - 1].valor, valores[i], kTamanhoTotalizador);
  }
  e.loteProximo = 0;
  CopiaLimitado(e.totaisRotulo, rotulos[0], kTamanhoTotalizador);
  CopiaLimitado(e.totaisValor, valores[0], kTamanhoTotalizador);
  e.totais = kCheio;
  e.portaoDecoder.Acorda();
  RegistraConsumidor(e, EsperaConsumidor::Totais);
  Gancho(PontoPasso::ConsumidorAguardaTomada);
  e.portaoConsumidor.Espera([&e] {
    return e.totais == kVazio || !e.trabalhando || e.encerrando || e.totaisLiberados || e.descompasso;
  });
  RegistraConsumidor(e, EsperaConsumidor::Nenhuma);
}

}  // namespace
}  // namespace kestro::mfd

KESTRO_EXPORT int setKestro_MFD_Totalizadores_Disponibiliza(const char* rotulo, const char* valor) {
  kestro::mfd::EntregaTotais(&rotulo, &valor, 1);
  return 1;
}

KESTRO_EXPORT int setKestro_MFD_Totalizadores_DisponibilizaLista(const char* const* rotulos,
                                                                 const char* const* valores, int n) {
  if (rotulos != nullptr && valores != nullptr && n > 0)
    kestro::mfd::EntregaTotais(rotulos, valores, static_cast<size_t>(n));
  return 1;
}

KESTRO_EXPORT void Kestro_MFD_RetiraListagem(uint32_t itens, int seguintes) {
  Estado& e = E();
  // Counted even with no items (a document whose lines cannot be found), unless its day's
  // report was read already.
  if (seguintes >= 0) e.documentosRetirados.fetch_add(1, std::memory_order_release);
  if (itens == 0) return;
  // The consumer's own count: the item in hand is the last it took. Asked before its next
  // call, so before the decoder may count the document's items as done.
  const uint32_t desde = e.cauda.load(std::memory_order_relaxed) - itens;
  std::lock_guard<std::mutex> lock(e.retiradasMutex);
  e.retiradas.push_back({desde, seguintes > 0});
  e.haRetiradas.store(true, std::memory_order_release);
}

KESTRO_EXPORT int Kestro_MFD_FinalizaThread() {
  Estado& e = E();
  if (std::this_thread::get_id() == e.worker.get_id()) return 1;  // never join itself
  std::lock_guard<std::mutex> lock(e.controle);
  if (!e.worker.joinable()) return 1;
  e.encerrando = true;
  // A read-out on the worker ends at its next wait: a host that closes does not wait for
  // a printer that has stopped answering.
  kestro::PedidoParadaLeitura() = true;
  e.AcordaTodos();
  e.worker.join();
  kestro::mfd::PreparaExecucao(e);
  return 1;
}

KESTRO_EXPORT void Kestro_MFD_Decoder_Abort() {
  Estado& e = E();
  // A request ends the run it is made in (also one whose decoder has already ended but whose
  // items are still queued). Made while none runs, a stop click that came as a run ended, it
  // is dropped: kept, it would end the user's next run before its first record. Taken under
  // the lock of start and finalise, so it never lands between a run's end and the next.
  std::lock_guard<std::mutex> lock(e.controle);
  if (e.sincrono) {
    e.pedidoAbortar = 1;
    return;
  }
  if (!e.emExecucao) return;
  e.pedidoAbortar = 1;
  e.totaisLiberados = true;
  e.descartando = true;
  e.AcordaTodos();
}

KESTRO_EXPORT int Kestro_MFD_Decoder_SemBanco(const char* pasta1, const char* pasta2,
                                              const char* pasta3) {
  Estado& e = E();
  kestro::mfd::CorpoDecoder corpo;
  {
    std::lock_guard<std::mutex> lock(e.controle);
    if (!kestro::mfd::PastasValidas(pasta1, pasta2, pasta3) || !e.corpoDecoder ||
        e.trabalhando || e.sincrono) {
      return 0;
    }
    corpo = e.corpoDecoder;
    e.consumidor = false;
    e.pedidoAbortar = 0;
    e.sincrono = true;
  }
  corpo(pasta1, pasta2, pasta3);
  std::lock_guard<std::mutex> lock(e.controle);
  e.sincrono = false;
  e.pedidoAbortar = 0;
  return 1;
}
