// A decoder sink for tests: the listing kept in memory with the line writer's modes, the items
// handed over, and the totals taken from a script or from a consumer thread through a one-slot
// mailbox that an abort or finalise releases. Header-only: the test kit does not link KestroDec.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mfd/estado_decodificador.h"
#include "mfd/saida_decodificador.h"

namespace testkit {

class SaidaMemoria : public kestro::SaidaDecodificador {
 public:
  SaidaMemoria() = default;
  SaidaMemoria(const SaidaMemoria&) = delete;
  SaidaMemoria& operator=(const SaidaMemoria&) = delete;
  // A test that installed this sink leaves the decoder state as the library loads it: no
  // pointer to a sink that is gone, no flags for the next test of the process.
  ~SaidaMemoria() override {
    if (kestro::EstadoMFD().Saida == this) kestro::EstadoMFD().Reinicia();
  }

  std::string listagem;
  std::vector<std::pair<int32_t, std::string>> itens;
  std::deque<kestro::ParTotalizador> roteiro;  // pairs handed back in order, when no consumer thread

  void GravaLinhas(const std::string&, std::string_view texto, int modo) override {
    const auto& e = kestro::EstadoMFD();
    if (e.GravacaoAtiva == 0) return;
    const std::string fim = e.ModoTerminador == 1 ? "}\r\n" : "\r\n";
    switch (modo) {
      case 1:
        if (!texto.empty()) listagem += std::string(texto.substr(0, 48)) + fim;
        break;
      case 2:
      case 4: {
        if (texto.empty()) {
          if (modo == 2) listagem += "\r\n";
          break;
        }
        size_t i = 0;
        for (; i + 48 <= texto.size(); i += 48) {
          const std::string_view peca = texto.substr(i, 48);
          listagem += std::string(peca);
          if (modo == 4 || peca.find('\n') == std::string_view::npos) listagem += fim;
        }
        listagem += std::string(texto.substr(i)) + fim;
        break;
      }
      case 5:
        listagem += "\r\n";
        break;
      default:
        listagem += std::string(texto.substr(0, 48));
        break;
    }
  }

  void Disponibiliza(int32_t codigo, std::string_view texto) override {
    itens.emplace_back(codigo, std::string(texto));
  }

  bool TomaTotalizador(kestro::ParTotalizador& par) override {
    std::unique_lock lock(mutex_);
    if (!consumidor_) {
      if (roteiro.empty()) return false;
      par = roteiro.front();
      roteiro.pop_front();
      ++tomados_;
      return true;
    }
    // Bounded only so a broken test cannot hang; the release is what the test exercises.
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return caixa_.has_value() || liberado_; });
    if (!caixa_) {
      esgotado_ = !liberado_;
      return false;
    }
    par = std::move(*caixa_);
    caixa_.reset();
    ++tomados_;
    cv_.notify_all();
    return true;
  }

  // Consumer side: totals handed one at a time from another thread.
  void UsaConsumidor() { consumidor_ = true; }
  // Waits until the slot is free, fills it, then waits until the decoder took it. False when
  // released first.
  bool Entrega(kestro::ParTotalizador par) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !caixa_.has_value() || liberado_; });
    if (liberado_ || caixa_) return false;
    caixa_ = std::move(par);
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !caixa_.has_value() || liberado_; });
    return !caixa_.has_value();
  }
  // Abort or finalise: every wait on the mailbox returns.
  void Libera() {
    std::lock_guard lock(mutex_);
    liberado_ = true;
    cv_.notify_all();
  }
  int Tomados() {
    std::lock_guard lock(mutex_);
    return tomados_;
  }
  bool Esgotado() const { return esgotado_; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<kestro::ParTotalizador> caixa_;
  bool consumidor_ = false;
  bool liberado_ = false;
  bool esgotado_ = false;
  int tomados_ = 0;
};

// Fresh decoder state with `saida` installed, listing on and the title lines filled.
inline void PreparaEstado(SaidaMemoria& saida) {
  auto& e = kestro::EstadoMFD();
  e.Reinicia();
  e.Saida = &saida;
  e.GravacaoAtiva = 1;
  e.LinhaSeparadora = std::string(48, '-');
  e.LinhaSubtotal = std::string(21, ' ') + std::string(27, '-');
}

}  // namespace testkit
