// The Zemic export and import windows, opened from the stored captures: a sample set and a
// scanned Z report exported and imported back into an empty ".\mfd\" come back byte for
// byte (the real driver unpacks the frames); the replace question; damaged containers.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "main/janelas/janela_importa.h"
#include "main/janelas/teste_janelas.h"
#include "testing/capture_writer_rz.h"
#include "testing/files.h"
#include "testing/instalacao.h"
#include "testing/pfd_encoder.h"

namespace kestro::ordalix::janelas {
namespace {

namespace fs = std::filesystem;
using namespace roteiro;
using teste::Janelas;
using teste::Linhas;

// The sample set written in SetUp and the name of the scanned Z-report capture; their files under
// mfd/ carry a suffix such as ".4" or ".5".
const char kConjunto[] = "QM510_12345678";
const char kRZ[] = "QM510_QM051000000012345678";

// Every window here names its grid "sgFiles".
QTableWidget* Grade(const char* janela) { return Controle<QTableWidget>(janela, "sgFiles"); }

// Column `coluna` of every row of a window's grid.
std::vector<std::string> Coluna(const char* janela, int coluna) {
  std::vector<std::string> c;
  QTableWidget* g = Grade(janela);
  // A missing grid gives an empty column, and a cell without an item reads as "", so a status not
  // yet written counts as empty.
  for (int r = 0; g != nullptr && r < g->rowCount(); ++r)
    c.push_back(g->item(r, coluna) != nullptr ? B(g->item(r, coluna)->text()) : std::string());
  return c;
}

// Done means Sair is enabled and Stop exists and is disabled; a window without a Stop button reads
// as not done.
bool Concluido(const char* janela) {
  auto* bt = Controle<QPushButton>(janela, "btSair");
  return bt != nullptr && bt->isEnabled() && Controle<QPushButton>(janela, "btStop") != nullptr &&
         !Controle<QPushButton>(janela, "btStop")->isEnabled();
}

// Four bytes, low byte first: 60 gives 0x3C 0x00 0x00 0x00, and 0xFFFFFFFF gives four 0xFF bytes.
std::string Comprimento(uint32_t n) {
  return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 24)};
}

// Every file under the working folder but the work files of ".\temp\".
std::set<std::string> Arquivos() {
  std::set<std::string> nomes;
  for (const auto& e : fs::recursive_directory_iterator("."))
    if (e.is_regular_file() && e.path().string().rfind("./temp/", 0) != 0) nomes.insert(e.path().string());
  return nomes;
}

class Zemic : public Janelas {
 protected:
  void SetUp() override {
    Janelas::SetUp();
    // Runs the sample tool to write the capture set into mfd/; a non-zero exit stops the test in
    // SetUp.
    const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto;
    ASSERT_EQ(std::system(comando.c_str()), 0);
    // exp/ is the export target typed into edPath.
    fs::create_directories("exp");
  }
  // The export window over the stored sets, with the folder typed in.
  Roteiro& AbreExportacao(Roteiro& r) {
    // Appends its steps to the caller's script and returns it, so more steps chain after the
    // export window opens with "exp/" typed in.
    return r.Faz("captures", [] { Clica("fmMain", "btFile"); })
        .Passo("listed", [] { return Janela("fmFiles") != nullptr; }, [] { Clica("fmFiles", "btZemiE"); })
        .Passo("export", [] { return Janela("fmExport") != nullptr; },
               [] { Controle<QLineEdit>("fmExport", "edPath")->setText("exp/"); });
  }
};

TEST_F(Zemic, ExportedAndImportedIntoAnEmptyFolderTheSetsComeBackWhole) {
  // A scanned Z report beside the sample set: frames of the Z-report writer's streams.
  testkit::CaptureWriterRZ w;
  // A default header and one Z report fill the writer's two streams, encoded as streams 1 and 2
  // and framed into the ".5" file.
  w.Cabecalho(testkit::CabecalhoRZ{});
  w.ReducaoZ(345283200);
  namespace enc = testkit::pfd;
  testkit::WriteFile(std::string("mfd/") + kRZ + ".5",
                     enc::Frames(enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 3000) +
                                 enc::EncodeStream(2, 0x02, w.Fluxos().fluxo2(), 3000)));
  // The original bytes of every capture, keyed by file name, for comparison after the round trip.
  std::map<std::string, std::string> originais;
  for (const auto& e : fs::directory_iterator("mfd")) originais[e.path().filename().string()] = testkit::ReadFile(e.path());
  // The driver is installed into the working folder and loaded; the windows get it through Mostra.
  testkit::Install(".", {"KestroDec.so"}, true);
  std::string erro;
  auto driver = DriverKestroDec::Carrega(false, erro);
  ASSERT_TRUE(driver) << erro;
  Mostra({}, driver.get());

  std::vector<std::string> exportados, importados, armazenados, listados;
  Roteiro r;
  AbreExportacao(r)
      .Faz("export", [] { Clica("fmExport", "btRun"); })
      .Passo("exported", [] { return Concluido("fmExport") && !Coluna("fmExport", 3).back().empty(); }, [&] {
        exportados = Coluna("fmExport", 3);
        Clica("fmExport", "btSair");
      })
      .Passo("export closed", [] { return Janela("fmExport") == nullptr; }, [&] {
        // mfd/ is emptied so the import writes into an empty folder; with the sets still stored,
        // rows would read "Arquivo já existe" as in the next test.
        fs::remove_all("mfd");
        fs::create_directories("mfd");
        Clica("fmFiles", "btZemi");
      })
      .Passo("import", [] { return Janela("fmImport") != nullptr; }, [&] {
        QStringList containers;
        for (const auto& e : fs::directory_iterator("exp")) containers << QString::fromStdString(fs::absolute(e.path()).string());
        containers.sort();
        // Each container is added twice; the duplicates add no rows to the three asserted below.
        formularios_->fmImport->AdicionaArquivos(containers + containers);  // a second time lists nothing more
        Clica("fmImport", "btRun");
      })
      .Passo("imported", [] { return Concluido("fmImport") && !Coluna("fmImport", 3).back().empty(); }, [&] {
        importados = Coluna("fmImport", 3);
        armazenados = Coluna("fmImport", 4);
        Clica("fmImport", "btSair");
      })
      // Something was imported: the stored captures are listed and shown again.
      .Passo("listed again", [] { return Janela("fmImport") == nullptr && Janela("fmFiles") != nullptr &&
                                         Linhas(Grade("fmFiles")).size() == 2; }, [&] {
        listados = Linhas(Grade("fmFiles"));
        Clica("fmFiles", "btCancelar");
      })
      .Passo("closed", [] { return Janela("fmFiles") == nullptr; });
  ASSERT_TRUE(r.Executa()) << r.falha;
  EXPECT_EQ(exportados, std::vector<std::string>({"Exportado", "Exportado"}));
  EXPECT_EQ(importados, std::vector<std::string>({"Importado", "Importado", "Importado"}));
  // The sample set is stored from two rows and the Z report from one.
  EXPECT_EQ(armazenados, std::vector<std::string>({kConjunto, kConjunto, kRZ}));
  ASSERT_EQ(listados.size(), 2u);
  // Each listed row starts with the set name and its type: TDM for the sample set, RZ for the Z
  // report.
  EXPECT_EQ(listados[0].substr(0, 19), "QM510_12345678|TDM|");
  EXPECT_EQ(listados[1].substr(0, 30), "QM510_QM051000000012345678|RZ|");
  // Parts .1, .2 and .4 of the sample set, and the Z report's .5, match their originals byte for
  // byte.
  for (const char* parte : {".1", ".2", ".4"})
    EXPECT_EQ(testkit::ReadFile(std::string("mfd/") + kConjunto + parte), originais[kConjunto + std::string(parte)])
        << parte;
  EXPECT_EQ(testkit::ReadFile(std::string("mfd/") + kRZ + ".5"), originais[kRZ + std::string(".5")]);
  EXPECT_FALSE(fs::exists(std::string("mfd/") + kConjunto + ".3"));  // the status chunk is not imported
}

TEST_F(Zemic, MarksTheReplaceQuestionAndDamagedContainers) {
  // A second set, so the export grid has two rows.
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd QM510_87654321";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  Mostra();
  // The marks: "Todos" unmarks all; marking every row by hand ticks it again.
  bool todosDepoisDeUm = true, todosNoFim = false;
  std::vector<std::string> primeira, segunda;
  Roteiro r;
  AbreExportacao(r)
      .Faz("unmark", [] { QTest::mouseClick(Controle<QCheckBox>("fmExport", "ckTodos"), Qt::LeftButton); })
      .Passo("unmarked", [] { return Coluna("fmExport", 0) == std::vector<std::string>({"", ""}); }, [&] {
        QTableWidget* g = Grade("fmExport");
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(1, 0)).center());
        todosDepoisDeUm = Controle<QCheckBox>("fmExport", "ckTodos")->isChecked();
        Clica("fmExport", "btRun");
      })
      .Passo("first run", [] { return Concluido("fmExport") && !Coluna("fmExport", 3)[0].empty(); }, [&] {
        primeira = Coluna("fmExport", 3);
        QTableWidget* g = Grade("fmExport");
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(0, 0)).center());
        todosNoFim = Controle<QCheckBox>("fmExport", "ckTodos")->isChecked();
        Clica("fmExport", "btSair");
      })
      .Passo("closed", [] { return Janela("fmExport") == nullptr; }, [] { Clica("fmFiles", "btZemiE"); })
      .Passo("again", [] { return Janela("fmExport") != nullptr; }, [&] {
        Controle<QLineEdit>("fmExport", "edPath")->setText("exp/");
        caixas_.Responde(platform::kIdCancel);  // at the question of the set exported before
        Clica("fmExport", "btRun");
      })
      .Passo("second run", [] { return Concluido("fmExport") && !Coluna("fmExport", 3)[0].empty(); }, [&] {
        segunda = Coluna("fmExport", 3);
        Clica("fmExport", "btSair");
      })
      .Passo("export closed", [] { return Janela("fmExport") == nullptr; }, [] { Clica("fmFiles", "btCancelar"); })
      .Passo("captures closed", [] { return Janela("fmFiles") == nullptr; });
  ASSERT_TRUE(r.Executa()) << r.falha;
  EXPECT_FALSE(todosDepoisDeUm);
  EXPECT_TRUE(todosNoFim);
  EXPECT_EQ(primeira, std::vector<std::string>({"Não marcado", "Exportado"}));
  EXPECT_EQ(segunda, std::vector<std::string>({"Exportado", "Interrompido"}));
  const auto perguntas = caixas_.Todas();
  // At least two boxes; the second is the replace question, with No as its default button.
  ASSERT_GE(perguntas.size(), 2u);
  EXPECT_EQ(perguntas[1].texto, "Arquivo\r\nQM510_87654321\r\n já exportado!\r\nDeseja substituir?");
  EXPECT_EQ(perguntas[1].estilo, platform::kMbYesNoCancel | platform::kMbDefButton2 | platform::kMbIconWarning);
  // The last box is the end message of the second run.
  EXPECT_EQ(caixas_.Textos().back(), "Processo Concluído");

  // Import: a set already stored (kept), a chunk that claims more than the file holds, an
  // identification that would name a file outside the captures, then a Cancel.
  std::string id(60, '\0');
  id.replace(0, 9, "QM51/../x");
  id.replace(42, 8, "12345678");
  // a.MF copies the exported container whose name starts "345678_" and ends ".MF".
  for (const auto& e : fs::directory_iterator("exp"))
    if (e.path().filename().string().rfind("345678_", 0) == 0 && e.path().extension() == ".MF")
      testkit::WriteFile("exp/a.MF", testkit::ReadFile(e.path()));
  // b.MF claims 0xFFFFFFFF bytes but holds 200.
  testkit::WriteFile("exp/b.MF", Comprimento(0xFFFFFFFF) + std::string(200, 'x'));
  // c.MF holds the 60-byte identification, a 20-byte chunk of zeros and a 3-byte chunk, each after
  // its length.
  testkit::WriteFile("exp/c.MF", Comprimento(60) + id + Comprimento(20) + std::string(20, '\0') + Comprimento(3) + "IMG");
  // d.MF and e.MF are further copies of a.MF, so each raises the same question a.MF does.
  testkit::WriteFile("exp/d.MF", testkit::ReadFile("exp/a.MF"));
  testkit::WriteFile("exp/e.MF", testkit::ReadFile("exp/a.MF"));
  const std::string antigo = testkit::ReadFile("mfd/QM510_12345678.4");
  // A marker in the stored part shows whether importing a.MF replaced it.
  testkit::WriteFile("mfd/QM510_12345678.4", "GUARDADA");
  caixas_.Limpa();
  // Answers in order: No to a.MF keeps the stored set ("Arquivo já existe"), Cancel to d.MF marks
  // it "Cancelado" and stops, so e.MF is never read and its status stays "".
  caixas_.Responde(platform::kIdNo);
  caixas_.Responde(platform::kIdCancel);
  // Snapshot of every file, to show afterwards that nothing was written or removed, inside mfd/ or
  // outside it.
  const std::set<std::string> antes = Arquivos();
  std::vector<std::string> status;
  Roteiro s;
  s.Faz("captures", [] { Clica("fmMain", "btFile"); })
      .Passo("listed", [] { return Janela("fmFiles") != nullptr; }, [] { Clica("fmFiles", "btZemi"); })
      .Passo("import", [] { return Janela("fmImport") != nullptr; }, [&] {
        QStringList lista;
        for (const char* n : {"a", "b", "c", "d", "e"}) lista << QString::fromStdString(fs::absolute("exp").string() + "/" + n + ".MF");
        lista << QString::fromStdString(fs::absolute("exp").string() + "/f.mf");  // lower case: not taken
        formularios_->fmImport->AdicionaArquivos(lista);
        Clica("fmImport", "btRun");
      })
      .Passo("imported", [] { return Concluido("fmImport") && !Coluna("fmImport", 3)[0].empty(); }, [&] {
        status = Coluna("fmImport", 3);
        Clica("fmImport", "btSair");
      })
      .Passo("import closed", [] { return Janela("fmImport") == nullptr && Janela("fmFiles") != nullptr; },
             [] { Clica("fmFiles", "btCancelar"); })
      .Passo("closed", [] { return Janela("fmFiles") == nullptr; });
  ASSERT_TRUE(s.Executa()) << s.falha;
  // Five rows for the five upper-case names: f.mf is not listed.
  EXPECT_EQ(status, std::vector<std::string>({"Arquivo já existe", "Erro ao ler (01)", "Inválido", "Cancelado", ""}));
  EXPECT_EQ(testkit::ReadFile("mfd/QM510_12345678.4"), "GUARDADA");
  // The same files as before the import: none added, none removed.
  EXPECT_EQ(Arquivos(), antes);
  // The marker differs from the original part, so finding it unchanged above shows the part was
  // kept.
  EXPECT_NE(antigo, "GUARDADA");
}

}  // namespace
}  // namespace kestro::ordalix::janelas
