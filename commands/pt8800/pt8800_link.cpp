// The PT8800 link: port, handshake, frames and messages. Every use of the port object is
// under one mutex, so the cancel's END never cuts into a frame the transfer thread writes.
#include "commands/pt8800/pt8800_link.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "commands/pt8800/pt8800_trace.h"
#include "link/transport_log.h"
#include "platform/serial.h"
#include "platform/sync.h"

namespace kestro::pt8800 {
namespace {

using Clock = std::chrono::steady_clock;

// Both the acknowledged sends and the short-write retries in Transmite give up after this many
// tries.
constexpr int kTentativas = 3;
// Besides bounding how long the port mutex is held, this slice sets how often Recebe rechecks
// Executando while it reads.
constexpr Millis kFatiaLeitura{20};

// Tipo indexes this table by the Mensagem value, so its order must follow that enum. Each entry
// has the kind byte, the payload length and the whole frame length, which is six header bytes more
// (HEADER: 22 + 6 = 28). BEGIN's -1 means no kind byte is checked. For DATA, 5 is only the fixed
// part: kind, segment and data length.
constexpr TipoMensagem kTipos[] = {
    {"BEGIN", -1, 9, 15},   {"CONNECTION", 0x02, 15, 21}, {"HEADER", 0x03, 22, 28},
    {"ASKDATA", 0x04, 3, 9}, {"DATA", 0x05, 5, 11},        {"END", 0xFD, 1, 7},
};

struct Porta {
  std::mutex mutex;
  platform::SerialPort serial;
};

// A function-local static, so the port and its mutex are built on first use and shared by every
// thread.
Porta& P() {
  static Porta porta;
  return porta;
}

// InterrompeExecucao clears this flag, and the wait and read loops poll it to stop early.
std::atomic<bool> g_executando{false};

// This one token cancels both Pausa's waits and the port reads in Recebe. IniciaExecucao resets it
// for the next run.
platform::CancelToken& Token() {
  static platform::CancelToken token;
  return token;
}

std::tm RelogioSistema() {
  const std::time_t agora = std::time(nullptr);
  std::tm tm{};
  localtime_r(&agora, &tm);
  return tm;
}

// Holds a plain function pointer so DefineRelogio can swap the clock while EnviaConnection loads
// it from another thread.
std::atomic<Relogio> g_relogio{RelogioSistema};

// The modem lines as the log shows them: CTS as 0x10, DSR as 0x20.
struct Linhas {
  int cts, dsr;
  bool ctsLigado() const { return cts != 0; }
};

// The 0x10 and 0x20 values only feed the log lines; callers test CTS through ctsLigado.
Linhas LeLinhas() {
  std::lock_guard<std::mutex> lock(P().mutex);
  const platform::ModemLines l = P().serial.GetModemLines();
  return {l.cts ? 0x10 : 0, l.dsr ? 0x20 : 0};
}

void DefineRts(bool ligado) {
  std::lock_guard<std::mutex> lock(P().mutex);
  P().serial.SetRts(ligado);
}

// " %x " per byte, the seventh (the kind byte) as " [%x] ".
std::string Hexa(const char* prefixo, std::string_view bytes) {
  // %x prints without leading zeros, so the END frame reads " 2  1  0  1  0  ff  [fd] ".
  std::string linha = prefixo;
  char item[16];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(item, sizeof item, i == 6 ? " [%x] " : " %x ",
                  static_cast<unsigned>(static_cast<uint8_t>(bytes[i])));
    linha += item;
  }
  return linha;
}

// Reads little-endian: the bytes 0x34 0x12 give 0x1234. Bytes i and i+1 must exist.
void Le16(std::string_view s, std::size_t i, uint16_t& valor) {
  valor = static_cast<uint16_t>(static_cast<uint8_t>(s[i]) | (static_cast<uint8_t>(s[i + 1]) << 8));
}

// Writes the low byte first, so 300 becomes 0x2C 0x01, the order Le16 reads back.
void Poe16(std::string& s, uint16_t valor) {
  s += static_cast<char>(valor & 0xFF);
  s += static_cast<char>(valor >> 8);
}

// Waits for CTS until the deadline: 1 on, -28 not in time, 0 cancelled.
int EsperaCts(Clock::time_point limite) {
  // CTS is tested before the run flag, so a CTS already on wins over a cancel. Otherwise it polls
  // every millisecond.
  for (;;) {
    if (LeLinhas().ctsLigado()) return 1;
    if (!Executando()) return 0;
    if (Clock::now() >= limite) return -28;
    if (!Pausa(Millis{1})) return 0;
  }
}

// Sends a frame until the terminal acknowledges it (three tries).
int EnviaComAck(std::string_view quadro, int falhaRecepcao) {
  // A failed transmit or a cancelled receive ends at once with the caller's code. A wrong byte or
  // a timeout (-28) spends one try. Three tries with no ACK give 0.
  for (int tentativa = 0; tentativa < kTentativas; ++tentativa) {
    if (Transmite(quadro) != 1) return falhaRecepcao;
    std::string resposta;
    const int r = Recebe(1, Temporizacao().ctsAck, resposta);
    if (r == 0) return falhaRecepcao;
    if (r == 1 && static_cast<uint8_t>(resposta[0]) == kAck) return 1;
    // Another byte, or none in time: the terminal did not take the frame.
  }
  return 0;
}

std::string Payload(Mensagem m) {
  return std::string(1, static_cast<char>(Tipo(m).byte));
}

}  // namespace

// A single shared set of waits. The test fixture shortens it in SetUp and resets it to its
// defaults with {} in TearDown.
TemporizacaoPT8800& Temporizacao() {
  static TemporizacaoPT8800 t;
  return t;
}

void DefineRelogio(Relogio relogio) { g_relogio = relogio != nullptr ? relogio : RelogioSistema; }

// The token is reset before the flag is raised, so no stale cancel ends the first Pausa of the new
// run.
void IniciaExecucao() {
  Token().Reset();
  g_executando = true;
}

// The flag drops before the cancel, so a waiter woken by the cancel already sees the run stopped.
void InterrompeExecucao() {
  g_executando = false;
  Token().Cancel();
}

bool Executando() { return g_executando.load(); }

// Returns false when the wait was cancelled or the run has stopped, and callers treat that as a
// stop.
bool Pausa(Millis tempo) {
  static platform::Event nunca(true);
  return nunca.Wait(tempo, &Token()) != platform::WaitResult::Cancelled && Executando();
}

// ---- frames --------------------------------------------------------------------------

const TipoMensagem& Tipo(Mensagem mensagem) { return kTipos[static_cast<int>(mensagem)]; }

// Layout: 02 01 00, payload length low byte first, XOR of those five bytes and the payload, then
// the payload. END with payload FD gives 02 01 00 01 00 FF FD.
std::string MontaQuadro(std::string_view payload) {
  std::string quadro = {0x02, 0x01, 0x00};
  Poe16(quadro, static_cast<uint16_t>(payload.size()));
  uint8_t check = 0;
  for (char c : quadro) check ^= static_cast<uint8_t>(c);
  for (char c : payload) check ^= static_cast<uint8_t>(c);
  quadro += static_cast<char>(check);
  quadro.append(payload);
  return quadro;
}

// Returns the payload only when the frame's prefix, length, checksum and kind byte all match the
// expected message.
std::optional<std::string> LeQuadro(std::string_view quadro, Mensagem mensagem) {
  const TipoMensagem& tipo = Tipo(mensagem);
  if (quadro.size() < 7 || quadro[0] != 0x02 || quadro[1] != 0x01 || quadro[2] != 0x00)
    return std::nullopt;
  uint16_t n = 0;
  Le16(quadro, 3, n);
  // A frame is exactly its header and payload; DATA says how much of it is data.
  if (n + 6u != quadro.size()) return std::nullopt;
  if (mensagem != Mensagem::Data && n != tipo.payload) return std::nullopt;
  // This is the XOR MontaQuadro builds, taken over every byte except the checksum at offset 5.
  uint8_t check = 0;
  for (std::size_t i = 0; i < quadro.size(); ++i)
    if (i != 5) check ^= static_cast<uint8_t>(quadro[i]);
  if (check != static_cast<uint8_t>(quadro[5])) return std::nullopt;
  std::string payload(quadro.substr(6));
  if (tipo.byte >= 0 && static_cast<uint8_t>(payload[0]) != tipo.byte) return std::nullopt;
  if (mensagem == Mensagem::Data) {
    // DATA's inner length, in payload bytes 3 and 4, may not pass the bytes after its five fixed
    // ones. With n = 105, at most 100.
    if (n < tipo.payload) return std::nullopt;
    uint16_t l = 0;
    Le16(payload, 3, l);
    if (l > n - tipo.payload) return std::nullopt;
  }
  return payload;
}

// ---- port ----------------------------------------------------------------------------

int AbrirSerial(char porta) {
  // OR-ing 0x30 turns both the number 3 and the character '3' into '3'. The number 10 becomes ':'
  // and is refused below.
  const char digito = static_cast<char>(porta | 0x30);
  LogTexto("Entrada da Funcao Kestro_PT8800_AbrirSerial");
  LogFormato("Abrindo porta COM%c", digito);
  if (digito < '1' || digito > '9') {
    LogTexto("Porta inválida");
    LogTexto("Saida da Funcao Kestro_PT8800_AbrirSerial");
    return -2;
  }
  bool ok;
  {
    std::lock_guard<std::mutex> lock(P().mutex);
    platform::SerialPort& s = P().serial;
    platform::LineSettings linha;  // 8N1, DTR and RTS on, no flow control
    linha.baud = 19200;
    // On any failed step the port is closed, so no half-configured port stays open under the
    // mutex.
    ok = s.Open(digito - '0') && s.SetBufferSizes(3000, 3000) && s.Configure(linha);
    if (ok) s.SetTimeouts({Millis{0}, Millis{1}, false});
    else s.Close();
  }
  if (!ok) {
    LogFormato("Erro ao abrir a porta COM%c", digito);
    LogTexto("Saida da Funcao Kestro_PT8800_AbrirSerial");
    return -5;
  }
  LogFormato("Porta COM%c aberta com sucesso", digito);
  LogTexto("Saida da Funcao Kestro_PT8800_AbrirSerial");
  return 1;
}

// Reports true also when nothing was open. DTR and RTS drop before the close.
bool FecharSerial() {
  std::lock_guard<std::mutex> lock(P().mutex);
  platform::SerialPort& s = P().serial;
  if (!s.IsOpen()) return true;
  LogTexto("Entrada da Funcao Kestro_PT8800_FecharSerial");
  s.SetDtr(false);
  s.SetRts(false);
  s.Close();
  LogTexto("Saida da Funcao Kestro_PT8800_FecharSerial");
  return true;
}

// porta[3] is the digit of a name such as "COM3".
bool ConectaTerminal(const std::string& porta) {
  FecharSerial();
  // One digit only: "COM12" would otherwise open COM1.
  if (porta.size() != 4) return false;
  return AbrirSerial(porta[3]) == 1;
}

bool PortaAberta() {
  std::lock_guard<std::mutex> lock(P().mutex);
  return P().serial.IsOpen();
}

void LimpaPorta() {
  std::lock_guard<std::mutex> lock(P().mutex);
  P().serial.Purge(true, false);
  P().serial.Purge(false, true);
}

// The handshake runs in this order: RTS on, a short pause, then CTS awaited up to ctsEnvio. The
// write happens under the mutex, then RTS drops. Returns 1 when sent, 0 otherwise.
int Transmite(std::string_view bytes) {
  if (!PortaAberta()) {
    Rastreia(kSaida, "ERRO: INVALID HANDLE");
    return 0;
  }
  Linhas l = LeLinhas();
  LogFormato("ANTES DO SLEEP (1) DA FUNCAO TX: CTS = %i|DSR%i", l.cts, l.dsr);
  DefineRts(true);
  Pausa(Temporizacao().pausaLinhas);
  l = LeLinhas();
  LogFormato("TX: CTS = %i|DSR = %i", l.cts, l.dsr);
  // Checked before the flag: the cancel's END goes out when CTS is on at that moment.
  if (EsperaCts(Clock::now() + Temporizacao().ctsEnvio) != 1) return 0;
  l = LeLinhas();
  LogFormato("====SAIDA DA ESPERA TX: === CTS = %i|DSR = %i", l.cts, l.dsr);
  {
    std::lock_guard<std::mutex> lock(P().mutex);
    platform::SerialPort& s = P().serial;
    if (!s.IsOpen()) {
      Rastreia(kSaida, "ERRO: INVALID HANDLE");
      return 0;
    }
    // Write bound as the port's: 1 ms a byte plus 1 ms. A short write sends the frame again.
    const Millis limite{static_cast<long>(bytes.size()) + 1};
    // Each retry writes the whole frame from its first byte.
    for (int tentativa = 0;; ++tentativa) {
      const long n = s.Write(bytes.data(), bytes.size(), limite);
      if (n < 0) return 0;
      if (static_cast<std::size_t>(n) == bytes.size()) break;
      if (tentativa + 1 == kTentativas) return 0;
    }
  }
  Rastreia(kTexto, Hexa("==>Tx: ", bytes));
  DefineRts(false);
  Pausa(Temporizacao().pausaLinhas);
  LeLinhas();
  return 1;
}

// Returns 1 with exactly count bytes. It returns -28 on a timeout, with area cut to the bytes that
// came, and 0 when cancelled, closed or when count passes kAreaRecepcao. Lowering RTS lets the
// terminal send.
int Recebe(std::size_t count, Millis espera, std::string& area) {
  area.clear();
  const auto inicio = Clock::now();
  if (count > kAreaRecepcao || !PortaAberta()) return 0;
  DefineRts(false);
  if (!Pausa(Temporizacao().pausaLinhas)) return 0;
  const int cts = EsperaCts(inicio + espera);
  if (cts != 1) return cts;
  area.assign(count, '\0');
  std::size_t lidos = 0;
  // The first byte must come by the caller's deadline, but no sooner than entreBytes from now.
  // With espera 600 ms, CTS at 550 ms and entreBytes 200 ms, the limit is 750 ms. Each byte that
  // arrives restarts a gap of entreBytes.
  auto limite = std::max(inicio + espera, Clock::now() + Temporizacao().entreBytes);
  while (lidos < count) {
    if (!Executando()) return 0;
    const auto agora = Clock::now();
    if (agora >= limite) {
      area.resize(lidos);
      return -28;
    }
    // Short slices: the port's mutex is never held long (the cancel's END needs it).
    const Millis fatia = std::min(std::chrono::duration_cast<Millis>(limite - agora) + Millis{1},
                                  kFatiaLeitura);
    long n;
    {
      std::lock_guard<std::mutex> lock(P().mutex);
      n = P().serial.ReadFor(area.data() + lidos, count - lidos, fatia, &Token());
    }
    if (n < 0) return 0;
    if (n > 0) {
      lidos += static_cast<std::size_t>(n);
      limite = Clock::now() + Temporizacao().entreBytes;
    }
  }
  Rastreia(kTexto, Hexa("<==Rx: ", area));
  DefineRts(true);
  Pausa(Temporizacao().pausaLinhas);
  LeLinhas();
  return 1;
}

// ---- messages ------------------------------------------------------------------------

int EnviaAck() { return Transmite(std::string(1, static_cast<char>(kAck))); }

// The payload is the kind byte plus 14 digits DDMMYYYYhhmmss, 15 in all as kTipos requires. For
// example, 5 March 2007 at 14:03:09 gives "05032007140309". Each modulo keeps a field in its
// width.
int EnviaConnection() {
  const std::tm t = g_relogio.load()();
  char texto[32];
  std::snprintf(texto, sizeof texto, "%02d%02d%04d%02d%02d%02d", t.tm_mday % 100,
                (t.tm_mon + 1) % 100, (t.tm_year + 1900) % 10000, t.tm_hour % 100,
                t.tm_min % 100, t.tm_sec % 100);
  return EnviaComAck(MontaQuadro(Payload(Mensagem::Connection) + texto), -1);
}

// 1 kind + 4 total (low first) + 2 + 2 + "0001" + "01011998" + NUL = 22 bytes, the HEADER payload
// length.
int EnviaHeader(uint32_t tamanhoTotal, uint16_t tamanhoSegmento, uint16_t segmentos) {
  std::string p = Payload(Mensagem::Header);
  for (int i = 0; i < 4; ++i) p += static_cast<char>((tamanhoTotal >> (8 * i)) & 0xFF);
  Poe16(p, tamanhoSegmento);
  Poe16(p, segmentos);
  p += "0001";
  p += "01011998";
  p += '\0';
  return EnviaComAck(MontaQuadro(p), -1);
}

namespace {
// Payload: the kind byte and the segment, low byte first, which is 3 bytes.
std::string QuadroAskData(uint16_t segmento) {
  std::string p = Payload(Mensagem::AskData);
  Poe16(p, segmento);
  return MontaQuadro(p);
}
}  // namespace

int EnviaAskData(uint16_t segmento) { return EnviaComAck(QuadroAskData(segmento), -1); }

// The last ASKDATA is sent once, with no wait for an ACK.
int EnviaAskDataFinal(uint16_t segmento) { return Transmite(QuadroAskData(segmento)) == 1 ? 1 : 0; }

// Payload: the kind, the segment, the data length, then the data. A reception failure returns 0
// here, not -1.
int EnviaData(std::string_view dados, uint16_t segmento, std::size_t bytesQuadro) {
  std::string p = Payload(Mensagem::Data);
  Poe16(p, segmento);
  Poe16(p, static_cast<uint16_t>(dados.size()));
  p.append(dados);
  std::string quadro = MontaQuadro(p);
  // The frame goes out in the transfer's frame length; past the data it holds zeros.
  quadro.resize(bytesQuadro, '\0');
  return EnviaComAck(quadro, 0);
}

// Answers 1 whatever Transmite returned.
int EnviaEnd() {
  Transmite(MontaQuadro(Payload(Mensagem::End)));
  return 1;
}

// The first payload byte is the direction. The 8 bytes after it are kept only when that byte is
// non-zero.
int RecebeBegin(Millis espera, Begin& begin) {
  std::string area;
  const int r = Recebe(Tipo(Mensagem::Begin).quadro, espera, area);
  if (r != 1) return r;
  const std::optional<std::string> p = LeQuadro(area, Mensagem::Begin);
  if (!p) return 0;
  begin.direcao = static_cast<uint8_t>((*p)[0]);
  begin.resto = begin.direcao != 0 ? p->substr(1, 8) : std::string();
  return 1;
}

// Offsets 5 and 7 skip the kind byte and the four-byte total, matching EnviaHeader's layout.
int RecebeHeader(Header& header) {
  std::string area;
  const int r = Recebe(Tipo(Mensagem::Header).quadro, Temporizacao().ctsQuadro, area);
  if (r != 1) return r;
  const std::optional<std::string> p = LeQuadro(area, Mensagem::Header);
  if (!p) return 0;
  Le16(*p, 5, header.tamanhoSegmento);
  Le16(*p, 7, header.segmentos);
  // A segment's DATA frame must fit the receive area.
  if (header.tamanhoSegmento + Tipo(Mensagem::Data).quadro > kAreaRecepcao) return 0;
  return 1;
}

// Every failure, a timeout included, becomes 0.
int RecebeAskData(uint16_t& segmento) {
  std::string area;
  if (Recebe(Tipo(Mensagem::AskData).quadro, Temporizacao().ctsQuadro, area) != 1) return 0;
  const std::optional<std::string> p = LeQuadro(area, Mensagem::AskData);
  if (!p) return 0;
  Le16(*p, 1, segmento);
  return 1;
}

// Returns the data cut to the length the frame gives.
int RecebeData(std::size_t bytesQuadro, uint16_t segmento, std::string& dados) {
  std::string area;
  const int r = Recebe(bytesQuadro, Temporizacao().ctsQuadro, area);
  if (r != 1) return r;
  const std::optional<std::string> p = LeQuadro(area, Mensagem::Data);
  if (!p) return 0;
  // Another segment (one sent twice) in this one's place would shift the file from here on.
  uint16_t veio = 0, l = 0;
  Le16(*p, 1, veio);
  if (veio != segmento) return 0;
  Le16(*p, 3, l);
  dados = p->substr(Tipo(Mensagem::Data).payload, l);
  return 1;
}

}  // namespace kestro::pt8800
