// Ordalix's two live sources from its main window, over the four real libraries bound by
// name as the program's start-up binds them: the printer's memories captured by Tornel from
// the fake newer-generation printer and decoded; a Z report read through Brevix's scan
// window from the fake scanner, handed to the run and decoded. Both on pseudo-terminals.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "main/janelas/teste_janelas.h"
#include "testing/capture_writer_rz.h"
#include "testing/fake_newgen_printer.h"
#include "testing/fake_scanner.h"
#include "testing/files.h"
#include "testing/instalacao.h"
#include "testing/newgen_sample.h"
#include "testing/pty.h"

namespace kestro::ordalix::janelas {
namespace {

namespace fs = std::filesystem;
using namespace roteiro;
using teste::Janelas;
using teste::Linhas;

// Brevix's scan window; its object name is the same as Ordalix's main window's.
QDialog* JanelaBrevix() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == QStringLiteral("Leitura do Bitmap RZ V.2.1.0"))
      return qobject_cast<QDialog*>(w);
  return nullptr;
}

template <typename T = QPushButton>
T* NoBrevix(const char* nome) {
  QDialog* j = JanelaBrevix();
  return j != nullptr ? j->findChild<T*>(QLatin1String(nome)) : nullptr;
}

QString MemoBrevix() {
  auto* memo = NoBrevix<QPlainTextEdit>("MemoStatus");
  return memo != nullptr ? memo->toPlainText() : QString();
}

// The program as it starts: Tornel, KestroDec, KestroD and Brevix from the current folder,
// their callbacks the run's; the windows over them.
class OrdalixFontes : public Janelas {
 protected:
  void SetUp() override {
    Janelas::SetUp();
    testkit::Install(".", {"Tornel.so", "KestroDec.so", "KestroD.so", "Brevix.so"}, true);
    testkit::Install(".", {"Template_MFD.mdb", "Template_Z.mdb", "Template_Ato_COTEPE_17.mdb"});
    programa_ = IniciaPrograma({}, "/opt/kestro/Ordalix", &DecodeRun::CallbackLeitura, &DecodeRun::CallbackScanner);
    ASSERT_TRUE(programa_.erro.empty()) << programa_.erro;
    Ambiente a{Componentes{*programa_.leitor, *programa_.driver, *programa_.motor, *programa_.threadMotor,
                           *programa_.scanner},
               programa_.tornelCarregado, programa_.linha, {}, [](const std::string&) { return true; }};
    a.ajustes.versoes = programa_.versoes;
    a.ajustes.pulsoMFD = a.ajustes.pulsoRZ = std::chrono::milliseconds(20);
    formularios_ = std::make_unique<Formularios>(a);
    ShowPrincipal();
  }
  // As the program ends: the windows, then the reader, the scanner and the driver.
  void TearDown() override {
    Janelas::TearDown();
    programa_.leitor.reset();
    programa_.scanner.reset();
    programa_.driver.reset();
  }

  // The result window's rows once the run has ended, then the window closed.
  void Resultado(Roteiro& r, std::vector<std::string>& gerados) {
    r.Passo("result", [] { return Janela("fmNFPfiles") != nullptr; }, [&gerados] {
       gerados = Linhas(Controle<QTableWidget>("fmNFPfiles", "sgFilesGer"));
       Clica("fmNFPfiles", "btSair");
     }).Passo("ended", [this] { return Janela("fmNFPfiles") == nullptr && formularios_->fmMain->findChild<QPushButton*>("btRun")->isEnabled(); });
  }

  std::string Log() const { return B(formularios_->fmMain->findChild<QPlainTextEdit*>("mmMsg")->toPlainText()); }

  Programa programa_;
};

std::string Tipo(const std::string& linha) { return linha.substr(0, linha.find('|')); }

// A port in "Impressora:", both "Download" boxes ticked, "Decodificar": Tornel captures the
// memories in steps I to VI into the set "QM510_12345678", which the run then decodes.
TEST_F(OrdalixFontes, PrinterCapturedByTornelInStepsOneToSixThenDecoded) {
  const testkit::NewGenSample amostra = testkit::BuildNewGenSample(2, 4);
  testkit::FakeNewGenPrinter impressora(amostra.config, amostra.memory, amostra.image.Bytes());
  impressora.SetPacing(0);
  impressora.AttachAs(3);
  TfmMain& principal = *formularios_->fmMain;
  principal.findChild<QCheckBox*>("ckAssina")->setChecked(false);

  std::vector<std::string> gerados;
  Roteiro r;
  r.Faz("Impressora", [&] {
     QTest::mouseClick(principal.findChild<QPushButton*>("btPorta"), Qt::LeftButton);
     auto* cb = principal.findChild<QComboBox*>("cbPorta");
     cb->hidePopup();
     const int i = cb->findText(QStringLiteral("COM3"));
     ASSERT_GE(i, 0);
     cb->setCurrentIndex(i);
     emit cb->activated(i);
     principal.findChild<QComboBox*>("cbPor")->setCurrentIndex(0);
     principal.findChild<QLineEdit*>("edIni")->setText(QStringLiteral("1"));
     principal.findChild<QLineEdit*>("edFim")->setText(QString::number(amostra.lastCoo));
     for (const char* ck : {"ckMFd", "ckMFDd"}) {
       EXPECT_TRUE(principal.findChild<QCheckBox*>(ck)->isEnabled()) << ck;
       principal.findChild<QCheckBox*>(ck)->setChecked(true);
     }
     Clica(principal.findChild<QPushButton*>("btRun"));
   });
  Resultado(r, gerados);
  ASSERT_TRUE(r.Executa({}, std::chrono::seconds(120))) << r.falha << "\n" << Log();

  const std::string log = Log();
  size_t em = 0;
  for (const char* etapa : {"Etapa I - ", "Etapa II - ", "Etapa III - ", "Etapa IV - ", "Etapa V - ", "Etapa VI - ",
                            "Etapa VIII - ", "Etapa IX - ", "***** FIM DA DECODIFICAÇÃO *****"}) {
    em = log.find(etapa, em);
    ASSERT_NE(em, std::string::npos) << etapa << "\n" << log;
  }
  for (const char* membro : {".1", ".2", ".3", ".4"})
    EXPECT_TRUE(fs::exists(std::string("mfd/QM510_12345678") + membro)) << membro;
  std::map<std::string, std::string> arquivos;
  for (const std::string& l : gerados) {
    const size_t a = l.find('|') + 1;
    arquivos[Tipo(l)] = l.substr(a, l.rfind('|') - a);
  }
  for (const char* tipo : {"Espelho MF", "Ato Cotepe", "TDM Fisco", "Banco MFD"})
    ASSERT_TRUE(arquivos.count(tipo)) << tipo << "\n" << log;
  // Every coupon of the printer's memory is in the record file.
  const std::string ato = testkit::ReadFile("Saida/QM510/12345678/" + arquivos["Ato Cotepe"]);
  size_t cupons = 0;
  for (size_t p = ato.find("\r\nE14"); p != std::string::npos; p = ato.find("\r\nE14", p + 1)) ++cupons;
  EXPECT_EQ(cupons, 8u);
}

// A Z report of the test kit's writer, encoded and cut into the printed code's parts.
std::vector<std::string> QuadrosRZ() {
  testkit::CaptureWriterRZ w;
  testkit::WriteZReportSample(w, 40, false);
  return testkit::ScannerFrames(testkit::ZReportCleanStream(w));
}

// "Redução Z:", "Confirmar", "Decodificar": Brevix's window opens on the window's thread;
// the operator sets the scanner up and reads every part; "Finalizar Leitura" hands the
// frames to the run, which keeps them as the set's ".5" member and decodes the Z report.
TEST_F(OrdalixFontes, ZReportReadThroughBrevixsWindowIsKeptAndDecoded) {
  const std::vector<std::string> quadros = QuadrosRZ();
  ASSERT_GE(quadros.size(), 2u);
  testkit::PseudoTerminal pty;
  pty.AttachAsPort(5);
  testkit::FakeScanner scanner(pty);
  formularios_->fmMain->findChild<QCheckBox*>("ckAssina")->setChecked(false);

  std::vector<std::string> gerados;
  Roteiro r;
  r.Faz("Redução Z", [] { Clica("fmMain", "btPDF"); })
      .Passo("question", [] { return Janela("fmScanner") != nullptr; }, [] { Clica("fmScanner", "btConfirmar"); })
      .Passo("scanner chosen",
             [this] {
               return Janela("fmScanner") == nullptr &&
                      B(formularios_->fmMain->findChild<QLineEdit*>("edPDF")->text()) == "Ler Bitmap RZ com Scanner";
             },
             [this] { Clica(formularios_->fmMain->findChild<QPushButton*>("btRun")); })
      .Passo("scan window", [] { return NoBrevix("btScanner") != nullptr; }, [] { Clica(NoBrevix("btScanner")); })
      .Passo("scanner settings", [] { return Janela("fmConfigScanner") != nullptr; }, [] {
        auto* cb = Controle<QComboBox>("fmConfigScanner", "cbPorta");
        cb->setCurrentIndex(cb->findText(QStringLiteral("COM5")));
        Clica("fmConfigScanner", "btOK");
      })
      .Passo("Iniciar enabled", [] { return Janela("fmConfigScanner") == nullptr && NoBrevix("btIniciar")->isEnabled(); },
             [] { Clica(NoBrevix("btIniciar")); });
  for (size_t n = 0; n < quadros.size(); ++n)
    r.Passo("asked for code " + std::to_string(n + 1),
            [n] { return MemoBrevix().endsWith(QStringLiteral("Leia o código %1... ").arg(n + 1)); },
            [&scanner, &quadros, n] { EXPECT_TRUE(scanner.SendFrame(quadros[n])); });
  r.Passo("all read", [&] { return MemoBrevix().endsWith(QStringLiteral("Leia o código %1... ").arg(quadros.size() + 1)); },
          [] { Clica(NoBrevix("btFinalizar")); });
  Resultado(r, gerados);
  ASSERT_TRUE(r.Executa({}, std::chrono::seconds(60))) << r.falha << "\n" << Log();

  std::string todos;
  for (const std::string& q : quadros) todos += q;
  const std::string membro = "mfd/QM510_QM051000000012345678.5";
  ASSERT_TRUE(fs::exists(membro)) << Log();
  EXPECT_TRUE(testkit::ReadFile(membro) == todos);
  EXPECT_EQ(B(formularios_->fmMain->findChild<QLineEdit*>("edPDF")->text()), "QM510_QM051000000012345678");
  EXPECT_NE(Log().find("***** FIM DA DECODIFICAÇÃO *****"), std::string::npos) << Log();
  ASSERT_GE(gerados.size(), 2u) << Log();
  EXPECT_EQ(Tipo(gerados[0]), "Banco RZ");
  EXPECT_EQ(Tipo(gerados[1]), "Ato Cotepe");
  // The record file holds the scanned report's coupons.
  const size_t a = gerados[1].find('|') + 1;
  const std::string ato = testkit::ReadFile("Saida/QM510/QM051000000012345678/" +
                                            gerados[1].substr(a, gerados[1].rfind('|') - a));
  size_t cupons = 0;
  for (size_t p = ato.find("E14"); p != std::string::npos; p = ato.find("\r\nE14", p + 1)) ++cupons;
  EXPECT_EQ(cupons, 40u);
}

}  // namespace
}  // namespace kestro::ordalix::janelas
