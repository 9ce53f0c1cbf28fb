// The result window: how rows fill its grids, which file a click selects, and that only a
// file of the shown folder is handed to the desktop.
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "main/janelas/janela_resultado.h"
#include "main/janelas/teste_janelas.h"
#include "main/linha_comando.h"
#include "testing/files.h"

namespace kestro::ordalix::janelas {
namespace {

using teste::Janelas;
using teste::Linhas;

// Fixture over the Janelas base, which supplies Mostra, formularios_, the list abertos_ of paths
// handed to the desktop, the message-box record caixas_ and abreResponde_; every test here calls
// Mostra before touching R().
class Resultado : public Janelas {
 protected:
  TfmNFPfiles& R() { return *formularios_->fmNFPfiles; }
  // Finds a child of the result window by object name; a missing widget is recorded as a failure,
  // but the test goes on and gets the null pointer back.
  template <class T>
  T* C(const char* nome) {
    T* w = R().findChild<T*>(QLatin1String(nome));
    EXPECT_NE(w, nullptr) << nome;
    return w;
  }
  // A click on a cell as the operator makes it.
  void ClicaCelula(const char* grade, int linha) {
    auto* g = C<QTableWidget>(grade);
    // Column 1 holds the file name in each row these tests add, e.g. "EMF_1.txt" in {"Espelho MF",
    // "EMF_1.txt", "Assinado"}, so the click lands on the cell that names the file.
    const QRect r = g->visualRect(g->model()->index(linha, 1));
    // An item view takes mouse events through its viewport, and visualRect gives viewport
    // coordinates, so the click is sent there rather than to the table.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
  }
  // Whether "btFile" is enabled is the tests' sign that a file is selected.
  bool AbrirHabilitado() { return C<QPushButton>("btFile")->isEnabled(); }
};

// A cleared grid keeps one row of empty cells, shown by Linhas as "||" and counted as 0 in the
// group title; the first SGadd fills that row instead of appending, so two adds give two rows, not
// three, and the title reads 2.
TEST_F(Resultado, TheFirstRowFillsTheEmptyRowAndTheNextAreAdded) {
  Mostra();
  // Selects the "SP" entry of the main window's cbNFP before the grids are cleared, the state
  // under which the NF grid's title is checked below.
  formularios_->fmMain->findChild<QComboBox*>("cbNFP")->setCurrentIndex(IndiceUF("SP"));
  R().LimpaGrade(kGradeGerados);
  R().LimpaGrade(kGradeNF);
  EXPECT_EQ(Linhas(C<QTableWidget>("sgFilesGer")), std::vector<std::string>({"||"}));
  EXPECT_EQ(B(C<QGroupBox>("gbGer")->title()), " Arquivos Gerados (0): ");
  R().SGadd(kGradeGerados, {"Espelho MF", "EMF_1.txt", "Assinado"});
  EXPECT_EQ(Linhas(C<QTableWidget>("sgFilesGer")), std::vector<std::string>({"Espelho MF|EMF_1.txt|Assinado"}));
  R().SGadd(kGradeGerados, {"Banco MFD", "MFD_1.mdb", "Não Aplicável"});
  EXPECT_EQ(Linhas(C<QTableWidget>("sgFilesGer")),
            std::vector<std::string>({"Espelho MF|EMF_1.txt|Assinado", "Banco MFD|MFD_1.mdb|Não Aplicável"}));
  EXPECT_EQ(B(C<QGroupBox>("gbGer")->title()), " Arquivos Gerados (2): ");
  // One row in the NF grid gives that grid's title its own count of 1, apart from the
  // generated-files grid.
  R().SGadd(kGradeNF, {"10/12/2010", "QZ1.ACA", "Assinado"});
  EXPECT_EQ(B(C<QGroupBox>("gbNFP")->title()), " Nota Fiscal Paulista (1): ");
  // Clearing returns to the placeholder row, not to a grid without rows.
  R().LimpaGrade(kGradeGerados);
  EXPECT_EQ(Linhas(C<QTableWidget>("sgFilesGer")), std::vector<std::string>({"||"}));
}

TEST_F(Resultado, AClickSelectsAFileOfOneGridOnly) {
  Mostra();
  R().LimpaGrade(kGradeGerados);
  R().LimpaGrade(kGradeNF);
  R().SGadd(kGradeGerados, {"Espelho MF", "EMF_1.txt", "Assinado"});
  R().SGadd(kGradeGerados, {"Banco MFD", "", ""});
  R().SGadd(kGradeNF, {"10/12/2010", "QZ1.ACA", "Assinado"});
  // The window is shown and its events processed so the grids are laid out before visualRect gives
  // click positions.
  R().show();
  QCoreApplication::processEvents();
  // Nothing is selected before the first click, so Abrir starts disabled.
  EXPECT_FALSE(AbrirHabilitado());
  ClicaCelula("sgFilesGer", 0);
  EXPECT_TRUE(AbrirHabilitado());
  EXPECT_EQ(R().selecionado(), "EMF_1.txt");
  // Picking a file in the NF grid clears the other grid's selection: one file is selected at a
  // time across both.
  ClicaCelula("sgFilesNFP", 0);
  EXPECT_EQ(R().selecionado(), "QZ1.ACA");
  EXPECT_TRUE(C<QTableWidget>("sgFilesGer")->selectedItems().isEmpty());
  // A row without a file, and the header, select nothing.
  ClicaCelula("sgFilesGer", 1);
  // Row 1 was added with an empty file name, so clicking it leaves Abrir disabled and also clears
  // the NF grid's selection.
  EXPECT_FALSE(AbrirHabilitado());
  EXPECT_TRUE(C<QTableWidget>("sgFilesNFP")->selectedItems().isEmpty());
  ClicaCelula("sgFilesGer", 0);
  auto* cabecalho = C<QTableWidget>("sgFilesNFP")->horizontalHeader();
  // The point is 5 pixels inside the header section of column 1, so the click hits the header, not
  // a row; it drops the selection made just before.
  QTest::mouseClick(cabecalho->viewport(), Qt::LeftButton, {}, QPoint(cabecalho->sectionPosition(1) + 5, 5));
  EXPECT_FALSE(AbrirHabilitado());
  EXPECT_TRUE(R().selecionado().empty());
  R().hide();
}

TEST_F(Resultado, OnlyAFileOfTheShownFolderIsOpened) {
  Mostra();
  // LOG_1.txt lies inside the folder shown; segredo.txt lies one level above it, reachable through
  // the stored name "../segredo.txt".
  std::filesystem::create_directories("Saida/QM510/1");
  testkit::WriteFile("Saida/QM510/1/LOG_1.txt", "log");
  testkit::WriteFile("Saida/QM510/segredo.txt", "fora");
  ResultadoRun r;
  r.legenda = "Kestro Ordalix";
  // A stored record is data from disk: what it names need not be a file of its folder.
  r.gerados = {{"Arquivo de Log", "LOG_1.txt", "Não Aplicável"},
               {"Ato Cotepe", "../segredo.txt", "Assinado"},
               {"Espelho MF", "EMF_nenhum.txt", "Assinado"}};
  // The folder is given with backslashes and a leading ".\"; the path asserted below as opened
  // uses forward slashes, "./Saida/QM510/1/LOG_1.txt".
  R().MostraRegistro(r, ".\\Saida\\QM510\\1\\");
  R().show();
  QCoreApplication::processEvents();
  ClicaCelula("sgFilesGer", 0);
  QTest::mouseClick(C<QPushButton>("btFile"), Qt::LeftButton);
  EXPECT_EQ(abertos_, std::vector<std::string>({"./Saida/QM510/1/LOG_1.txt"}));
  // Row 1 names a file that exists but lies outside the folder, row 2 one that does not exist;
  // both get the same error box and neither reaches the desktop, as the count of 1 below confirms.
  for (int linha : {1, 2}) {
    caixas_.Limpa();
    ClicaCelula("sgFilesGer", linha);
    QTest::mouseClick(C<QPushButton>("btFile"), Qt::LeftButton);
    ASSERT_EQ(caixas_.Todas().size(), 1u) << linha;
    EXPECT_EQ(caixas_.Todas()[0].texto, "Arquivo não encontrado.");
    EXPECT_EQ(caixas_.Todas()[0].legenda, "Ordalix");
    EXPECT_EQ(caixas_.Todas()[0].estilo, platform::kMbIconError);
  }
  EXPECT_EQ(abertos_.size(), 1u);
  // A desktop that cannot open it.
  abreResponde_ = false;
  caixas_.Limpa();
  ClicaCelula("sgFilesGer", 0);
  // A double click on the selected row also opens it; with the desktop refusing, the only box is
  // the open error.
  QTest::mouseDClick(C<QTableWidget>("sgFilesGer")->viewport(), Qt::LeftButton, {},
                     C<QTableWidget>("sgFilesGer")->visualRect(C<QTableWidget>("sgFilesGer")->model()->index(0, 1)).center());
  EXPECT_EQ(caixas_.Textos(), std::vector<std::string>({"Erro ao abrir o arquivo."}));
  // The folder button hands the shown folder itself to the desktop, with its trailing separator.
  QTest::mouseClick(C<QPushButton>("btFolder"), Qt::LeftButton);
  EXPECT_EQ(abertos_.back(), "./Saida/QM510/1/");
  R().hide();
}

}  // namespace
}  // namespace kestro::ordalix::janelas
