// The worker thread and the two one-slot mailboxes. Every wait here is released by the
// peer's answer, the worker's end, finalise or an abort, so no side waits for ever; a
// consumer and decoder that wait on each other (totals out of step) are detected at once.
#include "mfd/decoder_thread.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "images/leitura_mf.h"
#include "mfd/decoder_mfd.h"
#include "mfd/decodificador_rz.h"
#include "mfd/rastreio.h"
#include "mfd/spin_gate.h"

namespace kestro::mfd {
namespace {

// Slot states. The item slot stays Cheio after the consumer copied it, until the consumer
// comes back for its next hand-over call; only then does the decoder go on, so what the
// consumer reads between two items (the printer data after 998) holds still.
enum EstadoSlot : int { kVazio = 0, kCheio = 1, kLendo = 2 };

struct Estado {
  // The flags both sides touch for every item share one cache line.
  alignas(64) std::atomic<int> item{kVazio};  // item mailbox (decoder -> consumer)
  std::atomic<int> totais{kVazio};            // totals mailbox (consumer -> decoder)
  // Who waits where, for telling a protocol mismatch from a slow peer.
  std::atomic<bool> consumidorEsperaTotais{false};
  std::atomic<bool> decoderEsperaTotais{false};
  std::atomic<bool> trabalhando{false};     // the worker's body has not returned yet
  std::atomic<bool> encerrando{false};      // finalise: every hand-over returns at once
  std::atomic<bool> totaisLiberados{false}; // abort: totals waits return at once
  std::atomic<bool> descompasso{false};     // totals protocol out of step in this run
  std::atomic<bool> sincrono{false};        // a decode runs on a caller's thread
  std::atomic<bool> consumidor{false};
  std::atomic<uint8_t> pedidoAbortar{0};
  std::atomic<uint8_t> divide{0};

  // Written twice per item by the consumer, read by the decoder only around totals.
  alignas(64) std::atomic<bool> consumidorEsperaItem{false};
  std::atomic<bool> itemTomado{false};  // the consumer copied the item in the slot

  alignas(64) int32_t itemCodigo = 0;
  char itemTexto[kTamanhoTextoItem + 1] = {};
  char totaisRotulo[52] = {};
  char totaisValor[56] = {};

  SpinGate portao;
  std::mutex controle;  // start, finalise and body installation
  std::thread worker;
  char pasta[3][kTamanhoPasta + 1] = {};
  CorpoDecoderDownload corpoDownload{Kestro_MFD_Decoder_DownloadMFD};  // the newer decoder
  CorpoDecoder corpoDecoder{Kestro_MFD_Decoder};  // the Z-report decoder
  CorpoLeituraMF corpoLeituraMF{Kestro_MFD_ThreadLeituraMF};  // the fiscal-memory read-out
  CorpoSoftware corpoSoftware{Kestro_MFD_ThreadSoftware};   // a software image

  ~Estado() {
    // Process end with a worker left running: release it and join, never abandon it.
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) {
      encerrando = true;
      portao.Notify();
      worker.join();
    }
  }
};

Estado& E() {
  static Estado estado;
  return estado;
}

void CopiaLimitado(char* destino, const char* origem, size_t maximo) {
  const size_t n = origem == nullptr ? 0 : strnlen(origem, maximo);
  if (n > 0) std::memcpy(destino, origem, n);
  destino[n] = '\0';
}

// Checked by each side right after it starts to wait; the side that comes second sees both.
void VerificaDescompasso(Estado& e) {
  // Rarely set flags first, so the common case reads only the shared line.
  const bool itemSemTotais = e.decoderEsperaTotais && e.consumidorEsperaItem &&
                             e.item == kVazio && e.totais == kVazio;
  const bool totaisSemItem = e.consumidorEsperaTotais && e.totais == kCheio && e.item == kCheio;
  if ((itemSemTotais || totaisSemItem) && !e.descompasso.exchange(true)) {
    Rastreio("ERRO - DEVOLUCAO DE TOTALIZADORES FORA DE PASSO", 3);
    e.portao.Notify();
  }
}

// The consumer's next hand-over call lets the decoder go on from the item it handed last.
void LiberaItemTomado(Estado& e) {
  if (e.itemTomado) {
    e.itemTomado = false;
    e.item = kVazio;
    e.portao.Notify();
  }
}

// Resets the mailboxes and flags of one run; the worker is not running.
void PreparaExecucao(Estado& e) {
  e.item = kVazio;
  e.itemTomado = false;
  e.itemCodigo = 0;
  std::memset(e.itemTexto, 0, sizeof e.itemTexto);
  e.totais = kVazio;
  std::memset(e.totaisRotulo, 0, sizeof e.totaisRotulo);
  std::memset(e.totaisValor, 0, sizeof e.totaisValor);
  e.consumidorEsperaItem = false;
  e.consumidorEsperaTotais = false;
  e.decoderEsperaTotais = false;
  e.encerrando = false;
  e.descompasso = false;
  e.totaisLiberados = e.pedidoAbortar != 0;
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
  try {
    e.worker = std::thread([&e, corpo = std::move(corpo)]() {
      corpo();
      e.trabalhando = false;
      e.portao.Notify();
    });
  } catch (const std::system_error&) {
    e.trabalhando = false;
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
  e.trabalhando = true;
  try {
    e.worker = std::thread([&e, corpo = e.corpoSoftware, tipo]() {
      corpo(tipo);
      e.trabalhando = false;
      e.portao.Notify();
    });
  } catch (const std::system_error&) {
    e.trabalhando = false;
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
  if (e.pedidoAbortar.exchange(0) != 0) return Interrupcao::Usuario;
  if (e.descompasso) return Interrupcao::Descompasso;
  if (e.encerrando) return Interrupcao::Finalizacao;
  return Interrupcao::Nenhuma;
}

bool TestaPedidoAbortar() { return PedidoInterrupcao() != Interrupcao::Nenhuma; }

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
  e.decoderEsperaTotais = true;
  VerificaDescompasso(e);
  for (;;) {
    e.portao.Wait([&e] {
      return e.totais == kCheio || !e.consumidor || e.encerrando || e.totaisLiberados ||
             e.descompasso;
    });
    int cheio = kCheio;
    if (e.totais.compare_exchange_strong(cheio, kLendo)) {
      e.decoderEsperaTotais = false;
      if (rotulo != nullptr) CopiaLimitado(rotulo, e.totaisRotulo, kTamanhoTotalizador);
      if (valor != nullptr) CopiaLimitado(valor, e.totaisValor, kTamanhoTotalizador);
      e.totais = kVazio;
      e.portao.Notify();
      return ResultadoTotais::Recebido;
    }
    if (e.totais == kCheio) continue;
    e.decoderEsperaTotais = false;
    return e.descompasso ? ResultadoTotais::Descompasso : ResultadoTotais::Liberado;
  }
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
  return kestro::mfd::Kestro_MFD_Inicializa_Thread(e, [corpo = e.corpoLeituraMF]() { corpo(); });
}

KESTRO_EXPORT int Kestro_MFD_Inicia_Leitura_SB() { return kestro::mfd::IniciaSoftware("SB"); }
KESTRO_EXPORT int Kestro_MFD_Inicia_Leitura_SWMFD() { return kestro::mfd::IniciaSoftware("MFD"); }
KESTRO_EXPORT int Kestro_MFD_Inicia_Leitura_SWMF() {
  return kestro::mfd::IniciaSoftware("CONTROLADOR");
}

KESTRO_EXPORT int getKestro_MFD_Disponibiliza(int32_t* codigo, char* texto) {
  Estado& e = E();
  if (codigo == nullptr || texto == nullptr) return 0;
  kestro::mfd::LiberaItemTomado(e);
  e.consumidorEsperaItem = true;
  kestro::mfd::VerificaDescompasso(e);
  e.portao.Wait([&e] { return e.item == kestro::mfd::kCheio || !e.trabalhando || e.encerrando; });
  e.consumidorEsperaItem = false;
  if (!e.encerrando && e.item == kestro::mfd::kCheio) {
    std::memset(texto, 0, 4);
    *codigo = e.itemCodigo;
    std::memcpy(texto, e.itemTexto, std::strlen(e.itemTexto) + 1);
    e.itemTomado = true;
    return 1;
  }
  *codigo = 0;
  texto[0] = '\0';
  return 0;
}

KESTRO_EXPORT int setKestro_MFD_Disponibiliza(int32_t codigo, const char* texto) {
  Estado& e = E();
  if (!e.consumidor || !e.trabalhando || e.encerrando) return 1;
  if (e.item != kestro::mfd::kVazio) return 1;  // only after a finalise left it full
  e.itemCodigo = codigo;
  kestro::mfd::CopiaLimitado(e.itemTexto, texto, kestro::mfd::kTamanhoTextoItem);
  e.item = kestro::mfd::kCheio;
  e.portao.Notify();
  kestro::mfd::VerificaDescompasso(e);
  e.portao.Wait([&e] { return e.item == kestro::mfd::kVazio || e.encerrando; });
  return 1;
}

KESTRO_EXPORT int getKestro_MFD_Totalizadores_Disponibiliza(char* rotulo, char* valor) {
  kestro::mfd::RecebeTotalizador(rotulo, valor);
  return 1;
}

KESTRO_EXPORT int setKestro_MFD_Totalizadores_Disponibiliza(const char* rotulo, const char* valor) {
  Estado& e = E();
  kestro::mfd::LiberaItemTomado(e);
  if (!e.trabalhando || e.encerrando || e.totaisLiberados || e.descompasso) return 1;
  if (e.totais != kestro::mfd::kVazio) return 1;
  kestro::mfd::CopiaLimitado(e.totaisRotulo, rotulo, kestro::mfd::kTamanhoTotalizador);
  kestro::mfd::CopiaLimitado(e.totaisValor, valor, kestro::mfd::kTamanhoTotalizador);
  e.consumidorEsperaTotais = true;
  e.totais = kestro::mfd::kCheio;
  e.portao.Notify();
  kestro::mfd::VerificaDescompasso(e);
  e.portao.Wait([&e] {
    return e.totais == kestro::mfd::kVazio || !e.trabalhando || e.encerrando ||
           e.totaisLiberados || e.descompasso;
  });
  e.consumidorEsperaTotais = false;
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_FinalizaThread() {
  Estado& e = E();
  if (std::this_thread::get_id() == e.worker.get_id()) return 1;  // never join itself
  std::lock_guard<std::mutex> lock(e.controle);
  if (!e.worker.joinable()) return 1;
  e.encerrando = true;
  e.portao.Notify();
  e.worker.join();
  kestro::mfd::PreparaExecucao(e);
  return 1;
}

KESTRO_EXPORT void Kestro_MFD_Decoder_Abort() {
  Estado& e = E();
  e.pedidoAbortar = 1;
  if (e.trabalhando) {
    e.totaisLiberados = true;
    e.portao.Notify();
  }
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
    e.sincrono = true;
  }
  corpo(pasta1, pasta2, pasta3);
  e.sincrono = false;
  return 1;
}
