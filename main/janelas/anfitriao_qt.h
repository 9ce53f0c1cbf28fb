// The decode run's host in the window program: every notification of the run's threads is
// queued to the window's thread and never waited for; the result window and the scan, which
// belong to the window's thread, are run there while the run's thread waits for them; boxes
// go through the platform's handler, which brings them to the window's thread.
#pragma once
#include <functional>

#include "main/componentes.h"

namespace kestro::ordalix::janelas {

class Formularios;

class AnfitriaoQt final : public Anfitriao {
 public:
  explicit AnfitriaoQt(Formularios& f) : f_(f) {}

  void Mensagem(int tipo, const std::string& texto) override;
  void Indicadores(const Leds& leds, int etapaAtual) override;
  void AdicionaArquivo(int grade, const LinhaGrade& linha) override;
  void MostraPDF(const std::string& nome) override;
  void FimRun() override;
  int Caixa(const std::string& texto, unsigned estilo) override;
  void MostraResultado(const ResultadoRun& resultado) override;
  void NaJanela(const std::function<void()>& f) override;

 private:
  void Posta(std::function<void()> f);
  void Espera(const std::function<void()>& f);
  Formularios& f_;
};

}  // namespace kestro::ordalix::janelas
