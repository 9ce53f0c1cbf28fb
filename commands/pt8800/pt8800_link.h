// The PT8800 micro-terminal's serial link: a port of its own at 19200 8N1, the RTS/CTS
// handshake around every message, the framed messages with their XOR check, the ACK byte,
// and the running flag whose clearing ends every wait at once. The transfer thread makes
// the calls; the cancel sends END through the same port, so the port is used under one mutex.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kestro::pt8800 {

using Millis = std::chrono::milliseconds;

// Waits of the link; tests shorten them. Each also ends when the running flag is cleared.
struct TemporizacaoPT8800 {
  Millis ctsAck{1000};      // CTS and the byte of an ACK
  Millis ctsQuadro{3000};   // CTS and the first byte of a HEADER, ASKDATA or DATA frame
  Millis ctsEnvio{3000};    // CTS before a send
  Millis entreBytes{500};   // between two bytes of a frame once it has begun
  Millis pausaLinhas{10};   // after each RTS change, and after the download's first ACK
  Millis pausaCancelamento{150};
};
TemporizacaoPT8800& Temporizacao();

// Local time of the CONNECTION message; nullptr restores the system clock.
using Relogio = std::tm (*)();
void DefineRelogio(Relogio relogio);

// The transfer's running flag: set when a transfer starts, cleared by the cancel only.
void IniciaExecucao();
void InterrompeExecucao();
bool Executando();
// Waits the time unless the running flag is cleared first; false then.
bool Pausa(Millis tempo);

// ---- frames --------------------------------------------------------------------------

inline constexpr uint8_t kAck = 0x06;
inline constexpr std::size_t kAreaRecepcao = 256;  // no frame to receive is longer
inline constexpr uint8_t kTerminalEnvia = 0x11;    // BEGIN: the terminal sends a file
inline constexpr uint8_t kTerminalPede = 0x01;     // BEGIN: the terminal asks for one

enum class Mensagem { Begin, Connection, Header, AskData, Data, End };
struct TipoMensagem {
  const char* nome;
  int byte;             // kind byte; -1 for BEGIN, whose first byte is the direction
  std::size_t payload;  // payload length field; DATA: 5 + the data length
  std::size_t quadro;   // bytes on the wire; DATA: 11 + the data length
};
const TipoMensagem& Tipo(Mensagem mensagem);

// 02 01 00, the payload length (little-endian), the XOR of those five bytes and of the
// payload, the payload.
std::string MontaQuadro(std::string_view payload);
// The payload of a received frame of that kind; nullopt unless its start bytes, length,
// kind and check are right (DATA: the length must fill the frame and hold the data length).
std::optional<std::string> LeQuadro(std::string_view quadro, Mensagem mensagem);

// ---- port ----------------------------------------------------------------------------

// Port digit '1' to '9' (or-ed with 0x30): 1 open, -2 not a digit, -5 cannot be opened or set.
int AbrirSerial(char porta);
// Lowers DTR and RTS and closes the port; always true.
bool FecharSerial();
// Closes and opens the port named by the Porta value ("COM" and one digit); true when open.
bool ConectaTerminal(const std::string& porta);
bool PortaAberta();
// Purges the receive queue, then the transmit queue.
void LimpaPorta();
// Raises RTS, waits for CTS, writes the bytes whole, lowers RTS. 1 sent; 0 cancelled, port
// closed, CTS not on in time or the write failed.
int Transmite(std::string_view bytes);
// Lowers RTS, waits for CTS and count bytes (the first within the wait, each next within
// entreBytes), raises RTS. 1 with the bytes in area; -28 CTS or the bytes not in time;
// 0 cancelled, port closed or read failed.
int Recebe(std::size_t count, Millis espera, std::string& area);

// ---- messages ------------------------------------------------------------------------

int EnviaAck();
// Sent until acknowledged, three tries. 1 acknowledged; 0 three tries without ACK; a receive
// that fails: -1 (CONNECTION, HEADER, ASKDATA) or 0 (DATA).
int EnviaConnection();
int EnviaHeader(uint32_t tamanhoTotal, uint16_t tamanhoSegmento, uint16_t segmentos);
int EnviaAskData(uint16_t segmento);
int EnviaData(std::string_view dados, uint16_t segmento, std::size_t bytesQuadro);
// Sent once, no ACK awaited: 1 sent, 0 not.
int EnviaAskDataFinal(uint16_t segmento);
int EnviaEnd();

struct Begin {
  uint8_t direcao = 0;
  std::string resto;  // the 8 further bytes
};
// The terminal's first frame, awaited for espera. 1; -28 nothing in time; 0 cancelled or bad.
int RecebeBegin(Millis espera, Begin& begin);
struct Header {
  uint16_t tamanhoSegmento = 0;
  uint16_t segmentos = 0;
};
// 1; 0 a bad frame or a segment that would not fit the receive area; else the receive's result.
int RecebeHeader(Header& header);
int RecebeAskData(uint16_t& segmento);
// A DATA frame of bytesQuadro bytes for the segment asked; dados receives its data bytes (the
// data length of them). 0 for a bad frame or one of another segment.
int RecebeData(std::size_t bytesQuadro, uint16_t segmento, std::string& dados);

}  // namespace kestro::pt8800
