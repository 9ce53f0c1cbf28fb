// The windows over the real driver and engine libraries, bound by name as the start-up binds
// them: the sample capture set chosen in the stored captures, Nota Fiscal Paulista, a
// throw-away signing key, "Decodificar"; every signed output and every day's file shows as
// signed, and the last run shows the same again.
#include <sys/stat.h>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <cstdlib>
#include <filesystem>

#include "main/janelas/teste_janelas.h"
#include "main/linha_comando.h"
#include "testing/chave_rsa.h"
#include "testing/files.h"
#include "testing/instalacao.h"

namespace kestro::ordalix::janelas {
namespace {

namespace fs = std::filesystem;
using namespace roteiro;
using teste::Janelas;
using teste::Linhas;

// The sample capture set's name, handed to the sample tool in SetUp; kPasta is the output folder
// the checks read from, its two levels being the two halves of this name split at the underscore.
const char kConjunto[] = "QM510_12345678";
const char kPasta[] = "Saida/QM510/12345678/";

// Each test starts from the two libraries and three templates installed in the current folder, the
// driver and engine loaded from there, and a fresh sample capture set written by the sample tool.
class OrdalixE2E : public Janelas {
 protected:
  void SetUp() override {
    Janelas::SetUp();
    testkit::Install(".", {"KestroDec.so", "KestroD.so"}, true);
    testkit::Install(".", {"Template_MFD.mdb", "Template_Z.mdb", "Template_Ato_COTEPE_17.mdb"});
    std::string erro;
    // On failure Carrega returns null and leaves the cause in erro; the ASSERT then ends SetUp, so
    // the test body never runs without both libraries.
    driver_ = DriverKestroDec::Carrega(false, erro);
    ASSERT_TRUE(driver_) << erro;
    motor_ = MotorKestroD::Carrega(false, thread_, erro);
    ASSERT_TRUE(motor_) << erro;
    const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 3 2";
    // The tool must exit with 0, or the stored captures the window lists would be missing.
    ASSERT_EQ(std::system(comando.c_str()), 0);
  }
  std::unique_ptr<DriverKestroDec> driver_;
  std::unique_ptr<MotorKestroD> motor_;
};

TEST_F(OrdalixE2E, TheSampleSetChosenDecodedSignedAndShownAgain) {
  // A 1024-bit key written to rsa_priv.txt before the windows show; the same object later verifies
  // every signed file through ConfereEAD.
  const testkit::ChaveRsa chave(1024);
  chave.Grava("rsa_priv.txt");
  Mostra({}, driver_.get(), motor_.get());
  std::vector<std::string> gerados, notas, ultimosGerados, ultimasNotas;
  std::string tituloNF, ultimoTituloNF;
  Roteiro r;
  // Each Passo names a condition that is awaited before its action runs; Executa gives the whole
  // script 90 seconds and leaves the failing step in r.falha.
  r.Faz("captures", [] { Clica("fmMain", "btFile"); })
      .Passo("listed", [] { return Janela("fmFiles") != nullptr; }, [] {
        auto* g = Controle<QTableWidget>("fmFiles", "sgFiles");
        const QPoint celula = g->visualRect(g->model()->index(0, 0)).center();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, celula);
        // The single click selects the first row; the double click picks that set, and the next
        // step waits for fmFiles to close.
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, celula);
      })
      .Passo("chosen", [] { return Janela("fmFiles") == nullptr; }, [] {
        Controle<QCheckBox>("fmMain", "ckNFP")->setChecked(true);
        Controle<QComboBox>("fmMain", "cbNFP")->setCurrentIndex(IndiceUF("SP"));
        Clica("fmMain", "btRun");
      })
      .Passo("result", [] { return Janela("fmNFPfiles") != nullptr; }, [&] {
        // Both grids and the group title are copied before btSair closes the window, so the "last
        // run" step can be compared against them.
        gerados = Linhas(Controle<QTableWidget>("fmNFPfiles", "sgFilesGer"));
        notas = Linhas(Controle<QTableWidget>("fmNFPfiles", "sgFilesNFP"));
        tituloNF = B(Janela("fmNFPfiles")->findChild<QGroupBox*>("gbNFP")->title());
        Clica("fmNFPfiles", "btSair");
      })
      .Passo("ended", [] { return Janela("fmNFPfiles") == nullptr && Controle<QPushButton>("fmMain", "btRes")->isEnabled(); },
             [] { Clica("fmMain", "btRes"); })
      .Passo("choice", [] { return Janela("fmChoiceResult") != nullptr; }, [] { Clica("fmChoiceResult", "btRes"); })
      .Passo("last run", [] { return Janela("fmNFPfiles") != nullptr; }, [&] {
        ultimosGerados = Linhas(Controle<QTableWidget>("fmNFPfiles", "sgFilesGer"));
        ultimasNotas = Linhas(Controle<QTableWidget>("fmNFPfiles", "sgFilesNFP"));
        ultimoTituloNF = B(Janela("fmNFPfiles")->findChild<QGroupBox*>("gbNFP")->title());
        Clica("fmNFPfiles", "btSair");
      })
      .Passo("closed", [] { return Janela("fmNFPfiles") == nullptr; }, [] { Clica("fmChoiceResult", "btSair"); })
      .Passo("choice closed", [] { return Janela("fmChoiceResult") == nullptr; });
  ASSERT_TRUE(r.Executa({}, std::chrono::seconds(90))) << r.falha;
  EXPECT_EQ(B(formularios_->fmMain->findChild<QLabel*>("pnMsg")->text()), " ***** FIM DA DECODIFICAÇÃO *****");

  std::map<std::string, std::string> arquivos;  // type -> file
  for (const std::string& l : gerados) {
    // Rows read "type|file|status": splitting at the first and last '|' keeps the middle whole,
    // e.g. "Banco MFD|x.mdb|Não Aplicável" gives type "Banco MFD", file "x.mdb".
    const size_t a = l.find('|'), b = l.rfind('|');
    const std::string tipo = l.substr(0, a), arquivo = l.substr(a + 1, b - a - 1), status = l.substr(b + 1);
    arquivos[tipo] = arquivo;
    // Only these three types carry a signature; every other row must say "Não Aplicável", and each
    // signed file is checked against the key.
    const bool assinado = tipo == "Espelho MF" || tipo == "Ato Cotepe" || tipo == "TDM Fisco";
    EXPECT_EQ(status, assinado ? "Assinado" : "Não Aplicável") << l;
    if (assinado) testkit::ConfereEAD(chave, kPasta + arquivo);
  }
  // The map keeps only the last file per type, so this checks that each of the six types appears
  // at least once.
  for (const char* tipo : {"Espelho MF", "Ato Cotepe", "TDM Fisco", "Banco MFD", "MFD Indice", "Arquivo de Log"})
    EXPECT_TRUE(arquivos.count(tipo)) << tipo;
  // The fiscal file is the records file, signature and all, written once under two names.
  struct stat ato {}, tdm {};
  ASSERT_EQ(::stat((kPasta + arquivos["Ato Cotepe"]).c_str(), &ato), 0);
  ASSERT_EQ(::stat((kPasta + arquivos["TDM Fisco"]).c_str(), &tdm), 0);
  // The same inode and exactly two links prove one file under two names, with no third name.
  EXPECT_EQ(ato.st_ino, tdm.st_ino);
  EXPECT_EQ(ato.st_nlink, 2u);
  // Three days of reductions: three per-day files, each signed.
  ASSERT_EQ(notas.size(), 3u);
  EXPECT_EQ(tituloNF, " Nota Fiscal Paulista (3): ");
  EXPECT_EQ(notas[0].substr(0, 11), "10/12/2010|");
  for (const std::string& l : notas) {
    EXPECT_EQ(l.substr(l.rfind('|') + 1), "Assinado") << l;
    // The middle field is the day file's name; every one must start with "QZ1" and carry a valid
    // signature.
    const std::string arquivo = l.substr(l.find('|') + 1, l.rfind('|') - l.find('|') - 1);
    EXPECT_EQ(arquivo.substr(0, 3), "QZ1");
    testkit::ConfereEAD(chave, kPasta + arquivo);
  }
  // Reopened from the results choice, the window must show exactly the rows and title seen at the
  // end of the run.
  EXPECT_EQ(ultimosGerados, gerados);
  EXPECT_EQ(ultimasNotas, notas);
  EXPECT_EQ(ultimoTituloNF, tituloNF);
}

}  // namespace
}  // namespace kestro::ordalix::janelas
