// The settings window TfmConfigScanner: the scanner's serial line (port among COM1 to COM8
// that open, speed, data bits, parity, stop bits); OK opens the port with them.
#pragma once
#include <functional>

#include <QDialog>

#include "scanner/porta_scanner.h"

class QComboBox;

namespace brevix {

class TfmConfigScanner : public QDialog {
 public:
  // habilitaIniciar enables or disables the scan window's "Iniciar Leitura".
  TfmConfigScanner(PortaScanner& porta, std::function<void(bool)> habilitaIniciar, QWidget* parent);

 private:
  void btOKClick();

  PortaScanner& porta_;
  std::function<void(bool)> habilitaIniciar_;
  QComboBox* cbModelo_;
  QComboBox* cbPorta_;
  QComboBox* cbSpeed_;
  QComboBox* cbDatabits_;
  QComboBox* cbParidade_;
  QComboBox* cbStopbits_;
};

}  // namespace brevix
