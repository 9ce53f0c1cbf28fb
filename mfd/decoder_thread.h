// The driver's one worker thread (decodes, fiscal-memory and software-image read-outs)
// and the two mailboxes between the decoder on that thread and its consumer: items
// (RegistroDecodificado) go out through a queue, totals (ParTotalizador) come back one
// pair at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>
#include "platform/export.h"

// Starters: 1 when the worker thread runs, 0 when none was started.
KESTRO_EXPORT int Kestro_MFD_IniciaDecodificacao_DownloadMFD(const char* pasta1, const char* pasta2,
                                                             const char* pasta3, int divide);
KESTRO_EXPORT int Kestro_MFD_IniciaDecodificacao(const char* pasta1, const char* pasta2,
                                                 const char* pasta3);
KESTRO_EXPORT int Kestro_MFD_Inicia_Leitura_MF();
KESTRO_EXPORT int Kestro_MFD_Inicia_Leitura_SB();
KESTRO_EXPORT int Kestro_MFD_Inicia_Leitura_SWMFD();
KESTRO_EXPORT int Kestro_MFD_Inicia_Leitura_SWMF();

// Consumer side: 1 when an item was taken; 0 when no decoder runs and none is waiting.
// `texto` holds at least 1001 bytes. After an abort the next call hands item 888 at once
// and drops what was queued; after finalise every call returns 0.
KESTRO_EXPORT int getKestro_MFD_Disponibiliza(int32_t* codigo, char* texto);
// Decoder side: queues one item (at most 1000 characters), waiting only while the queue is
// full. Item 998 is handed in step: the decoder goes on only once the consumer has taken it
// and called again, so the printer data it reads meanwhile holds still.
KESTRO_EXPORT int setKestro_MFD_Disponibiliza(int32_t codigo, const char* texto);
// Decoder side: waits for one pair (buffers of 49 bytes or more). Always 1; the pair is
// empty when the wait was released without one (see kestro::mfd::RecebeTotalizador).
KESTRO_EXPORT int getKestro_MFD_Totalizadores_Disponibiliza(char* rotulo, char* valor);
// Consumer side: hands one pair and waits until the decoder has taken it.
KESTRO_EXPORT int setKestro_MFD_Totalizadores_Disponibiliza(const char* rotulo, const char* valor);
// A report's pairs in one call: returns once the decoder has taken the last, as that many
// calls of the one above would.
KESTRO_EXPORT int setKestro_MFD_Totalizadores_DisponibilizaLista(const char* const* rotulos,
                                                                 const char* const* valores, int n);

// Consumer side: the document that began `itens` items back (the one in hand is 1) was
// withdrawn; with `seguintes` above 0, so was everything after it. Its listing lines are then
// never written, or cut out of the listing when they went already. The day's Z report says its
// totals lack one, unless `seguintes` is below 0 (a document withdrawn after its day's report).
// With `itens` 0, a document whose lines cannot be found: the report is told only.
KESTRO_EXPORT void Kestro_MFD_RetiraListagem(uint32_t itens, int seguintes);

// Ends the worker: releases a decoder still waiting on a consumer that stopped, joins it.
KESTRO_EXPORT int Kestro_MFD_FinalizaThread();
// Asks the running decoder to stop before its next record; ignored while no decode runs.
KESTRO_EXPORT void Kestro_MFD_Decoder_Abort();
// Runs the older decoder on the calling thread without a consumer (text files only).
KESTRO_EXPORT int Kestro_MFD_Decoder_SemBanco(const char* pasta1, const char* pasta2,
                                              const char* pasta3);

namespace kestro::mfd {

inline constexpr int kTamanhoTextoItem = 1000;    // characters of an item text
inline constexpr uint32_t kItensNaFila = 4096;    // items the decoder may run ahead of its consumer
inline constexpr int kTamanhoPasta = 99;          // characters of a folder argument
inline constexpr int kTamanhoTotalizador = 48;    // characters of a label or a value

// Item codes the hand-over itself knows.
inline constexpr int32_t kItemDadosProntos = 998;
inline constexpr int32_t kItemFim = 999;
inline constexpr int32_t kItemAbortado = 888;
inline constexpr int32_t kItemNaoSuportado = 997;
inline constexpr int32_t kItemAviso = 889;  // a warning; the decode goes on

// The bodies the worker runs. The download starter runs the newer detail-tape decoder
// (Kestro_MFD_Decoder_DownloadMFD) unless another body is installed; the other units
// install theirs. A starter whose body is empty starts nothing and returns 0.
using CorpoDecoderDownload =
    std::function<int(const char* pasta1, const char* pasta2, const char* pasta3, int divide)>;
using CorpoDecoder = std::function<int(const char* pasta1, const char* pasta2, const char* pasta3)>;
using CorpoLeituraMF = std::function<int()>;
using CorpoSoftware = std::function<int(const char* tipo)>;  // "SB", "MFD", "CONTROLADOR"

// Install before a start call (not while a worker runs); an empty function removes the body.
void DefineCorpoDecoderDownload(CorpoDecoderDownload corpo);
void DefineCorpoDecoder(CorpoDecoder corpo);
void DefineCorpoLeituraMF(CorpoLeituraMF corpo);
void DefineCorpoSoftware(CorpoSoftware corpo);

// Why a decoder must end now with item 888: an abort was requested, the hand-over is being
// finalised, or it found the totals protocol out of step.
enum class Interrupcao { Nenhuma, Usuario, Finalizacao, Descompasso };
// For the decoder, before every record; a seen abort request is cleared.
Interrupcao PedidoInterrupcao();
bool TestaPedidoAbortar();  // PedidoInterrupcao() != Nenhuma
// Whether an interruption is asked, the request left for PedidoInterrupcao (a first pass,
// which only checks the streams, stops on it; the decode then ends with it).
bool InterrupcaoPendente();
// The text of item 888 for that reason ("\r\nDecodificacao abortada pelo usuario" for an abort).
const char* TextoInterrupcao(Interrupcao motivo);

enum class ResultadoTotais {
  Recebido,     // a pair from the consumer
  Liberado,     // no pair: no consumer, an abort or finalise released the wait
  Descompasso,  // no pair: the consumer waits for an item instead of handing totals
};
// Decoder side of the totals mailbox; rotulo and valor get at most 48 characters and NUL.
ResultadoTotais RecebeTotalizador(char* rotulo, char* valor);

// Decoder side of the item queue, as setKestro_MFD_Disponibiliza (the text is cut at 1000
// characters or at a NUL). False when the item took the items held (see IniciaRegistro) past
// what any document of the printer's holds: the caller is to drop them.
bool EntregaItem(int32_t codigo, std::string_view texto);
// The same for the fields of an item, each followed by 0xFF, joined straight into the queue.
bool EntregaCampos(int32_t codigo, std::initializer_list<std::string_view> campos);
// Waits until the consumer has taken every item handed so far and called again: the decoder
// then may read what the consumer sent back for them, or let it read the decoder's state.
// At once when no consumer takes items; released by abort and finalise.
void AguardaConsumidor();
// As AguardaConsumidor, for the items the consumer was shown only: the ones held stay so.
void AguardaPublicados();
// A record's items reach the consumer whole: from IniciaRegistro (which gives the index of the
// record's first item) they are held back, those of the records before it still held too,
// unless the decoder must wait on the consumer (an item in step, a pair to take) or the
// queue is full; ConfirmaRegistro lets every held item go; DescartaRegistro drops those held
// from an index on, for records the decoder withdraws. Decoder side.
uint32_t IniciaRegistro();
uint32_t FimRetidos();  // the index the next item held takes
bool RetencaoGrande();  // the items held past the ring take half of what they may
// paresAdiados: the reports (lists of pairs) the held records asked for. The consumer hands
// them as it reaches their items, from the moment they are let go: every wait of the decoder
// on the consumer takes them meanwhile, and RecebeParesAdiados takes the rest.
void ConfirmaRegistro(int paresAdiados = 0);
void DescartaRegistro(uint32_t desde);
void DescartaRetidos();  // every held item dropped; the next record's are not held before it opens
// Takes the pairs still due of those ConfirmaRegistro let go; the pairs are dropped.
void RecebeParesAdiados();
// Runs acao on the consumer's thread as it takes the next item handed, before it sees that
// item: a change of state the consumer also writes, kept in step with the items. At once
// when no consumer takes items.
void NaTomadaDoProximoItem(void (*acao)());

// The listing follows the consumer: a record's lines are written once the consumer is done
// with its items. Decoder side. Whether this decode's items go to a consumer at all:
bool ListagemSegueConsumidor();
// Items the consumer is done with (it took them and called again), as a queue index.
uint32_t ItensConcluidos();
// Waits until the consumer is done with the items before `ate`; false when it cannot be (the
// consumer ended, or they were not all handed).
bool AguardaConcluidos(uint32_t ate);
// A withdrawal the consumer asked for: from the queue index `desde`, that record only or,
// with `seguintes`, everything from it on.
struct RetiradaListagem {
  uint32_t desde;
  bool seguintes;
};
// Moves the withdrawals asked since the last call to `destino`.
void TomaRetiradasListagem(std::vector<RetiradaListagem>& destino);
// Documents the consumer withdrew (its listing withdrawals), counted since the process began.
uint32_t DocumentosRetiradosPeloConsumidor();

// Points of the totals hand-over where a test may hold one side to force an order between the
// two: the decoder waits for a pair (every item before it shown), or for its consumer's next
// call after the items handed; the consumer is about to put its pair in the mailbox, or its
// pair is in the mailbox and it waits for it to be taken. The hook runs on that side's thread;
// null (the default) runs nothing.
enum class PontoPasso { DecoderAguardaPar, DecoderAguardaConsumidor, ConsumidorEntregaPar, ConsumidorAguardaTomada };
void DefineGanchoPasso(void (*gancho)(PontoPasso));

// True while the worker runs its body or a decode runs on a caller's thread: the work that
// shares the decoder's state (the download's reading interval) must wait until it ends.
bool TrabalhoEmCurso();

// Low byte of the split argument of the last start call, and whether a consumer takes items.
uint8_t FlagDivide();
bool ConsumidorPresente();
void Kestro_MFD_SetaConsumidor(int presente);

}  // namespace kestro::mfd
