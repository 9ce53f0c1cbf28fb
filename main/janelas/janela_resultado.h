// The result window TfmNFPfiles: what a run read and produced, every file it wrote with its
// signature state, the state-programme files and the log; it opens a listed file or the
// output folder with the desktop's opener. It keeps a copy of the last run for the history
// choice.
#pragma once
#include <string>
#include <vector>

#include <QDialog>

#include "main/componentes.h"
#include "main/configuracao_tela.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace kestro::ordalix::janelas {

class Formularios;

class TfmNFPfiles : public QDialog {
 public:
  explicit TfmNFPfiles(Formularios& f);

  void LimpaGrade(int grade);
  void SGadd(int grade, const LinhaGrade& linha);
  // The main window's summary texts (VerificaRun).
  void DefineResumo(const EstadoTela& t);
  // The end of a run: its texts, log and folder; its grids become the last run's copy.
  void MostraRun(const ResultadoRun& r);
  // A stored record (history): the folder is the record's.
  void MostraRegistro(const ResultadoRun& r, const std::string& pasta);
  // "Última Decodificação": the copy of the last run.
  void MostraUltimo();

  const std::string& pasta() const { return pasta_; }
  const std::string& selecionado() const { return selecionado_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Textos(const ResultadoRun& r);
  // The texts, the folder and both grids' rows.
  void Textos(const ResultadoRun& r, const std::string& pasta);
  void Clica(int grade, int linha);
  void btFileClick();
  void btFolderClick();
  QTableWidget* Grade(int grade) const { return grade == kGradeNF ? sgNFP_ : sgGer_; }

  Formularios& f_;
  int linhas_[2] = {0, 0};
  std::string selecionado_;
  int gradeSelecionada_ = kGradeGerados;
  std::string pasta_;
  ResultadoRun ultimo_;  // the last run's summary, grids and captions
  std::string legendasUltimo_[2];

  QGroupBox *gbGer_, *gbNFP_;
  QTableWidget *sgGer_, *sgNFP_;
  QLabel *lbIn_, *lbNS_, *lbInType_, *lbData_, *lbOutType_, *lbNFP_, *lbAD_;
  QPlainTextEdit* mmMsg_;
  QPushButton *btFile_, *btFolder_, *btSair_;
};

}  // namespace kestro::ordalix::janelas
