// The driver's one serial port: opening at the configured speed, closing, writing (or
// into EMULADOR.TXT), the 256-byte receive buffer its readers take bytes from, and the
// bounded waits the answer readers use. One port per process, used by one thread at a time.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestro {

// The longest silence inside a long answer that comes over the line (the Z reduction's, a
// serial reading's): it is not printed on paper, and a longer silence is a printer or a
// cable that is gone.
inline constexpr std::chrono::milliseconds kSilencioRespostaLonga{15 * 1000};

// Timings and bounds of the link; tests shorten them so that silences cost milliseconds.
struct TemporizacaoSerial {
  std::chrono::milliseconds poll{100};        // unit of every answer time-out
  std::chrono::milliseconds silencio{50};     // a gap this long ends an answer
  std::chrono::milliseconds escritaPorByte{10};
  int limitePollsFimImpressao = 1200;         // bound of the end-of-print wait
  std::chrono::milliseconds pausaRelatorio{500};  // after opening a management report
  int pollsStatus = 3;              // first byte of a status answer
  int pollsIdentificacao = 2;       // the newer generation's answer to GS ACK (the older
                                    // printers stay silent: every identification waits it)
  int pollsComandoPendente = 5;     // a line of a report already begun (QM4400: its own)
  int pollsComandoPendenteQM4400 = 8;
  int pollsCapturaInicio = 300;     // first piece of a long answer
  int pollsCapturaSeguinte = static_cast<int>(kSilencioRespostaLonga / poll);  // each further piece
  size_t limiteCaptura = size_t{64} << 20;  // bytes of one long answer into RETORNO.TXT
  // A long answer from its command to its end mark: a device that trickles bytes must not
  // keep the call for ever. The store's Timings\SerialReadingTotalSeconds replaces it.
  std::chrono::milliseconds limiteTempoCaptura{30 * 60 * 1000};
  // Bound of the wait for the rest of an earlier answer to end before a talk: a line that
  // keeps sending is not waited for past it.
  std::chrono::milliseconds limiteEsvaziamento{2000};
  // An answer of a talk (not a long reading, which has its own deadline) from its first
  // byte: this long, and a byte's time at a slow line for every byte it may hold. A device
  // that trickles bytes under the silence does not keep the talk past it.
  std::chrono::milliseconds limiteResposta{2000};
  std::chrono::microseconds porByteResposta{2000};
};
TemporizacaoSerial& Temporizacao();

inline constexpr int kPortaMaxima = 14;

// Results of the last write: 1 the port was open, -5 it was not.
int UltimoResultadoEscrita();
bool PortaSerialAberta();
int PortaSerialNumero();
// CTS of the open port; false when the lines cannot be read (port not open, or a terminal
// without modem lines).
bool LeLinhasModem(bool& cts);

// Takes the next buffered byte; false when the receive buffer is empty.
bool TiraByteRecepcao(uint8_t& byte);
// Refills the empty receive buffer, waiting at most `limite` for the first byte.
// False when nothing came or the read failed.
bool AguardaRecepcao(std::chrono::milliseconds limite);
// Drops what is left on the line of an earlier answer (a late or repeated one), so that a
// talk's answer is read from its own first byte. Once something was there, or always with
// `aguardaSilencio`, the line is also let go quiet for the link's silence (within
// limiteEsvaziamento). False when the port is not open or the line never went quiet.
bool EsvaziaLinha(bool aguardaSilencio = false);

// After a request sent twice and answered once: waits at most `limite` for the other
// answer and drops it (with what follows it until the line is quiet). Ends when it has come.
void AguardaRespostaAtrasada(std::chrono::milliseconds limite);

}  // namespace kestro

// port: 1 to 14, or the digit character '1' to '9'. 1 opened, -2 invalid number, -5 failed.
int Kestro_Comunic_AbrirSerial(int port);
void Kestro_Comunic_FecharSerial();
int Kestro_Comunic_EscreverSerial(const void* bytes, size_t length);
bool Kestro_Comunic_LerSerial();
void Kestro_Comunic_LerSerialResposta();
bool Kestro_Comunic_LerByteSerial();
void Kestro_Comunic_LimpaSerial();
// 0 with the byte in out[0]; -1 none within `polls` polls; -2 a read failed.
int Kestro_Comunic_LerByte(uint8_t* out, size_t size, int polls);
// wait != 0: waits `milliseconds`; wait == 0: whether the last deadline is still ahead.
bool Kestro_Util_Espera(uint32_t milliseconds, int wait);
