// The Zemic import window TfmImport: containers chosen from disk, each imported as a stored
// capture set in ".\mfd\" with its row's status; and TfmPath, the popup that shows a listed
// container's full path for five seconds.
#pragma once
#include <functional>
#include <string>

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace kestro::ordalix::janelas {

class Formularios;

class TfmImport : public QDialog {
 public:
  explicit TfmImport(Formularios& f);

  // The file dialog: the containers chosen (Linux paths); empty when cancelled.
  std::function<QStringList()> escolheArquivos;
  // Adds the chosen files as rows (duplicates and other extensions are left out).
  void AdicionaArquivos(const QStringList& arquivos);
  int Linhas() const { return linhas_; }
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void VerificaBt();
  void btRemClick();
  void btRunClick();
  void MostraCaminho(int yMouse);
  std::string Celula(int linha, int coluna) const;
  // The container's path of a row: folder "/" name "." type.
  QString Caminho(int linha) const;
  void Define(int linha, int coluna, const std::string& texto);

  Formularios& f_;
  int linhas_ = 0;
  bool importou_ = false;
  bool parar_ = false;
  QTableWidget* sgFiles_;
  QPushButton *btAdd_, *btRem_, *btRun_, *btStop_, *btSair_;
};

class TfmPath : public QDialog {
 public:
  TfmPath();
  void Mostra(const QString& caminho, const QPoint& canto);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLabel* lbPath_;
  QTimer* timer_;
};

}  // namespace kestro::ordalix::janelas
