// The scanner's serial port and its reader: AbrePorta, FechaPorta, LimpaPorta and the
// reader thread SerialInThread, which hands each burst (up to 1200 bytes ended by a quiet
// line) to the capture thread's inbox as a copy of its own. Bursts with no inbox are lost.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial.h"
#include "platform/sync.h"

namespace brevix {

using platform::Millis;

// Thread message 1025 (the first user message): a burst, its byte count as first parameter.
inline constexpr uint32_t kMensagemRajada = 1025;
// The reader ended on a failed read (the scanner unplugged, the line hung up): no burst
// comes until the port is opened again.
inline constexpr uint32_t kMensagemPortaFechada = 1026;
inline constexpr size_t kTamanhoRajada = 1200;

// The capture thread's message queue: bursts and the quit message, bursts carried with it.
class CaixaRajadas {
 public:
  struct Mensagem {
    uint32_t id = 0;
    uintptr_t wparam = 0;  // byte count of a burst
    std::vector<uint8_t> bytes;
  };
  void PostaRajada(std::vector<uint8_t> bytes);
  void PostaPortaFechada();
  void PostaQuit();
  // The next message, or nullopt when the bound passes first.
  std::optional<Mensagem> Get(Millis bound);

 private:
  void Posta(Mensagem m);
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Mensagem> fila_;
};

// Settings record of AbrePorta, in the settings window's codes.
struct ConfigSerial {
  uint32_t velocidade = 9600;
  uint8_t bitsDados = 8;
  int paridade = 0;    // 0 none, 1 odd, 2 even
  int bitsParada = 0;  // 0 one, 1 one and a half, 2 two
};

// The line a ConfigSerial asks for. termios has no 1.5 stop bits: they are set as 2.
platform::LineSettings Linha(const ConfigSerial& config);

class PortaScanner {
 public:
  struct Tempos {
    Millis silencio{200};  // quiet line that ends a burst (read interval time-out)
  };
  PortaScanner() = default;
  explicit PortaScanner(Tempos tempos) : tempos_(tempos) {}
  ~PortaScanner() { FechaPorta(); }
  PortaScanner(const PortaScanner&) = delete;
  PortaScanner& operator=(const PortaScanner&) = delete;

  // True when the port opens (exclusively). With the probe flag it is closed again at
  // once; otherwise the line is set and the reader started.
  bool AbrePorta(const std::string& nome, const ConfigSerial& config, bool sonda);
  // Stops the reader and closes the port.
  void FechaPorta();
  // Clears both directions of the port's queues.
  void LimpaPorta();
  bool Aberta() const;

  // Where bursts go from now on (the capture thread's inbox), or nowhere (null). An inbox
  // linked after the reader ended on a failed read is told so at once.
  void Liga(CaixaRajadas* caixa);

 private:
  void IniciaLeituraSerial();
  void TerminaLeituraSerial();
  void SerialInThread();  // the reader's Execute
  void Entrega(const uint8_t* bytes, size_t tamanho);
  void AvisaFalha();

  Tempos tempos_;
  mutable std::mutex portaMutex_;  // open, close and purge; the reader runs only while open
  platform::SerialPort porta_;
  std::thread leitor_;
  platform::CancelToken pare_;
  std::mutex caixaMutex_;
  CaixaRajadas* caixa_ = nullptr;
  bool leituraFalhou_ = false;  // guarded by caixaMutex_
};

}  // namespace brevix
