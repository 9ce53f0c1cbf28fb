// The KORA printer's port layer: one port per process, opened by name ("LPTn" as the
// line-printer device or, in direct mode, the port's registers; "COMn" as a serial line),
// the sends, the status byte and its meaning, and the waits, each bounded by a setting.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class ParallelPort;
}

namespace kestro::kora {

// Timings of the family; tests shorten them.
struct TemporizacaoKora {
  std::chrono::milliseconds prazoCts{5000};          // CTS after a serial write
  std::chrono::milliseconds leituraByte{60};         // a status byte from a serial printer
  std::chrono::milliseconds escritaPorByte{30};      // serial write bound: per byte and once more
  std::chrono::milliseconds segundoDocumento{1000};  // one second of the document wait
  std::chrono::milliseconds limiteParalela{5000};    // acknowledge and not-busy bits
  std::chrono::milliseconds limiteImpressora{10000};  // a line-printer device taking nothing
};
TemporizacaoKora& Temporizacao();

// How direct mode reaches the registers of port n; tests put a fake port here. An empty
// function restores ppdev.
using AberturaParalela = std::function<std::unique_ptr<platform::ParallelPort>(int lpt)>;
void DefineAberturaParalela(AberturaParalela abertura);

// Write modes of the port held: the line-printer device, its registers, a serial line.
enum class Modo { Dispositivo = 0, Registros = 1, Serial = 2 };
Modo ModoAtual();

// Opens with the stored name when no port is open; false when that fails.
bool GaranteAberta();
// Sends the bytes (convert: those from the third on through the printer's character map).
// False when the port cannot be opened or a byte did not go out.
bool Envia(std::string_view bytes, bool converte = false);
// The parallel or serial status byte; nullopt when the printer did not answer.
std::optional<uint8_t> LeStatus();
// Status byte to CodigoRetorno: 1 ready, 0 busy, -50 off line, -51 paper end, -52, -27.
int MapeiaStatus(uint8_t status);
// Closes the handle after a print on the line-printer device, so the job goes out.
void FechaAposImpressao();

// Set by an authentication until the next print ends.
bool& AutenticacaoPendente();
// The one deadline of the serial CTS wait and the document wait.
void DefinePrazo(std::chrono::milliseconds daqui);
bool PrazoPassou();

// The bytes from the third on through the printer's character map (to the first NUL).
void ConverteDesdeTerceiro(std::string& bytes);

}  // namespace kestro::kora
