// The Zemic export window TfmExport: one row per stored set, marked or not, exported into
// a chosen folder as ".MF", ".MFD" and ".RZ" containers, each row ending with its status.
#pragma once
#include <string>
#include <vector>

#include <QDialog>

#include "main/capturas.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kestro::ordalix::janelas {

class Formularios;

class TfmExport : public QDialog {
 public:
  explicit TfmExport(Formularios& f);

  // One marked row per set of the stored-captures list; "Todos" ticked.
  void Preenche(const std::vector<LinhaCaptura>& linhas);
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  void lbPathClick();
  void SelectExport();
  void VerificaTodos();
  void ckTodosClick();
  void btRunClick();
  bool Marcada(int linha) const;
  std::string Celula(int linha, int coluna) const;
  void Define(int linha, int coluna, const std::string& texto);

  Formularios& f_;
  std::vector<std::string> datas_;  // the list's date of each row
  bool parar_ = false;
  QLineEdit* edPath_;
  QTableWidget* sgFiles_;
  QCheckBox* ckTodos_;
  QPushButton *btRun_, *btStop_, *btSair_;
};

}  // namespace kestro::ordalix::janelas
