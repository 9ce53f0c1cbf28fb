// The main window on Qt's offscreen platform: which options each choice opens, the ports
// it lists through the platform's map (pseudo-terminals as COMn), and the settings record
// carried to the next use, the command line winning over it.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <optional>

#include "main/configuracao_tela.h"
#include "main/janelas/janela_principal.h"
#include "main/janelas/janela_resultado.h"
#include "main/janelas/teste_janelas.h"
#include "main/linha_comando.h"
#include "testing/pty.h"

namespace kestro::ordalix::janelas {
namespace {

using teste::Janelas;

class Principal : public Janelas {
 protected:
  // Looks up a widget of the main window by its object name. A missing name is reported as a
  // failure that names it, and the null pointer is still returned to the caller.
  template <class T>
  T* C(const char* nome) {
    T* w = formularios_->fmMain->findChild<T*>(QLatin1String(nome));
    EXPECT_NE(w, nullptr) << nome;
    return w;
  }
  // Returns the port list's item texts in list order, so a test can compare them with an exact
  // vector.
  std::vector<std::string> Portas() {
    std::vector<std::string> p;
    auto* cb = C<QComboBox>("cbPorta");
    for (int i = 0; i < cb->count(); ++i) p.push_back(B(cb->itemText(i)));
    return p;
  }
  // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to run the
  // window's reaction to a user's choice. The ASSERT ends only this helper when the port is not
  // listed.
  void EscolhePorta(const char* porta) {
    auto* cb = C<QComboBox>("cbPorta");
    const int i = cb->findText(QLatin1String(porta));
    ASSERT_GE(i, 0) << porta;
    cb->setCurrentIndex(i);
    emit cb->activated(i);
  }
  bool Habilitado(const char* nome) { return C<QWidget>(nome)->isEnabled(); }
};

TEST_F(Principal, EachSourceOpensTheOptionsItAllows) {
  Mostra();
  // A Z report: "Decodificar" with every box off, and no state programme.
  C<QLineEdit>("edFile")->setText("QM510_00000001");
  C<QLineEdit>("edType")->setText("RZ");
  for (const char* ck : {"ckMFd", "ckMFt", "ckMFDd", "ckMFDt"}) C<QCheckBox>(ck)->setChecked(false);
  EXPECT_TRUE(Habilitado("btRun"));
  EXPECT_FALSE(Habilitado("ckNFP"));
  EXPECT_TRUE(Habilitado("ckAssina"));
  EXPECT_FALSE(Habilitado("edIni"));  // the interval belongs to a printer
  // With a file as the source, the window title ends with the file's name.
  EXPECT_EQ(B(formularios_->fmMain->windowTitle()), "Kestro Ordalix v01.00.00 - QM510_00000001");

  // A detail tape with "UF:" ticked and no state: not until a state is chosen.
  C<QLineEdit>("edType")->setText("MFD");
  // On a detail tape, ticking the MFD box is what opens the state-programme box.
  C<QCheckBox>("ckMFDt")->setChecked(true);
  ASSERT_TRUE(Habilitado("ckNFP"));
  C<QCheckBox>("ckNFP")->setChecked(true);
  // "UF:" ticked with no state chosen keeps Decodificar closed. Choosing a state below opens it
  // again.
  EXPECT_FALSE(Habilitado("btRun"));
  EXPECT_TRUE(Habilitado("cbNFP"));
  C<QComboBox>("cbNFP")->setCurrentIndex(IndiceUF("SE"));
  EXPECT_TRUE(Habilitado("btRun"));
  EXPECT_EQ(B(C<QLabel>("lbEvX")->text()), "NF <Nota Fiscal Sergipana>");
  // The result window's summary follows the choices.
  EXPECT_EQ(B(formularios_->fmNFPfiles->findChild<QLabel*>("lbNFP")->text()), "SE - Nota Fiscal Sergipana");
  EXPECT_EQ(B(formularios_->fmNFPfiles->findChild<QLabel*>("lbOutType")->text()), "MFD");

  // A port takes the place of the file, and the interval opens.
  testkit::PseudoTerminal pty;
  // The pseudo-terminal is mapped to COM3. It is not listed until the port list is refreshed by
  // the button.
  pty.AttachAsPort(3);
  QTest::mouseClick(C<QPushButton>("btPorta"), Qt::LeftButton);
  // Closes the list in case the click left it open, so the choice below is made on a closed combo.
  C<QComboBox>("cbPorta")->hidePopup();
  EscolhePorta("COM3");
  // Choosing a port clears both file fields.
  EXPECT_TRUE(C<QLineEdit>("edFile")->text().isEmpty());
  EXPECT_TRUE(C<QLineEdit>("edType")->text().isEmpty());
  EXPECT_TRUE(Habilitado("edIni"));
  EXPECT_TRUE(Habilitado("ckMFd"));
  // The message panel names the chosen port.
  EXPECT_EQ(B(C<QLabel>("pnMsg")->text()), "Kestro Ordalix - COM3");
}

TEST_F(Principal, TheRecoveryModeKeepsTheFiscalMemoryClosed) {
  testkit::PseudoTerminal pty;
  pty.AttachAsPort(3);
  LinhaComando linha;
  linha.recuperacao = true;
  Mostra(linha);
  // The recovery mode shows in the heading.
  EXPECT_EQ(B(C<QLabel>("lbTitulo")->text()), "Kestro Ordalix - Recuperação de MF");
  EscolhePorta("COM3");
  // In recovery only the fiscal-memory boxes stay closed on a port. The detail tape and
  // Decodificar remain open.
  EXPECT_FALSE(Habilitado("ckMFd"));
  EXPECT_FALSE(Habilitado("ckMFt"));
  EXPECT_TRUE(Habilitado("ckMFDd"));
  EXPECT_TRUE(Habilitado("btRun"));
}

TEST_F(Principal, OnlyAPortThatOpensIsListed) {
  Mostra();
  // Before any pseudo-terminal is attached, the list is empty.
  EXPECT_TRUE(Portas().empty());
  testkit::PseudoTerminal pty;
  pty.AttachAsPort(3);
  QTest::mouseClick(C<QPushButton>("btPorta"), Qt::LeftButton);
  C<QComboBox>("cbPorta")->hidePopup();
  EXPECT_EQ(Portas(), std::vector<std::string>({"COM3"}));
  EXPECT_EQ(C<QComboBox>("cbPorta")->currentIndex(), -1);  // listed, not chosen
}

// Every setting below is changed away from its default, closed, and checked again in a freshly
// built set of windows.
TEST_F(Principal, TheSettingsSurviveARestart) {
  testkit::PseudoTerminal pty;
  pty.AttachAsPort(3);
  Mostra();
  EscolhePorta("COM3");
  C<QComboBox>("cbPor")->setCurrentIndex(2);
  C<QLineEdit>("edIniZ")->setText("12");
  C<QLineEdit>("edFimZ")->setText("0345");
  C<QDateEdit>("dtIni")->setDate(QDate(2010, 3, 5));
  C<QCheckBox>("ckMFt")->setChecked(false);
  C<QComboBox>("cbNFP")->setCurrentIndex(IndiceUF("RJ"));
  C<QCheckBox>("ckNFP")->setChecked(true);
  C<QCheckBox>("ckAssina")->setChecked(false);
  C<QPushButton>("btDetalhe")->setChecked(true);
  // With btDetalhe pressed, the window is 620 pixels high, and that height must come back too.
  EXPECT_EQ(formularios_->fmMain->height(), 620);
  Fecha();
  ASSERT_FALSE(formularios_->fmMain->isVisible());
  // Destroying the forms makes the next Mostra build new windows that read the record written on
  // close.
  formularios_.reset();

  Mostra();
  EXPECT_EQ(B(C<QComboBox>("cbPorta")->currentText()), "COM3");
  EXPECT_EQ(C<QComboBox>("cbPor")->currentIndex(), 2);
  EXPECT_TRUE(C<QLineEdit>("edIniZ")->isVisibleTo(formularios_->fmMain.get()));
  // cbPor at index 2 shows the Z-count fields and hides the COO fields.
  EXPECT_FALSE(C<QLineEdit>("edIni")->isVisibleTo(formularios_->fmMain.get()));
  EXPECT_EQ(C<QLineEdit>("edIniZ")->text(), "12");
  // "0345" comes back as "345": the stored value loses its leading zero.
  EXPECT_EQ(C<QLineEdit>("edFimZ")->text(), "345");
  EXPECT_EQ(C<QDateEdit>("dtIni")->date(), QDate(2010, 3, 5));
  EXPECT_FALSE(C<QCheckBox>("ckMFt")->isChecked());
  // ckMFd was never touched, so it keeps its checked default.
  EXPECT_TRUE(C<QCheckBox>("ckMFd")->isChecked());
  EXPECT_EQ(B(C<QComboBox>("cbNFP")->currentText()), "RJ");
  EXPECT_TRUE(C<QCheckBox>("ckNFP")->isChecked());
  EXPECT_FALSE(C<QCheckBox>("ckAssina")->isChecked());
  EXPECT_TRUE(C<QPushButton>("btDetalhe")->isChecked());
  EXPECT_EQ(formularios_->fmMain->height(), 620);
  // RJ's programme name reaches lbEvX.
  EXPECT_EQ(B(C<QLabel>("lbEvX")->text()), "NF <Cupom Mania>");
}

TEST_F(Principal, ThePortAndStateOfTheCommandLineWin) {
  // The stored record says COM3, RJ, no NF and signing on. The command line below contradicts each
  // of these.
  ConfiguracaoTela c;
  c.porta = 3;
  c.uf = IndiceUF("RJ");
  c.nf = false;
  c.assina = true;
  ASSERT_TRUE(GravaConfiguracao(c));
  testkit::PseudoTerminal com3, com5;
  com3.AttachAsPort(3);
  com5.AttachAsPort(5);
  Mostra(LeLinhaComando({"com5", "-nfsp", "-AD0", "-MF0"}));
  // Both ports are listed, but the command line's COM5 is the one chosen.
  EXPECT_EQ(Portas(), std::vector<std::string>({"COM3", "COM5"}));
  EXPECT_EQ(B(C<QComboBox>("cbPorta")->currentText()), "COM5");
  EXPECT_EQ(B(C<QComboBox>("cbNFP")->currentText()), "SP");
  EXPECT_TRUE(C<QCheckBox>("ckNFP")->isChecked());
  EXPECT_FALSE(C<QCheckBox>("ckAssina")->isChecked());
  EXPECT_FALSE(C<QCheckBox>("ckMFd")->isChecked());
  EXPECT_FALSE(C<QCheckBox>("ckMFt")->isChecked());
  EXPECT_TRUE(C<QCheckBox>("ckMFDd")->isChecked());
  formularios_.reset();

  // Without them the stored port and state come back; a state that is no state changes nothing.
  Mostra(LeLinhaComando({"-NFX"}));
  // With no port on the command line, the stored COM3 is chosen again.
  EXPECT_EQ(B(C<QComboBox>("cbPorta")->currentText()), "COM3");
  EXPECT_EQ(C<QComboBox>("cbNFP")->currentIndex(), -1);  // "-NFX" stands in for the stored state
  EXPECT_FALSE(C<QCheckBox>("ckNFP")->isChecked());
}

TEST_F(Principal, AnIntervalThatHoldsNoNumberStillCloses) {
  Mostra();
  C<QLineEdit>("edIni")->setText("");
  // An empty start and a non-numeric end: neither may stop the window from closing.
  C<QLineEdit>("edFim")->setText("12a");
  C<QLineEdit>("edIniZ")->setText("77");
  Fecha();
  EXPECT_FALSE(formularios_->fmMain->isVisible());
  const auto c = CarregaConfiguracao();
  ASSERT_TRUE(c);
  // The stored record holds "1" and "999999" for the bad COO bounds, while the valid Z start "77"
  // is kept as typed.
  EXPECT_EQ(c->cooIni, "1");
  EXPECT_EQ(c->cooFim, "999999");
  EXPECT_EQ(c->crzIni, "77");
}

}  // namespace
}  // namespace kestro::ordalix::janelas
