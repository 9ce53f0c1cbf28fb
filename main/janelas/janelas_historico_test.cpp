// The history windows over two runs of one printer made one right after the other (on
// stand-ins for the libraries): the last run, the tree of records, a record opened into the
// result window as its run showed it, and the deletion of one run's files.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QLineEdit>

#include <filesystem>

#include "main/janelas/janela_principal.h"
#include "main/janelas/teste_janelas.h"
#include "testing/files.h"

namespace kestro::ordalix::janelas {
namespace {

namespace fs = std::filesystem;
using namespace roteiro;
using teste::Janelas;
using teste::Linhas;

// Folder of the runs of model QM510, serial 12345678, the set written in SetUp.
const char kPasta[] = "Saida/QM510/12345678";

// What the result window shows: the rows of its two grids, the lbData text and the window title.
struct Visto {
  std::vector<std::string> gerados, notas;
  std::string data, legenda;
};

// Reads the window named "fmNFPfiles", so it is called only while that window is open.
Visto Resultado() {
  QWidget* r = Janela("fmNFPfiles");
  return {Linhas(r->findChild<QTableWidget*>("sgFilesGer")), Linhas(r->findChild<QTableWidget*>("sgFilesNFP")),
          B(r->findChild<QLabel*>("lbData")->text()), B(r->windowTitle())};
}

// "dd/MM/yy hh:mm:ss" as the stamp of the run's file names.
std::string Carimbo(const std::string& d) {
  // Reorders to year, month, day, hour, minute, second: "25/12/10 14:05:09" gives
  // "10"+"12"+"25"+"14"+"05"+"09" = "101225140509".
  return d.substr(6, 2) + d.substr(3, 2) + d.substr(0, 2) + d.substr(9, 2) + d.substr(12, 2) + d.substr(15, 2);
}

// A file belongs to a run when its name holds "_" + stamp + ".", e.g. "X_101225140509.txt"; only
// kPasta itself is searched, not its subfolders.
std::vector<std::string> ArquivosDoCarimbo(const std::string& carimbo) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(kPasta))
    if (e.path().filename().string().find("_" + carimbo + ".") != std::string::npos) r.push_back(e.path().filename());
  return r;
}

class Historico : public Janelas {
 protected:
  // Before the window opens: the capture set, the three .mdb files, each holding "modelo "
  // followed by its own name, and rsa_priv.txt.
  void SetUp() override {
    Janelas::SetUp();
    testkit::GravaConjunto("QM510_12345678");
    for (const char* t : {"Template_Z.mdb", "Template_MFD.mdb", "Template_Ato_COTEPE_17.mdb"})
      testkit::WriteFile(t, std::string("modelo ") + t);
    testkit::WriteFile("rsa_priv.txt", "chave");
    // A decode long enough to try closing the window while it runs.
    motorFalso_.itens = 40;
    // 40 items at 2 ms each make a decode of at least 80 ms.
    motorFalso_.porItem = std::chrono::milliseconds(2);
  }
};

TEST_F(Historico, TwoRunsTheLastTheRecordsAndADeletion) {
  Mostra();
  // The set name and its type are typed into the main window as an operator would.
  formularios_->fmMain->findChild<QLineEdit*>("edFile")->setText("QM510_12345678");
  formularios_->fmMain->findChild<QLineEdit*>("edType")->setText("TDM");
  const auto btMain = [](const char* nome) { return Controle<QPushButton>("fmMain", nome); };
  Visto run1, run2, ultimo, aberto;
  bool recusouFechar = false;
  std::vector<std::string> arvore, lista, listaDepois;
  // -2 is a value currentRow never returns (it gives -1 for no row), so a read that never happened
  // cannot pass as row 0.
  int atualDepois = -2;
  // Each Passo's action runs once its condition holds; Executa returns false with r.falha set when
  // the script does not complete.
  Roteiro r;
  r.Faz("first run", [] { Clica("fmMain", "btRun"); })
      .Passo("first result", [] { return Janela("fmNFPfiles") != nullptr; }, [&] {
        // The run waits for its result window: closing now is refused, as "Sair" is.
        Janela("fmMain")->close();
        // Refused means the main window still exists and its Sair button is off while the run
        // waits.
        recusouFechar = Janela("fmMain") != nullptr && !btMain("btSair")->isEnabled();
        run1 = Resultado();
        Clica("fmNFPfiles", "btSair");
      })
      .Passo("first ended", [&] { return Janela("fmNFPfiles") == nullptr && btMain("btRun")->isEnabled(); },
             [] { Clica("fmMain", "btRun"); })
      .Passo("second result", [] { return Janela("fmNFPfiles") != nullptr; }, [&] {
        run2 = Resultado();
        Clica("fmNFPfiles", "btSair");
      })
      .Passo("second ended", [&] { return Janela("fmNFPfiles") == nullptr && btMain("btRes")->isEnabled(); },
             [] { Clica("fmMain", "btRes"); })
      .Passo("choice", [] { return Janela("fmChoiceResult") != nullptr; }, [] { Clica("fmChoiceResult", "btRes"); })
      .Passo("last run", [] { return Janela("fmNFPfiles") != nullptr; }, [&] {
        ultimo = Resultado();
        Clica("fmNFPfiles", "btSair");
      })
      .Passo("choice again", [] { return Janela("fmNFPfiles") == nullptr; }, [] { Clica("fmChoiceResult", "btFile"); })
      .Passo("records", [] { return Janela("fmFilesResult") != nullptr; }, [&] {
        auto* tv = Controle<QTreeWidget>("fmFilesResult", "tvFiles");
        for (QTreeWidgetItemIterator it(tv); *it; ++it) arvore.push_back(B((*it)->text(0)));
        // MatchRecursive finds the serial node below Saida and QM510; making it current fills the
        // list with its records.
        tv->setCurrentItem(tv->findItems(QStringLiteral("12345678"), Qt::MatchRecursive).front());
        auto* lv = Controle<QListWidget>("fmFilesResult", "lvFiles");
        for (int i = 0; i < lv->count(); ++i) lista.push_back(B(lv->item(i)->text()));
        // Row 0 is the first run: the list order asserted below is run1, then run2.
        lv->setCurrentRow(0);
        Clica("fmFilesResult", "btOpen");
      })
      .Passo("record opened", [] { return Janela("fmNFPfiles") != nullptr; }, [&] {
        aberto = Resultado();
        Clica("fmNFPfiles", "btSair");
      })
      .Passo("records again", [] { return Janela("fmNFPfiles") == nullptr; }, [] { Clica("fmFilesResult", "btDel"); })
      .Passo("deleted", [] { return Controle<QListWidget>("fmFilesResult", "lvFiles")->count() == 1; }, [&] {
        auto* lv = Controle<QListWidget>("fmFilesResult", "lvFiles");
        listaDepois.push_back(B(lv->item(0)->text()));
        atualDepois = lv->currentRow();
        Clica("fmFilesResult", "btSair");
      })
      .Passo("records closed", [] { return Janela("fmFilesResult") == nullptr; },
             [] { Clica("fmChoiceResult", "btSair"); })
      .Passo("choice closed", [] { return Janela("fmChoiceResult") == nullptr; });
  ASSERT_TRUE(r.Executa()) << r.falha;
  EXPECT_TRUE(recusouFechar);
  ASSERT_FALSE(run1.gerados.empty());
  EXPECT_EQ(run1.gerados.back().substr(0, 15), "Arquivo de Log|");
  EXPECT_NE(run1.data, run2.data);  // one printer, one second: the later run takes the next
  EXPECT_EQ(ultimo.gerados, run2.gerados);
  EXPECT_EQ(ultimo.data, run2.data);
  // The tree holds three nodes in iteration order: root, model, serial.
  EXPECT_EQ(arvore, std::vector<std::string>({"Saida", "QM510", "12345678"}));
  EXPECT_EQ(lista, std::vector<std::string>({run1.data, run2.data}));
  // The opened record shows the first run exactly as that run showed it.
  EXPECT_EQ(aberto.gerados, run1.gerados);
  EXPECT_EQ(aberto.notas, run1.notas);
  EXPECT_EQ(aberto.data, run1.data);
  EXPECT_EQ(aberto.legenda, run1.legenda);
  // The neighbour is selected; the deleted run's files are gone, the other's stay.
  EXPECT_EQ(listaDepois, std::vector<std::string>({run2.data}));
  EXPECT_EQ(atualDepois, 0);
  // Every file stamped with the first run's time is gone, while the second run's remain.
  EXPECT_TRUE(ArquivosDoCarimbo(Carimbo(run1.data)).empty());
  EXPECT_FALSE(ArquivosDoCarimbo(Carimbo(run2.data)).empty());
  const auto perguntas = caixas_.Todas();
  // Exactly one box: the deletion question, whose answer let the deletion go on.
  ASSERT_EQ(perguntas.size(), 1u);
  EXPECT_EQ(perguntas[0].texto, "A decodificação de:\r\n\r\nQM510-12345678\r\n" + run1.data +
                                    "\r\n\r\nserá excluída.\r\nDeseja continuar?");
}

}  // namespace
}  // namespace kestro::ordalix::janelas
