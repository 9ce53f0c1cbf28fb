// The driver's serial port over the platform's SerialPort: one port and one 256-byte
// receive buffer for the process. Reads never block; every wait is bounded by its caller.
#include "link/serial_link.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "link/config_view.h"
#include "link/emulator_file.h"
#include "link/transport_log.h"
#include "platform/paths.h"
#include "platform/serial.h"
#include "platform/store.h"
#include "platform/sync.h"

namespace kestro {
namespace {

// Process-wide link state: posicao and contagem bound the unread bytes of recepcao (empty when
// posicao reaches contagem), ultimoErro keeps the port's last error after a failed read or write,
// and prazo is the tick deadline Kestro_Util_Espera sets and tests.
struct EstadoSerial {
  platform::SerialPort porta;
  uint8_t recepcao[256] = {};
  size_t contagem = 0;   // bytes the last read delivered
  size_t posicao = 0;    // next byte to take
  int ultimoErro = 0;
  int resultadoEscrita = 1;
  uint32_t prazo = 0;
};

// A function-local static, so the port and buffer exist from first use for the rest of the
// process.
EstadoSerial& Serial() {
  static EstadoSerial estado;
  return estado;
}

// Drops the unread bytes only; whatever still waits in the port stays there for the next read.
void EsvaziaRecepcao() {
  Serial().contagem = 0;
  Serial().posicao = 0;
}

// One read of what has arrived, waiting at most `limite` for the first byte.
// Returns bytes read, 0 when none, -1 on failure.
long LeDisponivel(size_t maximo, std::chrono::milliseconds limite) {
  EstadoSerial& s = Serial();
  std::memset(s.recepcao, 0, sizeof s.recepcao);
  if (!s.porta.IsOpen()) return -1;
  // The wait applies only to the first byte; the rest is whatever had already arrived, taken with
  // no wait and capped at maximo - 1, so with maximo 256 and 40 bytes waiting the read returns 41.
  long n = s.porta.ReadFor(s.recepcao, 1, limite);
  if (n < 0) {
    s.ultimoErro = s.porta.lastError();
    return -1;
  }
  if (n == 0) return 0;
  // With maximo 1 (Kestro_Comunic_LerByteSerial, Kestro_Comunic_LerByte) exactly one byte is taken
  // and the rest stays in the port.
  if (maximo > 1) {
    const long waiting = s.porta.BytesWaiting();
    if (waiting > 0) {
      const size_t more = std::min<size_t>(static_cast<size_t>(waiting), maximo - 1);
      const long m = s.porta.ReadFor(s.recepcao + 1, more, std::chrono::milliseconds{0});
      if (m > 0) n += m;
    }
  }
  s.contagem = static_cast<size_t>(n);
  s.posicao = 0;
  return n;
}

}  // namespace

TemporizacaoSerial& Temporizacao() {
  static TemporizacaoSerial t;
  return t;
}

int UltimoResultadoEscrita() { return Serial().resultadoEscrita; }
bool PortaSerialAberta() { return Serial().porta.IsOpen(); }
int PortaSerialNumero() { return Serial().porta.IsOpen() ? Serial().porta.portNumber() : 0; }

bool LeLinhasModem(bool& cts) {
  platform::ModemLines linhas;
  if (!Serial().porta.ReadModemLines(linhas)) return false;
  cts = linhas.cts;
  return true;
}

bool TiraByteRecepcao(uint8_t& byte) {
  EstadoSerial& s = Serial();
  if (s.posicao >= s.contagem) return false;
  byte = s.recepcao[s.posicao++];
  return true;
}

// Unread buffered bytes count as arrival without touching the port; a refill happens only once the
// buffer is spent.
bool AguardaRecepcao(std::chrono::milliseconds limite) {
  if (Serial().posicao < Serial().contagem) return true;
  EsvaziaRecepcao();
  return LeDisponivel(sizeof Serial().recepcao, limite) > 0;
}

// Returns true at once when nothing was buffered, nothing waits and no silence is asked for.
// Otherwise each later read waits up to t.silencio, and the first empty read proves the line
// quiet. A device sending a byte every 40 ms (under the 50 ms silence) keeps it looping until
// limiteEsvaziamento, 2000 ms by default, runs out.
bool EsvaziaLinha(bool aguardaSilencio) {
  EstadoSerial& s = Serial();
  const bool havia = s.posicao < s.contagem;
  EsvaziaRecepcao();
  if (!s.porta.IsOpen()) return false;
  const TemporizacaoSerial& t = Temporizacao();
  long n = LeDisponivel(sizeof s.recepcao, std::chrono::milliseconds{0});
  if (n == 0 && !havia && !aguardaSilencio) return true;
  const auto fim = std::chrono::steady_clock::now() + t.limiteEsvaziamento;
  for (;;) {
    EsvaziaRecepcao();
    if (n < 0) return false;
    if (std::chrono::steady_clock::now() >= fim) {
      LogTexto("Linha sem silencio antes do comando");
      return false;
    }
    n = LeDisponivel(sizeof s.recepcao, t.silencio);
    if (n == 0) return true;
  }
}

// When nothing is buffered and nothing comes within limite, the line is left as it is; only an
// answer that did come is drained.
void AguardaRespostaAtrasada(std::chrono::milliseconds limite) {
  EstadoSerial& s = Serial();
  if (!s.porta.IsOpen()) return;
  if (s.posicao >= s.contagem && LeDisponivel(sizeof s.recepcao, limite) <= 0) return;
  EsvaziaLinha(true);
}

}  // namespace kestro

using namespace kestro;

int Kestro_Comunic_AbrirSerial(int port) {
  // A digit character stands for its number; ports above 9 travel as numbers.
  int numero = (port >= '1' && port <= '9') ? port - '0' : port;
  const std::string baud = platform::Registry::Read("ECF", "BaudRate").value_or("");
  LogTexto("Entrada da Funcao Kestro_Comunic_AbrirSerial");
  LogFormato("Abrindo porta COM%d", numero);
  if (numero < 1 || numero > kPortaMaxima) {
    LogTexto("Porta inválida");
    LogTexto("Saida da Funcao Kestro_Comunic_AbrirSerial");
    return -2;
  }
  // Any port already open is closed first, so opening again switches ports.
  Kestro_Comunic_FecharSerial();
  EstadoSerial& s = Serial();
  bool ok = s.porta.Open(numero);
  if (ok) {
    uint32_t velocidade = 0;
    const auto [end, ec] = std::from_chars(baud.data(), baud.data() + baud.size(), velocidade);
    platform::LineSettings line;
    line.baud = velocidade;
    line.dataBits = 8;
    line.parity = 'N';
    line.stopBits = 1;
    line.rtsOn = true;
    line.dtrOn = true;
    // The BaudRate text must be entirely decimal and above zero: "9600x" fails on end and an empty
    // text fails on ec, either leading to -5.
    ok = s.porta.SetBufferSizes(16384, 16384) && ec == std::errc() &&
         end == baud.data() + baud.size() && velocidade > 0 && s.porta.Configure(line);
    // Reads return at once with what has arrived; the callers do the waiting.
    s.porta.SetTimeouts(platform::SerialTimeouts{std::chrono::milliseconds{0},
                                                 std::chrono::milliseconds{0}});
  }
  if (!ok) {
    // A port left open at a speed it was not given would talk to the printer at another one.
    s.porta.Close();
    LogFormato("Erro ao abrir a porta COM%d", numero);
    LogTexto("Saida da Funcao Kestro_Comunic_AbrirSerial");
    return -5;
  }
  // Bytes left from an earlier port must not be read as this port's answers.
  EsvaziaRecepcao();
  LogFormato("Porta COM%d aberta com sucesso", numero);
  LogTexto("Saida da Funcao Kestro_Comunic_AbrirSerial");
  return 1;
}

void Kestro_Comunic_FecharSerial() {
  LogTexto("Entrada da Funcao Kestro_Comunic_FecharSerial");
  EstadoSerial& s = Serial();
  if (s.porta.IsOpen()) {
    // DTR and RTS are lowered before closing; a closed port is left untouched and no exit line is
    // logged.
    s.porta.SetDtr(false);
    s.porta.SetRts(false);
    s.porta.Close();
    LogTexto("Saida da Funcao Kestro_Comunic_FecharSerial");
  }
}

int Kestro_Comunic_EscreverSerial(const void* bytes, size_t length) {
  EstadoSerial& s = Serial();
  if (!s.porta.IsOpen()) {
    s.resultadoEscrita = -5;
    return 0;
  }
  s.resultadoEscrita = 1;
  // An empty write succeeds without touching the port or the emulator file.
  if (length == 0) return 1;
  if (cfg::Um(cfg::Emulador())) {
    // The file stands in for the port: bytes it did not take were not sent.
    return EscreveEmulador(bytes, length) ? 1 : 0;
  }
  // 10 ms per byte, at least 10 ms: 120 bytes may take up to 1200 ms. A partial write fails like
  // no write.
  const auto limite = Temporizacao().escritaPorByte * static_cast<long>(length);
  const long n = s.porta.Write(bytes, length, std::max(limite, std::chrono::milliseconds{10}));
  if (n != static_cast<long>(length)) {
    s.ultimoErro = s.porta.lastError();
    return 0;
  }
  return 1;
}

bool Kestro_Comunic_LerSerial() {
  EsvaziaRecepcao();
  // True also when nothing arrived; false only when the port is closed or the read failed.
  return LeDisponivel(256, std::chrono::milliseconds{0}) >= 0;
}

void Kestro_Comunic_LerSerialResposta() { Kestro_Comunic_LerSerial(); }

bool Kestro_Comunic_LerByteSerial() {
  EsvaziaRecepcao();
  return LeDisponivel(1, std::chrono::milliseconds{0}) >= 0;
}

void Kestro_Comunic_LimpaSerial() {
  if (Serial().porta.IsOpen()) Serial().porta.Purge(true, false);
  EsvaziaRecepcao();
}

// out is zeroed first; each poll waits up to Temporizacao().poll, so 5 polls bound the wait to
// about 500 ms.
int Kestro_Comunic_LerByte(uint8_t* out, size_t size, int polls) {
  EsvaziaRecepcao();
  if (out != nullptr && size > 0) std::memset(out, 0, size);
  for (int i = 0; i < polls; ++i) {
    EsvaziaRecepcao();
    const long n = LeDisponivel(1, Temporizacao().poll);
    if (n < 0) return -2;
    uint8_t byte = 0;
    if (n > 0 && TiraByteRecepcao(byte)) {
      if (out != nullptr && size > 0) out[0] = byte;
      return 0;
    }
  }
  return -1;
}

bool Kestro_Util_Espera(uint32_t milliseconds, int wait) {
  EstadoSerial& s = Serial();
  const uint32_t agora = platform::TickCount();
  // The signed difference keeps the test right across a tick wrap: prazo 5 against agora
  // 0xFFFFFFF0 gives 21, still ahead.
  if (wait == 0) return static_cast<int32_t>(s.prazo - agora) > 0;
  s.prazo = agora + milliseconds;
  // When agora + milliseconds overflows, the call returns true without sleeping, keeping the
  // wrapped prazo.
  if (s.prazo < agora) return true;  // the tick count would wrap: no wait
  std::this_thread::sleep_for(std::chrono::milliseconds{milliseconds});
  return true;
}
