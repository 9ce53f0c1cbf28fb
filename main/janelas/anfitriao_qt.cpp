// The run's host on the window's thread.
#include "main/janelas/anfitriao_qt.h"

#include <QCoreApplication>
#include <QThread>

#include "main/janelas/formularios.h"
#include "main/janelas/janela_principal.h"
#include "main/janelas/janela_resultado.h"
#include "main/janelas/tela.h"

namespace kestro::ordalix::janelas {

// Queued on the main window's object, so f runs later on the window's thread while the caller
// returns at once; the lambdas below therefore capture their arguments by value.
void AnfitriaoQt::Posta(std::function<void()> f) {
  QMetaObject::invokeMethod(f_.fmMain.get(), std::move(f), Qt::QueuedConnection);
}

// On the window's thread f runs directly, since a blocking queued call to its own thread would
// never return; from any other thread the caller blocks until f has run.
void AnfitriaoQt::Espera(const std::function<void()>& f) {
  if (QThread::currentThread() == f_.fmMain->thread()) {
    f();
    return;
  }
  QMetaObject::invokeMethod(f_.fmMain.get(), f, Qt::BlockingQueuedConnection);
}

void AnfitriaoQt::Mensagem(int tipo, const std::string& texto) {
  Posta([this, tipo, texto] { f_.fmMain->MostraMensagem(tipo, texto); });
}

void AnfitriaoQt::Indicadores(const Leds& leds, int etapaAtual) {
  Posta([this, leds, etapaAtual] { f_.fmMain->MostraLeds(leds, etapaAtual); });
}

void AnfitriaoQt::AdicionaArquivo(int grade, const LinhaGrade& linha) {
  Posta([this, grade, linha] { f_.fmNFPfiles->SGadd(grade, linha); });
}

void AnfitriaoQt::MostraPDF(const std::string& nome) {
  Posta([this, nome] { f_.fmMain->MostraPDF(nome); });
}

void AnfitriaoQt::FimRun() {
  Posta([this] { f_.fmMain->LiberaDec(); });
}

// Not queued here: the box goes straight to janelas::Caixa.
int AnfitriaoQt::Caixa(const std::string& texto, unsigned estilo) { return janelas::Caixa(texto, estilo); }

void AnfitriaoQt::MostraResultado(const ResultadoRun& resultado) {
  // resultado is captured by reference; Espera returns only after the lambda has run, so the
  // reference outlives its use.
  Espera([this, &resultado] { f_.fmMain->MostraResultado(resultado); });
}

void AnfitriaoQt::NaJanela(const std::function<void()>& f) { Espera(f); }

}  // namespace kestro::ordalix::janelas
