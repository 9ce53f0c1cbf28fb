// Readers of the two detail-tape streams (stream 1 digits and sync marks, stream 2 texts
// closed by 0xFF), their continuation files, and the progress of the running decode.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/export.h"

// Progress of the running (or last) decode in percent; 0 before any decode.
KESTRO_EXPORT int Kestro_MFD_Bytes_Lidos_MFD();

namespace kestro::mfd {

// The decoders' read buffer (BufferLeitura): a field holds at most 699 bytes and NUL.
inline constexpr int kTamanhoBufferLeitura = 700;
// Continuation files per stream (the name gets "_1" .. "_999" before its extension).
inline constexpr int kMaxContinuacoes = 999;
// A MarcaSincronismo: 0x16 three times and a 32-bit offset.
inline constexpr uint64_t kTamanhoMarca = 7;

// Stream 1: `count` bytes into buffer (NUL-terminated): 1, or -1 at the end of the input
// (buffer empty). Count 0 closes the stream and returns 1. The file is opened by the first
// read after a close; a short file continues in its own numbered continuation files.
int Kestro_MFD_LeFluxoNumerico(int count, char* buffer, const char* nomeFluxo1);
// Stream 2. Mode 1: one text up to its 0xFF (stored as NUL), result its length (a text
// longer than the buffer is read whole and cut to 699 bytes). Other modes: `count` bytes,
// result bytes read - 1; mode 9 never moves to a continuation. -1 at the end of the input.
int Kestro_MFD_LeFluxoAlfanumerico(int count, char* buffer, const char* nomeFluxo2, int modo);
// As above; NUL bytes among the bytes read become blanks. 1, or 0 when the read failed.
int Kestro_MFD_LeFluxoAlfanumericoTexto(int count, char* buffer, const char* nomeFluxo2, int modo);
// Value of the next MarcaSincronismo of stream 1 (skipping bytes out of step up to it);
// 0 when stream 1 ends before one.
uint32_t Kestro_MFD_LeMarcaSincronismo(const char* nomeFluxo1);
// The same: false when stream 1 ends before a whole mark. Any byte, a zero included, is
// stepped over on the way: a damaged mark's own offset bytes are mostly zeros.
bool ProcuraMarcaSincronismo(const char* nomeFluxo1, uint32_t& valor);

// What stands in stream 1 where a sync mark is due after a record.
struct MarcaLida {
  enum class Resultado {
    Marca,     // a mark, where it was due or after bytes skipped
    Fim,       // stream 1 ended right there
    Corte,     // stream 1 ended inside a mark (or after a few bytes that are none)
    SemMarca,  // bytes to the end of stream 1 and no mark among them
  };
  Resultado resultado = Resultado::Fim;
  uint32_t valor = 0;     // the mark's stream-2 offset
  uint64_t inicio = 0;    // stream-1 offset where the mark was due
  uint64_t saltados = 0;  // bytes skipped before the mark that was found (or to the end)
  // Found where due with one of its three 0x16 bytes damaged, its offset equal to the
  // stream-2 position: a mark all the same.
  bool danificada = false;
  // Damaged so, one byte short (a 0x16 or an offset byte gone): the next record starts a byte
  // earlier, where stream 1 was put back.
  bool curta = false;
  // ... or one byte long (a byte inserted in it): the next record starts a byte later.
  bool longa = false;
  // The bytes where the mark was due hold two 0x16 of three: a damaged mark, so the record
  // before it ended in step even when bytes had to be skipped. Digits never hold 0x16.
  bool pareciaMarca = false;
  // A digit among the bytes skipped before the mark found (or, where stream 1 ends inside
  // what would be a mark, a digit first): they may be the record's own (bytes inserted
  // inside it shift its fields on). Bytes that are all other than digits belong to no
  // record's fields.
  bool saltouDigito = false;
};
// Reads the mark due next; posicao2 is the stream-2 position the decoder holds.
MarcaLida LeMarcaSeguinte(const char* nomeFluxo1, uint32_t posicao2);
// The first mark that starts in stream 1 from desde up to before ate and points no earlier
// than valorMinimo in stream 2, for a record read past its own end: stream 1 stands after that
// mark, its offset in inicio. None there (or stream 1 cannot go back so far): false, and
// stream 1 stands where it stood.
bool MarcaAntes(const char* nomeFluxo1, uint64_t desde, uint64_t ate, uint32_t valorMinimo, MarcaLida& achada);

// While set, stream 1 is read from these bytes (which must outlive the setting) instead of
// its file, and has no continuation: trial reads of a stream with one byte changed open and
// write no file. nullptr goes back to the file. Either closes stream 1.
void FluxoNumericoEmMemoria(const std::string* dados);

// Name of continuation k of a stream file: "MFD1.BIN" -> "MFD1_1.BIN".
std::string NomeContinuacao(const std::string& base, int k);

// Decoder seams.
void IniciaProgresso();           // bytes read and stream-2 position to 0 (decode start)
// A decode read in two passes, the first of which only checks the streams: each shows half of
// the progress. 0: the decode's only pass; 1 or 2: the first or second of two.
void DefinePassagem(int passagem);
int Passagem();
void FixaTotalBytes();            // total = sizes of the two stream files open now
void RebobinaFluxoNumerico();     // stream 1 back to its first byte; bytes read to 0
// Moves stream 2 to a stream offset taken from a sync mark; progress moves by the distance.
// False (nothing moved) when the offset lies outside the current file.
bool PosicionaFluxoAlfanumerico(uint32_t offset);
// Bytes read from stream 2 so far, counted as the marks count them (see below).
uint32_t PosicaoFluxoAlfanumerico();
// Bytes were lost (negative) or made (positive) in stream 2 where the decode has read: from
// here on a mark's offset stands that much further on in the file. PosicaoFluxo(2) stays the
// file's; the decode's start clears it.
void DesviaFluxoAlfanumerico(int64_t bytes);
int64_t DesvioFluxoAlfanumerico();
// Stream 1 stands at a whole mark (in the block read already) whose offset is neither 0 nor
// where stream 2 stands: true, and its offset in valor. Nothing is read.
bool MarcaAdianteFora(uint32_t& valor);
// The same for any whole mark there.
bool MarcaAdiante(uint32_t& valor);
// How far stream 2 stands in step with the marks stream 1 holds next, were it `desvio` bytes
// further off than the offset in force: they are read ahead and stepped back over, up to
// `marcas` offsets. One is in place where a text starts there (after a 0xFF, or at 0), or
// where stream 2 ends right there. conferidas counts those looked at up to the first out of place (falhou). Nothing
// is looked at once stream 2 has moved on to a continuation. fimPerdido: the first mark's
// offset when its text end is known lost; that mark counts as in place.
struct TextosNasMarcas {
  int conferidas = 0;
  bool falhou = false;
  bool noFim = false;  // one of them, in place, stood right at the end of stream 2
};
inline constexpr uint64_t kJanelaMarcasAdiante = 1 << 16;  // stream-1 bytes read ahead at most
TextosNasMarcas ConfereTextosNasMarcas(const char* nomeFluxo1, int64_t desvio, int marcas, uint32_t fimPerdido = 0);
// The offset of the first whole mark ahead in stream 1, read ahead and stepped back over.
bool PrimeiraMarcaAdiante(const char* nomeFluxo1, uint32_t& valor);
// The shifts in [de, ate] that put every one of up to `marcas` offsets ahead in place (as
// ConfereTextosNasMarcas looks at them), none before offset `desde`: at least three of them,
// or two with one at the end of stream 2. The first two found.
std::vector<int64_t> DesviosNasMarcas(const char* nomeFluxo1, int64_t de, int64_t ate, int marcas, uint32_t desde);
// n bytes of stream 1 from desvio bytes past where it stands, without reading them; false
// when they are not in the block read already (or the stream is closed).
bool EspiaFluxoNumerico(size_t desvio, size_t n, char* destino);
// The next `lidos` bytes of stream 1 read as the n bytes given (a field block put back in
// step): they end where those bytes end. False when not all in the block read already.
bool TrocaFluxoNumerico(size_t lidos, const char* novos, size_t n);
// n bytes of stream 1 from its offset inicio, read already; false when they are no longer (or
// not yet) in the block held.
bool CopiaFluxoNumerico(uint64_t inicio, size_t n, char* destino);
// The bytes of stream 1 or 2 from its offset desde to the end of the file open now (at most
// limite), read aside: the stream stays where it stands. False when desde is not in that file.
bool CopiaRestoArquivo(int fluxo, uint64_t desde, size_t limite, std::string& destino);
// Stream 1 back or on to an offset of the file open now; false (nothing moved) when outside it.
bool PosicionaFluxoNumerico(uint64_t offset);
// Offset reached in stream 1 or 2 (all its files, the dropped first bytes included).
uint64_t PosicaoFluxo(int fluxo);
// Bytes of the open stream-2 file not read yet (0 when none is open).
uint64_t RestoFluxoAlfanumerico();
// Reads stream 1 to its end.
void DescartaRestoFluxoNumerico(const char* nomeFluxo1);
uint64_t BytesLidos();
uint64_t TotalBytes();
bool FimDaEntrada();
void DefineFimDaEntrada(bool valor);

}  // namespace kestro::mfd
