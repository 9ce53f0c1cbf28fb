// The history windows: TfmChoiceResult offers the last run since the program started or a
// stored record; TfmFilesResult lists the stored records by model, serial number and date,
// opens one into the result window, or deletes every file of its run.
#pragma once
#include <string>
#include <vector>

#include <QDialog>

class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestro::ordalix::janelas {

class Formularios;

class TfmChoiceResult : public QDialog {
 public:
  explicit TfmChoiceResult(Formularios& f);
  // "Última Decodificação": enabled once a run has written its record.
  void HabilitaUltimo(bool habilita);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  Formularios& f_;
  QPushButton* btRes_;
};

class TfmFilesResult : public QDialog {
 public:
  explicit TfmFilesResult(Formularios& f);
  void PedeReconstrucao() { reconstroi_ = true; }
  const std::string& selecionado() const { return selecionado_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  struct Entrada {
    int no;  // absolute index of the serial folder's node
    std::string texto, caminho;
  };
  void MontaArvore();
  void tvFilesChange();
  void lvFilesChange();
  void btOpenClick();
  void btDelClick();

  Formularios& f_;
  bool reconstroi_ = true;
  std::vector<Entrada> entradas_;
  size_t primeira_ = 0;
  std::string selecionado_;
  QTreeWidget* tvFiles_;
  QListWidget* lvFiles_;
  QPushButton *btOpen_, *btDel_;
};

}  // namespace kestro::ordalix::janelas
