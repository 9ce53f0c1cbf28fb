// Screenshots of every window of Ordalix (scripts/screenshots): run from the installation
// folder with the real libraries, it plays an operator over the sample capture set (choose
// the set, Nota Fiscal Paulista, decode, the history, the Zemic export and import, the
// scanner question) and saves each window as a PNG in the folder given.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTableWidget>
#include <QTreeWidget>
#include <QListWidget>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "main/bibliotecas.h"
#include "main/janelas/formularios.h"
#include "main/janelas/janela_importa.h"
#include "main/janelas/janela_principal.h"
#include "main/janelas/roteiro.h"
#include "platform/codepage.h"
#include "platform/msgbox.h"
#include "testing/chave_rsa.h"

namespace {

using namespace kestro::ordalix;
using namespace kestro::ordalix::janelas;
using namespace kestro::ordalix::janelas::roteiro;
namespace fs = std::filesystem;

// The capture set picked in the stored-captures grid, matched on column 0 together with "TDM" in
// column 1.
const char kConjunto[] = "QM510_12345678";

// Absolute folder for the PNGs, set in main before the first Foto runs.
QString pastaFotos;

// A window that is not visible, or a PNG that cannot be written, is only reported on standard
// error; the run goes on and the exit code stays the same.
void Foto(const char* janela, const char* arquivo) {
  QWidget* w = Janela(janela);
  if (w == nullptr || !w->grab().save(pastaFotos + QLatin1Char('/') + QLatin1String(arquivo) + QStringLiteral(".png")))
    std::fprintf(stderr, "telas: %s not saved\n", arquivo);
}

bool Visivel(const char* janela) { return Janela(janela) != nullptr; }

// Selects the first row of a grid whose column 0 and 1 hold the texts.
void SelecionaLinha(QTableWidget* g, const QString& c0, const QString& c1) {
  // A null grid or no matching row leaves the selection as it was.
  for (int r = 0; g != nullptr && r < g->rowCount(); ++r)
    if (g->item(r, 0) && g->item(r, 0)->text() == c0 && g->item(r, 1) && g->item(r, 1)->text() == c1) {
      g->setCurrentCell(r, 0);
      // setCurrentCell does not emit cellClicked, so the signal is raised by hand for the window
      // to react as it would to the operator's click.
      emit g->cellClicked(r, 0);
      return;
    }
}

}  // namespace

// Exit code 2 for a missing folder argument, 1 when the libraries did not start or a step never
// came, otherwise 0.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder for the PNGs>  (run from the installation folder)\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  pastaFotos = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  // mkpath also creates any missing parent folders and does nothing if the folder already exists.
  QDir().mkpath(pastaFotos);
  // Boxes are answered at once (Yes, OK) and told on standard error.
  platform::SetMessageBoxHandler([](std::string_view texto, std::string_view legenda, unsigned) {
    std::fprintf(stderr, "box %s: %s\n", platform::Cp1252ToUtf8(legenda).c_str(), platform::Cp1252ToUtf8(texto).c_str());
    return platform::kIdYes;
  });
  Programa p = IniciaPrograma({}, QCoreApplication::applicationFilePath().toStdString(), &DecodeRun::CallbackLeitura,
                              &DecodeRun::CallbackScanner);
  if (!p.erro.empty()) {
    std::fprintf(stderr, "telas: %s\n", platform::Cp1252ToUtf8(p.erro).c_str());
    return 1;
  }
  // A throw-away key when none is there, so the files show as signed.
  const bool chaveNossa = !fs::exists("rsa_priv.txt");
  if (chaveNossa) testkit::ChaveRsa(1024).Grava("rsa_priv.txt");
  // The export folder is emptied before the run and removed after it, so the import step lists
  // only files this run exported.
  const std::string exportados = (fs::temp_directory_path() / "kestro_telas_zemic/").string();
  fs::remove_all(exportados);
  fs::create_directories(exportados);

  Ambiente ambiente{Componentes{*p.leitor, *p.driver, *p.motor, *p.threadMotor, *p.scanner}, p.tornelCarregado,
                    p.linha, {}, [](const std::string&) { return true; }};
  ambiente.ajustes.versoes = p.versoes;
  int resultado = 0;
  {
    Formularios f(ambiente);
    f.fmMain->show();
    Roteiro r;
    // Each step waits up to Executa's default of 30 seconds for its condition, then acts; a Faz
    // step acts at once.
    r.Passo("main window", [] { return Visivel("fmMain"); }, [] { Foto("fmMain", "01_fmMain"); });
    r.Faz("stored captures", [] { Clica("fmMain", "btFile"); });
    r.Passo("fmFiles", [] { return Visivel("fmFiles"); }, [] {
      SelecionaLinha(Controle<QTableWidget>("fmFiles", "sgFiles"), QString::fromLatin1(kConjunto), QStringLiteral("TDM"));
      Foto("fmFiles", "02_fmFiles");
      Clica("fmFiles", "btAbrir");
    });
    r.Passo("set chosen", [] { return !Visivel("fmFiles"); }, [] {
      Controle<QCheckBox>("fmMain", "ckNFP")->setChecked(true);
      Controle<QComboBox>("fmMain", "cbNFP")->setCurrentIndex(IndiceUF("SP"));
      // The detail button is set checked before the run so the run's photo shows the detailed
      // view.
      Controle<QPushButton>("fmMain", "btDetalhe")->setChecked(true);
      Foto("fmMain", "03_fmMain_choices");
      Clica("fmMain", "btRun");
    });
    r.Passo("result", [] { return Visivel("fmNFPfiles"); }, [] {
      Foto("fmNFPfiles", "04_fmNFPfiles");
      // Both photos are taken while the result window is still open, so the main window is
      // captured in the middle of the run.
      Foto("fmMain", "05_fmMain_run");
      Clica("fmNFPfiles", "btSair");
    });
    // The result window must be gone and btRes enabled before the history is opened, because btRes
    // is only clicked once it accepts clicks.
    r.Passo("run ended", [] {
      auto* bt = Controle<QPushButton>("fmMain", "btRes");
      return !Visivel("fmNFPfiles") && bt != nullptr && bt->isEnabled();
    }, [] { Clica("fmMain", "btRes"); });
    r.Passo("history choice", [] { return Visivel("fmChoiceResult"); }, [] {
      Foto("fmChoiceResult", "06_fmChoiceResult");
      Clica("fmChoiceResult", "btFile");
    });
    r.Passo("history", [] { return Visivel("fmFilesResult"); }, [] {
      auto* tv = Controle<QTreeWidget>("fmFilesResult", "tvFiles");
      // The serial is searched at every level of the tree; if it is not found, the current item
      // stays as it was.
      const auto serie = tv->findItems(QStringLiteral("12345678"), Qt::MatchRecursive);
      if (!serie.isEmpty()) tv->setCurrentItem(serie.front());
      Controle<QListWidget>("fmFilesResult", "lvFiles")->setCurrentRow(0);
      Foto("fmFilesResult", "07_fmFilesResult");
      Clica("fmFilesResult", "btSair");
    });
    r.Passo("history closed", [] { return !Visivel("fmFilesResult"); }, [] { Clica("fmChoiceResult", "btSair"); });
    r.Passo("choice closed", [] { return !Visivel("fmChoiceResult"); }, [] { Clica("fmMain", "btFile"); });
    r.Passo("stored captures again", [] { return Visivel("fmFiles"); }, [] { Clica("fmFiles", "btZemiE"); });
    r.Passo("export", [] { return Visivel("fmExport"); }, [exportados] {
      Controle<QLineEdit>("fmExport", "edPath")->setText(QString::fromStdString(exportados));
      Clica("fmExport", "btRun");
    });
    // The export counts as done only when Sair is enabled again and column 3 of the first row
    // holds text.
    r.Passo("exported", [] {
      auto* bt = Controle<QPushButton>("fmExport", "btSair");
      auto* g = Controle<QTableWidget>("fmExport", "sgFiles");
      return bt != nullptr && bt->isEnabled() && g->item(0, 3) != nullptr && !g->item(0, 3)->text().isEmpty();
    }, [] {
      Foto("fmExport", "08_fmExport");
      Clica("fmExport", "btSair");
    });
    r.Passo("export closed", [] { return !Visivel("fmExport"); }, [] { Clica("fmFiles", "btZemi"); });
    r.Passo("import", [] { return Visivel("fmImport"); }, [&f, exportados] {
      QStringList arquivos;
      for (const auto& e : fs::directory_iterator(exportados)) arquivos << QString::fromStdString(e.path().string());
      // directory_iterator gives no fixed order, so the files are sorted to make the import grid
      // and its photo repeatable.
      arquivos.sort();
      f.fmImport->AdicionaArquivos(arquivos);
      Foto("fmImport", "09_fmImport");
      auto* g = Controle<QTableWidget>("fmImport", "sgFiles");
      g->setCurrentCell(0, 1);
      // A press on row 0, column 1 is what makes fmPath appear, and the next step waits for that
      // popup.
      emit g->cellPressed(0, 1);
    });
    r.Passo("path popup", [] { return Visivel("fmPath"); }, [] {
      Foto("fmPath", "10_fmPath");
      Clica("fmImport", "btSair");
    });
    r.Passo("import closed", [] { return !Visivel("fmImport"); }, [] { Clica("fmFiles", "btCancelar"); });
    r.Passo("captures closed", [] { return !Visivel("fmFiles"); }, [] { Clica("fmMain", "btPDF"); });
    r.Passo("scanner question", [] { return Visivel("fmScanner"); }, [] {
      Foto("fmScanner", "11_fmScanner");
      Clica("fmScanner", "btCancelar");
    });
    r.Passo("question closed", [] { return !Visivel("fmScanner"); }, [] {
      // Closing the main window is the last action; Executa returns once this final step has run.
      if (QWidget* w = Janela("fmMain")) w->close();
    });
    if (!r.Executa()) {
      std::fprintf(stderr, "telas: step never came: %s\n", r.falha.c_str());
      resultado = 1;
    }
  }
  // Cleanup runs after the block has destroyed the forms, so no window still uses the key or the
  // exported files.
  if (chaveNossa) fs::remove("rsa_priv.txt");
  fs::remove_all(exportados);
  platform::SetMessageBoxHandler({});
  return resultado;
}
