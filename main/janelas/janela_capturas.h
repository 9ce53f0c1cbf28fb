// The stored captures window TfmFiles: one row per capture set of ".\mfd\", sortable by any
// column; it gives the main window the chosen set, deletes a set, and opens the Zemic
// import and export.
#pragma once
#include <string>
#include <vector>

#include <QDialog>

#include "main/capturas.h"

class QPushButton;
class QTableWidget;

namespace kestro::ordalix::janelas {

class Formularios;

class TfmFiles : public QDialog {
 public:
  explicit TfmFiles(Formularios& f);

  // Lists the sets again (before every showing).
  void Lista(bool recuperacao);
  const std::string& nome() const { return nome_; }
  const std::string& tipo() const { return tipo_; }
  // The rows as the grid shows them.
  std::vector<LinhaCaptura> Linhas() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Escreve(const std::vector<LinhaCaptura>& linhas);
  void FileOrder(int coluna, bool botao);
  void sgFilesClick();
  void btDelClick();
  void btZemiClick();
  void btZemiEClick();

  Formularios& f_;
  std::string nome_, tipo_;
  OrdemCapturas ordem_;
  QTableWidget* sgFiles_;
  QPushButton* botoesOrdem_[4];
};

}  // namespace kestro::ordalix::janelas
