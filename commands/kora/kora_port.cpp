// The KORA port layer: opening by name, sends in the three write modes, the status byte
// and the waits. No lock: the caller makes one KORA call at a time.
#include "commands/kora/kora_port.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "commands/kora/kora.h"
#include "link/char_maps.h"
#include "link/config.h"
#include "link/registry_exports.h"
#include "link/serial_link.h"
#include "link/transport_log.h"
#include "platform/parallel.h"
#include "platform/serial.h"

namespace kestro::kora {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kNomeMaximo = 5;

struct PortaKora {
  platform::LinePrinter impressora;                  // write mode 0
  std::unique_ptr<platform::ParallelPort> registros;  // write mode 1
  platform::SerialPort serial;                       // write mode 2
  Modo modo = Modo::Dispositivo;
  bool aberta = false;
  bool autenticacaoPendente = false;
  Clock::time_point prazo{};
};

PortaKora& Porta() {
  static PortaKora porta;
  return porta;
}

AberturaParalela& Abertura() {
  static AberturaParalela abertura;
  return abertura;
}

bool FechaHandle() {
  PortaKora& p = Porta();
  const bool havia = p.impressora.IsOpen() || p.registros != nullptr || p.serial.IsOpen();
  p.impressora.Close();
  p.registros.reset();
  if (p.serial.IsOpen()) {
    p.serial.SetDtr(false);
    p.serial.SetRts(false);
    p.serial.Close();
  }
  p.aberta = false;
  return havia;
}

// Polls the status register until one of the bits of `mascara` is set, within the bound.
bool EsperaBit(platform::ParallelPort& porta, uint8_t mascara) {
  const auto limite = Clock::now() + Temporizacao().limiteParalela;
  for (int volta = 0;; ++volta) {
    uint8_t status = 0;
    if (!porta.ReadStatus(status)) return false;
    if ((status & mascara) != 0) return true;
    if (Clock::now() >= limite) return false;
    // A printer takes a byte in microseconds: ask at once for a while, then rest between asks.
    if (volta < 100) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::milliseconds{1});
  }
}

int AbreParalela(const std::string& nome, int modoEscrita) {
  PortaKora& p = Porta();
  const int numero = platform::LptNumber(nome);
  if (numero == 0) return 0;
  if (modoEscrita == 0) {
    if (!p.impressora.Open(platform::LinePrinterPath(numero))) return 0;
    p.modo = Modo::Dispositivo;
  } else {
    // Every mode but 0 reaches the registers; ppdev does the port I/O for us.
    p.registros = Abertura() ? Abertura()(numero)
                             : platform::OpenParallelPort(platform::ParallelPortPath(numero));
    if (p.registros == nullptr) return 0;
    p.modo = Modo::Registros;
  }
  p.aberta = true;
  return 1;
}

int AbreSerial(const std::string& nome) {
  const char digito = nome[3];
  LogTexto("Entrada da Funcao Kestro_Comunic_AbrirSerial");
  LogFormato("Abrindo porta COM%c", digito);
  // One digit only: "COM10" would otherwise open COM1.
  if (nome.size() != 4 || digito < '1' || digito > '9') {
    LogTexto("Porta inválida");
    LogTexto("Saida da Funcao Kestro_Comunic_AbrirSerial");
    return -2;
  }
  Kestro_Comunic_FecharSerial();  // the link's port and ours do not share the line
  PortaKora& p = Porta();
  platform::LineSettings linha;  // 9600 8N1, DTR and RTS on, no flow control
  linha.baud = 9600;
  const bool ok = p.serial.Open(digito - '0') && p.serial.SetBufferSizes(3000, 3000) &&
                  p.serial.Configure(linha) && p.serial.Purge(true, false);
  if (!ok) {
    p.serial.Close();
    LogFormato("Erro ao abrir a porta COM%c", digito);
    LogTexto("Saida da Funcao Kestro_Comunic_AbrirSerial");
    return -5;
  }
  Kestro_Comunic_LimpaSerial();
  LogFormato("Porta COM%c aberta com sucesso", digito);
  LogTexto("Saida da Funcao Kestro_Comunic_AbrirSerial");
  p.modo = Modo::Serial;
  p.aberta = true;
  return 1;
}

bool CtsLigado() { return Porta().serial.GetModemLines().cts; }

// Writes, then waits for CTS until the deadline (the authentication's while one is pending).
bool EscreveSerial(std::string_view bytes) {
  PortaKora& p = Porta();
  if (!p.serial.IsOpen()) return false;
  const auto limite = Temporizacao().escritaPorByte * static_cast<long>(bytes.size() + 1);
  if (!bytes.empty() &&
      p.serial.Write(bytes.data(), bytes.size(), limite) != static_cast<long>(bytes.size()))
    return false;
  if (!p.autenticacaoPendente) DefinePrazo(Temporizacao().prazoCts);
  while (!CtsLigado()) {
    if (PrazoPassou()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds{5});
  }
  return true;
}

bool EscreveRegistros(std::string_view bytes) {
  if (Porta().registros == nullptr) return false;
  platform::ParallelPort& porta = *Porta().registros;
  for (const char c : bytes) {
    uint8_t controle = 0;
    // The strobe pulse: the control register less one, then as it was.
    if (!porta.WriteData(static_cast<uint8_t>(c)) || !porta.ReadControl(controle) ||
        !porta.WriteControl(static_cast<uint8_t>(controle - 1)) || !porta.WriteControl(controle) ||
        !EsperaBit(porta, 0x80))
      return false;
  }
  return true;
}

// Fifty status requests in a row; the answer to the last one tells the state.
std::optional<uint8_t> StatusSerial() {
  PortaKora& p = Porta();
  uint8_t ultimo = 0;
  for (int i = 0; i < 50; ++i) {
    static constexpr char kPedido[] = {0x1D, 0x05};
    if (p.serial.Write(kPedido, 2, Temporizacao().escritaPorByte * 3) != 2) return std::nullopt;
    uint8_t byte = 0;
    const long n = p.serial.ReadFor(&byte, 1, Temporizacao().leituraByte);
    if (n < 0) return std::nullopt;
    ultimo = n == 1 ? byte : 0;  // silence counts as the byte 0
  }
  switch (ultimo) {
    case 0x00: return 0x78;
    case 0x14: return 0x20;
    case 0x3C: return 0xC8;
    default: return 0xD8;
  }
}

std::optional<uint8_t> StatusParalela() {
  if (Porta().registros == nullptr) return std::nullopt;
  platform::ParallelPort& porta = *Porta().registros;
  uint8_t status = 0;
  if (!EsperaBit(porta, 0x40) || !porta.ReadStatus(status)) return std::nullopt;
  return status;
}

}  // namespace

TemporizacaoKora& Temporizacao() {
  static TemporizacaoKora t;
  return t;
}

void DefineAberturaParalela(AberturaParalela abertura) { Abertura() = std::move(abertura); }

Modo ModoAtual() { return Porta().modo; }

bool GaranteAberta() {
  if (Porta().aberta) return true;
  char vazio[1] = "";
  return Kestro_KORA_AbrirPorta(vazio) == 1;
}

bool Envia(std::string_view bytes, bool converte) {
  if (!GaranteAberta()) return false;
  std::string convertido;
  if (converte) {
    convertido.assign(bytes);
    ConverteDesdeTerceiro(convertido);
    bytes = convertido;
  }
  PortaKora& p = Porta();
  switch (p.modo) {
    case Modo::Serial: return EscreveSerial(bytes);
    case Modo::Dispositivo:
      return p.impressora.Write(bytes.data(), bytes.size(), Temporizacao().limiteImpressora);
    case Modo::Registros: return EscreveRegistros(bytes);
  }
  return false;
}

std::optional<uint8_t> LeStatus() {
  switch (Porta().modo) {
    case Modo::Serial: return StatusSerial();
    case Modo::Registros: return StatusParalela();
    case Modo::Dispositivo: break;
  }
  return std::nullopt;
}

int MapeiaStatus(uint8_t status) {
  // First rule that holds: the bits under the mask equal the value.
  static constexpr struct {
    uint8_t mascara, valor;
    int codigo;
  } kRegras[] = {{0xFF, 0x40, -52}, {0xF8, 0x78, 0}, {0xF8, 0xD8, 1},
                 {0xF8, 0xC8, -50}, {0x20, 0x20, -51}};
  for (const auto& r : kRegras)
    if ((status & r.mascara) == r.valor) return r.codigo;
  return -27;
}

void FechaAposImpressao() {
  if (Porta().modo == Modo::Dispositivo) FechaHandle();
}

bool& AutenticacaoPendente() { return Porta().autenticacaoPendente; }

void DefinePrazo(std::chrono::milliseconds daqui) { Porta().prazo = Clock::now() + daqui; }
bool PrazoPassou() { return Clock::now() >= Porta().prazo; }

void ConverteDesdeTerceiro(std::string& bytes) {
  if (bytes.size() > 2) Kestro_Util_ConverteTextoEnvio(bytes.data() + 2);
}

}  // namespace kestro::kora

using namespace kestro;
using namespace kestro::kora;

KESTRO_EXPORT int Kestro_KORA_AbrirPorta(char* port) {
  const int modoEscrita = std::atoi(ConfigKora().ModoEscrita);
  const std::size_t tamanho = port != nullptr ? std::strlen(port) : 0;
  if (tamanho > kNomeMaximo) return -27;  // no port has such a name; the buffer stays as it is
  if (tamanho == 4) {
    const std::string maiusculo = MaiusculasCp1252(port);
    std::memcpy(port, maiusculo.data(), 4);
  }
  const std::string nome = tamanho <= 3 ? std::string(ConfigKora().Porta) : std::string(port);
  const bool paralela = nome.starts_with("LPT");
  if (!paralela && !nome.starts_with("COM")) return -27;
  // The name is stored before the opening, whatever its outcome; one that names no port
  // (LPT0, COM10) is not, so the stored port stays the last one that could be opened.
  if (Kestro_Registry_KORA_Porta(nome.c_str()) != -2)
    CopiaCampo(ConfigKora().Porta, kNomeMaximo, nome);
  FechaHandle();
  return paralela ? AbreParalela(nome, modoEscrita) : AbreSerial(nome);
}

KESTRO_EXPORT int Kestro_KORA_FechaPorta() {
  AutenticacaoPendente() = false;
  return FechaHandle() ? 1 : 0;
}
