// The capture thread CaptureFileThread and what it fills: each burst from the reader is
// unescaped and checked as the next QuadroPDF frame (900 bytes, byte 0 its sequence number
// from 0); good frames go into the scan window's slots, and an "OK" or "ERRO" line is
// posted for the operator without waiting for the window.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scanner/porta_scanner.h"

namespace brevix {

inline constexpr size_t kTamanhoQuadro = 900;
inline constexpr int kSlots = 300;
inline constexpr size_t kMaxDesescapados = 1024;

// The frame slots: slot n (from 1) is a used flag and the frame of sequence number n - 1.
class CodigosRZ {
 public:
  CodigosRZ() : slots_(static_cast<size_t>(kSlots) * (kTamanhoQuadro + 1), 0) {}
  void LimpaCodigos();
  // Fills slot n (1 to kSlots); false for a slot out of range.
  bool Grava(int n, const uint8_t* quadro);
  int Contagem() const { return contagem_; }
  bool Usado(int n) const;
  // Frames 1 to the count packed in order, 900 bytes each; room for all the slots.
  std::vector<uint8_t> MontaCodigos() const;

 private:
  std::vector<uint8_t> slots_;
  int contagem_ = 0;
};

// The frame check of one capture: expected frame number and escape flag, both kept across
// bursts for the capture's life.
class ConferenciaQuadro {
 public:
  // The burst's frame unescaped: the burst without its last two bytes, a backslash taken
  // once of each doubled pair; nullopt when more than 1024 bytes would remain.
  std::optional<std::vector<uint8_t>> Desescapa(const uint8_t* rajada, size_t tamanho);
  // True when the burst is the expected frame: it is then stored and the number moves on.
  bool Confere(const uint8_t* rajada, size_t tamanho, CodigosRZ& codigos);
  int esperado() const { return esperado_; }

 private:
  int esperado_ = 1;
  bool escape_ = false;
};

// Status lines, in Windows-1252 as the memo takes them.
std::string LinhaCodigoOk(int proximo);
std::string LinhaCodigoErro(int esperado);
std::string LinhaPortaFechada(int esperado);

class CaptureFileThread {
 public:
  // Where status lines go (the window's memo, on its own thread); called on the capture
  // thread, so it must post and return, never wait for the window.
  using Posta = std::function<void(std::string linha)>;
  // Starts at once, expecting frame 1; takes the port's bursts from now on.
  CaptureFileThread(CodigosRZ& codigos, PortaScanner& porta, Posta posta);
  ~CaptureFileThread() { Termina(); }
  CaptureFileThread(const CaptureFileThread&) = delete;
  CaptureFileThread& operator=(const CaptureFileThread&) = delete;

  // Posts the quit message and waits for the thread: it never waits for the window, so the
  // quit reaches it at its next message.
  void Termina();
  bool Rodando() const { return rodando_.load(); }

 private:
  void Execute();
  void MostraCodigoOk();
  void MostraCodigoErro();

  CodigosRZ& codigos_;
  PortaScanner& porta_;
  Posta posta_;
  ConferenciaQuadro conferencia_;
  CaixaRajadas caixa_;
  std::atomic<bool> rodando_{true};
  std::thread thread_;
};

}  // namespace brevix
