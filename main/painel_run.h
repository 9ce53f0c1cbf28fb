// The log and step display of a decode run (the main window's MostraMensagem): the log
// text with its time stamps, the step under way and the ten indicators, and the damage
// report kept for the end. Any of the run's threads may report; the window hears of each
// change through Anfitriao, in order and with no lock held, so a window that takes its
// time (or waits for its own thread) never holds up a reporter that is not delivering.
#pragma once
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "main/componentes.h"

namespace kestro::ordalix {

// Message types: 0 and 1 a log line, 2 a log line that ends the run with an error, 3 a
// progress line, 4 the damage report kept for the end, 5 a log line shown in the warning
// colour (data the run could not have; the run goes on).
inline constexpr int kLinha = 1, kErro = 2, kProgresso = 3, kResumo = 4, kAviso = 5;

// The step a text names by its first ten characters ("Etapa IV -" is 4); 0 for none.
int EtapaDoTexto(const std::string& texto);
// A reader's text as the run shows it: its step number raised by one ("Etapa IV - Lendo"
// becomes "Etapa V - Lendo"), since the run's step I is the reader's call itself.
std::string RenomeiaEtapa(const std::string& texto);

class PainelRun {
 public:
  explicit PainelRun(Anfitriao& anfitriao) : anfitriao_(anfitriao) {}

  // Empty log, no step, every indicator idle.
  void Limpa();
  void Mostra(int tipo, std::string texto);
  // Indicators I to VI done (a stored set or a scan skips the capture).
  void MarcaEtapasRealizadas();
  // The three capture steps a fiscal-memory-only capture skips, as plain log lines.
  void MarcaEtapasNaoRealizadas();

  // Marks a step's indicator: Erro at once; Aviso once the step is done (and kept).
  void Sinaliza(int etapa, Led led);

  int etapaAtual() const;
  std::string log() const;
  std::optional<std::string> resumo() const;
  void DefineResumo(std::optional<std::string> resumo);

 private:
  void MostraTravado(int tipo, std::string texto);
  void Acende(int etapa);  // steps before `etapa` done, `etapa` current
  // Under mutex_: queues a notification of the window; Entrega delivers the queue, outside
  // mutex_, on the thread that finds no other delivering.
  void Avisa();
  void Enfileira(std::function<void()> aviso);
  void Entrega();

  Anfitriao& anfitriao_;
  std::mutex filaMutex_;
  std::deque<std::function<void()>> fila_;
  bool entregando_ = false;
  mutable std::mutex mutex_;
  std::string log_;
  size_t inicioProgresso_ = std::string::npos;  // where the last progress line starts
  int etapa_ = 0;
  Leds leds_{};
  std::array<bool, 10> avisos_{};
  std::optional<std::string> resumo_;
};

}  // namespace kestro::ordalix
