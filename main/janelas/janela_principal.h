// The operator's window TfmMain: the source (a port, a stored set, the scanner), the
// interval and options, the rule that opens them (VerificaRun), the ten step indicators,
// the log, and the settings record carried from one use to the next; and TfmScanner, the
// question before a scan. The decode run is the core's; the window hears of it through
// its host, whose notifications all come queued to the window's thread.
#pragma once
#include <memory>
#include <string>

#include <QDialog>
#include <QWidget>

#include "main/configuracao_tela.h"
#include "main/decode_run.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kestro::ordalix::janelas {

class Formularios;
class AnfitriaoQt;

class TfmMain : public QWidget {
 public:
  TfmMain(Formularios& formularios);
  ~TfmMain() override;

  void VerificaRun();
  void LimpaIni();
  bool EmCurso() const;
  // The state-list index chosen in cbNFP; -1 none.
  int UF() const;
  const std::string& titulo() const { return titulo_; }

  // From the host, on the window's thread.
  void MostraMensagem(int tipo, const std::string& texto);
  void MostraLeds(const Leds& leds, int etapa);
  void MostraPDF(const std::string& nome);
  void LiberaDec();
  void MostraResultado(const ResultadoRun& r);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void Monta();
  void FormShow();
  void ListaPortas();
  void CarregaIni();
  void GravaIni();
  void cbPortaClick();
  void edFileChange();
  void btPortaClick();
  void btFileClick();
  void btPDFClick();
  void cbPorClick();
  void btRunClick();
  void btStopClick();
  void btResClick();
  void AjustaTamanho();
  void tmPiscaTimer();
  void HabilitaOpcoes(bool habilita);
  void DefineLegenda(const std::string& sufixo);
  EscolhasTela Escolhas() const;

  Formularios& f_;
  std::unique_ptr<AnfitriaoQt> anfitriao_;
  std::unique_ptr<DecodeRun> run_;
  std::string titulo_;
  bool mostrado_ = false;
  int portaPreset_ = -1;
  EstadoTela estado_;
  Leds leds_{};
  bool fase_ = false;
  int inicioProgresso_ = -1;

  QLabel* lbTitulo_;
  QGroupBox *gbFonte_, *gbIntervalo_, *gbMF_, *gbMFD_, *gbNF_, *gbAssina_;
  QLabel* lbPorta_;
  QComboBox* cbPorta_;
  QPushButton *btPorta_, *btFile_, *btPDF_;
  QLineEdit *edFile_, *edType_, *edPDF_;
  QLabel *lbPor_, *lbIni_, *lbFim_;
  QComboBox* cbPor_;
  QLineEdit *edIni_, *edFim_, *edIniZ_, *edFimZ_;
  QDateEdit *dtIni_, *dtFim_;
  QCheckBox *ckMFd_, *ckMFt_, *ckMFDd_, *ckMFDt_, *ckNFP_, *ckAssina_;
  QComboBox* cbNFP_;
  QLabel* im_[10];
  QLabel* lbEvX_;
  QPushButton *btRun_, *btStop_, *btSair_, *btRes_, *btDetalhe_;
  QLabel* lbMsg_;
  QPlainTextEdit* mmMsg_;
  QLabel* pnMsg_;
  QTimer* tmPisca_;
};

// "Utilizar Scanner para ler Bitmap da Redução Z?": Confirmar or Cancelar.
class TfmScanner : public QDialog {
 public:
  TfmScanner();
};

}  // namespace kestro::ordalix::janelas
