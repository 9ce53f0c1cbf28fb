// The capture thread: frame check, slots and status lines.
#include "scanner/captura.h"

#include <algorithm>
#include <cstring>

namespace brevix {

// Zeroes every used flag, every frame and the count, so a new capture starts with no slot used.
void CodigosRZ::LimpaCodigos() {
  std::fill(slots_.begin(), slots_.end(), 0);
  contagem_ = 0;
}

bool CodigosRZ::Grava(int n, const uint8_t* quadro) {
  if (n < 1 || n > kSlots) return false;
  // Slot n starts at (n - 1) * 901, one flag byte then the 900-byte frame: slot 2 starts at byte
  // 901.
  uint8_t* slot = slots_.data() + static_cast<size_t>(n - 1) * (kTamanhoQuadro + 1);
  slot[0] = 1;
  std::memcpy(slot + 1, quadro, kTamanhoQuadro);
  contagem_ = n;
  return true;
}

bool CodigosRZ::Usado(int n) const {
  return n >= 1 && n <= kSlots && slots_[static_cast<size_t>(n - 1) * (kTamanhoQuadro + 1)] != 0;
}

std::vector<uint8_t> CodigosRZ::MontaCodigos() const {
  std::vector<uint8_t> codigos(static_cast<size_t>(kSlots) * kTamanhoQuadro);
  // Only slots 1 to the count are copied, each without its flag byte; the rest of the 270000 bytes
  // stays zero.
  for (int n = 1; n <= contagem_; ++n)
    std::memcpy(codigos.data() + static_cast<size_t>(n - 1) * kTamanhoQuadro,
                slots_.data() + static_cast<size_t>(n - 1) * (kTamanhoQuadro + 1) + 1, kTamanhoQuadro);
  return codigos;
}

std::optional<std::vector<uint8_t>> ConferenciaQuadro::Desescapa(const uint8_t* rajada, size_t tamanho) {
  std::vector<uint8_t> quadro;
  quadro.reserve(kMaxDesescapados);
  // A 902-byte burst leaves 900 bytes to unescape; a 903-byte burst with one doubled backslash
  // also ends as 900.
  const size_t fim = tamanho > 2 ? tamanho - 2 : 0;  // the two closing bytes are no frame
  for (size_t i = 0; i < fim; ++i) {
    const uint8_t c = rajada[i];
    if (c == '\\') {
      // The flag is kept across bursts, so a pair split over two bursts still counts as one
      // backslash.
      escape_ = !escape_;
      if (!escape_) continue;  // the second of a doubled backslash
    }
    // The bound is checked before each push: a 1026-byte burst keeps 1024 bytes and passes, while
    // 1027 would need a 1025th byte and fails.
    if (quadro.size() == kMaxDesescapados) return std::nullopt;
    quadro.push_back(c);
  }
  return quadro;
}

bool ConferenciaQuadro::Confere(const uint8_t* rajada, size_t tamanho, CodigosRZ& codigos) {
  const auto quadro = Desescapa(rajada, tamanho);
  // Byte 0 counts from 0, so frame 1 starts with 0; since it is one byte, no frame matches once
  // esperado_ passes 256.
  if (!quadro || quadro->size() != kTamanhoQuadro || (*quadro)[0] + 1 != esperado_) return false;
  if (!codigos.Grava(esperado_, quadro->data())) return false;
  ++esperado_;
  return true;
}

std::string LinhaCodigoOk(int proximo) { return "OK\r\nLeia o código " + std::to_string(proximo) + "... "; }
std::string LinhaCodigoErro(int esperado) { return "ERRO\r\nLeia o código " + std::to_string(esperado) + "... "; }
std::string LinhaPortaFechada(int esperado) {
  return "ERRO\r\nPorta do scanner fechada!\r\nConfigure o scanner e leia o código " + std::to_string(esperado) + "... ";
}

CaptureFileThread::CaptureFileThread(CodigosRZ& codigos, PortaScanner& porta, Posta posta)
    : codigos_(codigos), porta_(porta), posta_(std::move(posta)) {
  // The mailbox is attached before the thread starts, so bursts queue for it from here on; a burst
  // read before this point does not reach this capture.
  porta_.Liga(&caixa_);
  thread_ = std::thread([this] { Execute(); });
}

void CaptureFileThread::Termina() {
  // A second call, or the destructor after an explicit call, finds the thread already joined and
  // does nothing.
  if (!thread_.joinable()) return;
  caixa_.PostaQuit();
  thread_.join();
}

void CaptureFileThread::Execute() {
  for (;;) {
    const auto m = caixa_.Get(Millis{1000});
    if (!m) continue;  // only the quit message ends the capture
    if (m->id == platform::kQuitMessage) break;
    if (m->id == kMensagemPortaFechada) {
      posta_(LinhaPortaFechada(conferencia_.esperado()));
      continue;
    }
    if (m->id != kMensagemRajada) continue;
    // wparam carries the burst's byte count.
    const bool bom = conferencia_.Confere(m->bytes.data(), m->wparam, codigos_);
    // Cleared before the operator is asked for the next code, so a quick reply is not lost.
    porta_.LimpaPorta();
    if (bom) MostraCodigoOk();
    else MostraCodigoErro();
  }
  // Detaches the mailbox, so the port no longer queues bursts for a thread that has ended.
  porta_.Liga(nullptr);
  rodando_ = false;
}

void CaptureFileThread::MostraCodigoOk() { posta_(LinhaCodigoOk(conferencia_.esperado())); }
void CaptureFileThread::MostraCodigoErro() { posta_(LinhaCodigoErro(conferencia_.esperado())); }

}  // namespace brevix
