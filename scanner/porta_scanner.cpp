// The scanner's serial port and reader thread.
#include "scanner/porta_scanner.h"

namespace brevix {

void CaixaRajadas::Posta(Mensagem m) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fila_.push_back(std::move(m));
  }
  cv_.notify_one();
}

void CaixaRajadas::PostaRajada(std::vector<uint8_t> bytes) {
  const uintptr_t tamanho = bytes.size();
  Posta({kMensagemRajada, tamanho, std::move(bytes)});
}

void CaixaRajadas::PostaPortaFechada() { Posta({kMensagemPortaFechada, 0, {}}); }

void CaixaRajadas::PostaQuit() { Posta({platform::kQuitMessage, 0, {}}); }

std::optional<CaixaRajadas::Mensagem> CaixaRajadas::Get(Millis bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!cv_.wait_for(lock, bound, [this] { return !fila_.empty(); })) return std::nullopt;
  Mensagem m = std::move(fila_.front());
  fila_.pop_front();
  return m;
}

platform::LineSettings Linha(const ConfigSerial& config) {
  platform::LineSettings s;
  s.baud = config.velocidade;
  s.dataBits = config.bitsDados;
  s.parity = config.paridade == 2 ? 'E' : config.paridade == 1 ? 'O' : 'N';
  s.stopBits = config.bitsParada == 0 ? 1 : 2;
  s.rtsOn = true;
  s.dtrOn = true;
  return s;
}

bool PortaScanner::AbrePorta(const std::string& nome, const ConfigSerial& config, bool sonda) {
  if (sonda) {
    platform::SerialPort prova;
    return prova.Open(nome);  // closed again when it goes out of scope
  }
  FechaPorta();
  {
    std::lock_guard<std::mutex> lock(portaMutex_);
    if (!porta_.Open(nome)) return false;
    platform::SerialTimeouts tempos;
    tempos.interval = tempos_.silencio;
    porta_.SetTimeouts(tempos);
    if (!porta_.Configure(Linha(config)) || !porta_.SetBufferSizes(2048, 2048)) {
      porta_.Close();
      return false;
    }
  }
  IniciaLeituraSerial();
  return true;
}

void PortaScanner::FechaPorta() {
  TerminaLeituraSerial();
  std::lock_guard<std::mutex> lock(portaMutex_);
  porta_.Close();
}

void PortaScanner::LimpaPorta() {
  std::lock_guard<std::mutex> lock(portaMutex_);
  if (porta_.IsOpen()) porta_.Purge(true, true);
}

bool PortaScanner::Aberta() const {
  std::lock_guard<std::mutex> lock(portaMutex_);
  return porta_.IsOpen();
}

void PortaScanner::Liga(CaixaRajadas* caixa) {
  std::lock_guard<std::mutex> lock(caixaMutex_);
  caixa_ = caixa;
  if (caixa_ != nullptr && leituraFalhou_) caixa_->PostaPortaFechada();
}

void PortaScanner::IniciaLeituraSerial() {
  pare_.Reset();
  {
    std::lock_guard<std::mutex> lock(caixaMutex_);
    leituraFalhou_ = false;
  }
  leitor_ = std::thread([this] { SerialInThread(); });
}

void PortaScanner::TerminaLeituraSerial() {
  if (!leitor_.joinable()) return;
  pare_.Cancel();  // wakes the read at once
  leitor_.join();
}

void PortaScanner::SerialInThread() {
  std::vector<uint8_t> rajada(kTamanhoRajada);
  while (!pare_.Cancelled()) {
    // No time bound: a burst that starts late must not be cut by it. The stop wakes the read.
    const long lidos = porta_.ReadFor(rajada.data(), rajada.size(), platform::kInfinite, &pare_);
    if (lidos < 0) {
      // A failed read ends the reader until the port is opened again; the operator is told.
      if (!pare_.Cancelled()) AvisaFalha();
      return;
    }
    if (pare_.Cancelled()) return;  // a burst cut short by the stop is no burst
    if (lidos > 0) Entrega(rajada.data(), static_cast<size_t>(lidos));
  }
}

void PortaScanner::Entrega(const uint8_t* bytes, size_t tamanho) {
  std::lock_guard<std::mutex> lock(caixaMutex_);
  if (caixa_ != nullptr) caixa_->PostaRajada(std::vector<uint8_t>(bytes, bytes + tamanho));
}

void PortaScanner::AvisaFalha() {
  std::lock_guard<std::mutex> lock(caixaMutex_);
  leituraFalhou_ = true;
  if (caixa_ != nullptr) caixa_->PostaPortaFechada();
}

}  // namespace brevix
