// The scan window TfmMain: configure the scanner's line, read the Z report's code part by
// part into the 300 frame slots, and hand frames 1 to the count to the stored callback.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "scanner/brevix.h"
#include "scanner/captura.h"
#include "scanner/porta_scanner.h"

class QPlainTextEdit;
class QPushButton;

namespace brevix {

class TfmConfigScanner;

class TfmMain : public QDialog {
 public:
  explicit TfmMain(CallbackScanner callback, PortaScanner::Tempos tempos = {});
  ~TfmMain() override;  // FormDestroy

  // The callback's result of a hand-over made by this window, else 0.
  int UltimoResultado() const { return ultimoResultado_; }
  // Esc and the window's own close go where "Sair" goes.
  void reject() override;

 private:
  void btScannerClick();
  void btIniciarClick();
  void btCancelarClick(bool finalizar);
  void btSairClick();
  // Adds a status line; lines of an ended capture are dropped.
  void MostraLinha(unsigned geracao, const std::string& linha);
  void PosicionaNoFim();
  void TerminaCaptura();

  CallbackScanner callback_;
  int ultimoResultado_ = 0;
  PortaScanner porta_;
  CodigosRZ codigos_;
  std::unique_ptr<CaptureFileThread> captura_;
  unsigned geracao_ = 0;

  QPushButton* btIniciar_;
  QPushButton* btCancelar_;
  QPushButton* btScanner_;
  QPushButton* btFinalizar_;
  QPushButton* btSair_;
  QPlainTextEdit* memoStatus_;
  TfmConfigScanner* fmConfig_;
};

}  // namespace brevix
