// Read-outs of the printer's memories through the image link objects: the fiscal memory
// into ".\Arquivos de Trabalho\MF.bin" (the used part found by bisection, the rest left
// 0xFF) and the three software images, on the caller's thread or on the library's worker
// thread; both report their progress through one shared value.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/export.h"

namespace kestro {

class Ecf;

// Percent of the running read-out: 0 at its start, 99 at the end of a whole fiscal-memory
// read-out, 100 after a software image, -1 after a failed or stopped one. One writer at a
// time.
std::atomic<int32_t>& ProgressoLeituraMF();

// A read-out about to start on the worker: its progress starts at 0 now, so that a host
// polling at once does not see the last read-out's end. Nothing changes (false) while
// another read-out runs.
bool ProgressoNovaLeitura();

// The stop request of the read-out running on the worker thread (the worker's finalise
// sets it; the starters clear it): the read-out ends at once, as a failed one.
std::atomic<bool>& PedidoParadaLeitura();

struct TemporizacaoLeituraMF {
  std::chrono::milliseconds pausaReabertura{300};  // after the worker reopens the driver's port
};
TemporizacaoLeituraMF& TemporizacaoLeitura();

// The class of the fiscal-memory read-out for a Produto: QM190, QM4400, the QM270 family
// (names starting "QM2"), QM830, else the newer protocol.
std::unique_ptr<Ecf> CriaEcfDoProduto(std::string_view produto);

// The read-out's link as one unit: the object with the configured port and speed, its model
// selected, setting 141 set to '0' on the newer protocol and restored at the end, then the
// port closed.
class SessaoLeitura {
 public:
  explicit SessaoLeitura(Ecf& ecf);
  ~SessaoLeitura();
  SessaoLeitura(const SessaoLeitura&) = delete;
  SessaoLeitura& operator=(const SessaoLeitura&) = delete;
  bool Pronta() const { return pronta_; }  // the model was found in TabelaModelosECF

 private:
  Ecf& ecf_;
  bool pronta_ = false;
  int modo_ = 0;
  int configuracao_ = '0';
};

// One read-out at a time per process, fiscal memory or software image: both use the
// printer's port alone and write ProgressoLeituraMF. A refused reservation (false) has
// changed nothing.
class ReservaLeitura {
 public:
  ReservaLeitura();
  ~ReservaLeitura();
  ReservaLeitura(const ReservaLeitura&) = delete;
  ReservaLeitura& operator=(const ReservaLeitura&) = delete;
  explicit operator bool() const { return obtida_; }

 private:
  bool obtida_;
};

// True when all n bytes equal `valor` (also for n = 0).
bool Kestro_MFD_BytesIguais(const uint8_t* bytes, uint8_t valor, size_t n);
// The fiscal-memory read-out: true when every block it reads was read; MF.bin is replaced
// only then. False at once, without a command or a file, when the port does not open, and
// at the first block that cannot be read.
bool Kestro_MFD_LeMemoriaFiscal();
// A software image ("SB", "MFD", "CONTROLADOR") into its file of the work folder, which is
// replaced only when every block was read.
bool Kestro_MFD_LeImagemSoftware(const char* tipo);

// A read-out on the caller's thread (its argument receives whether a block failed for a
// reason of the line): the extended error of the driver's transport is "999" after such a
// failure, empty otherwise. Not on the worker, whose read-out runs beside the caller's
// commands.
bool ComErroDaLinha(const std::function<bool(bool*)>& leitura);

// Bodies of the worker thread: the driver's own port is closed for the read-out (it opens
// the port itself) and opened again afterwards when it was open; nothing is done while
// another read-out runs. Both end at PedidoParadaLeitura.
int Kestro_MFD_ThreadLeituraMF();
int Kestro_MFD_ThreadSoftware(const char* tipo);

}  // namespace kestro

// 1 when the read-out read every block it needed; 0 otherwise (MF.bin is left as it was).
KESTRO_EXPORT int Kestro_MFD_LeituraMF();
KESTRO_EXPORT int32_t Kestro_MFD_LeituraMFStatus();
// Closes the driver's own port and reads the software image of the kind; 1 or 0 (while
// another read-out runs: 0, nothing touched). The second argument is not used.
KESTRO_EXPORT int Kestro_MFD_DownloadSoftware(const char* tipo, const char* naoUsado);
