// The Z reduction command of the QM190, QM270 family and QM4400: the registers saved before
// it, the command with the printer's own date and time, the answer recorded in RETORNO.TXT
// until "FINAL", its body cut into the work folder's ArquivoLimpo.bin and decompressed into
// the two FluxoMFD streams. Runs on the caller's thread on the driver's own port.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include "link/serial_link.h"
#include "platform/export.h"

namespace kestro::mfd {

// Bounds of the answer's reception, counted in poll units of the serial link: the printer
// prints the reduction before it answers. Each is replaced by its value of the store's
// key Timings when one is set there (ZFirstByteSeconds, ZSilenceSeconds, ZTotalSeconds,
// ZMaxMegabytes).
struct TemporizacaoZ {
  std::chrono::milliseconds primeiroByte{60 * 1000};
  std::chrono::milliseconds silencio{kSilencioRespostaLonga};  // longest silence inside the answer
  std::chrono::milliseconds limiteTotal{30 * 60 * 1000};  // from the command to "FINAL"
  size_t limiteTamanho = size_t{64} << 20;  // bytes of the answer before "FINAL"
};
TemporizacaoZ& TemporizacaoReducaoZ();

// The status-checked send of the command, then the reception: its result; the transport's
// result when the command was refused or not sent.
int Kestro_MFD_EnviarCmdPDF(const uint8_t* comando, size_t tamanho);
// The reception: 1 done; 0 with the extended error "999" when the answer does not come,
// stops, passes its size or time bound before "FINAL", is shorter than its framing or
// its body is not whole (frames cut, lost or repeated, a block cut or damaged, no data),
// the earlier stream files then kept; 0 on a file error; -8 RETORNO.TXT cannot be created.
int Kestro_MFD_EscrevePDFArquivo();

}  // namespace kestro::mfd

// cData and cHora are only logged and handed to the terminal-server hook: the command
// carries the printer's date and time. 1 done; 0 no port, refused, or the reception failed;
// -1 port error; -8 RETORNO.TXT cannot be created; -11 a model without a Z command.
KESTRO_EXPORT int Kestro_FI_ReducaoZ(const char* cData, const char* cHora);
