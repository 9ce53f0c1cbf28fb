// The stored captures window opened from the main window over a small ".\mfd\": the rows
// its files make, the sort buttons, the choice handed back, and the deletion of a set.
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <utime.h>

#include <filesystem>

#include "main/janelas/janela_capturas.h"
#include "main/janelas/teste_janelas.h"
#include "testing/files.h"

namespace kestro::ordalix::janelas {
namespace {

namespace fs = std::filesystem;
using namespace roteiro;
using teste::Janelas;
using teste::Linhas;

// 25/12/2010 12:30:07 UTC, listed three hours earlier.
constexpr std::time_t kQuando = 1293280207;

// Writes a file of the given size filled with 'x' under "mfd/" and sets both its access and
// modification times to kQuando, so every row's date is the same whatever day the test runs.
void Parte(const std::string& nome, size_t tamanho) {
  testkit::WriteFile("mfd/" + nome, std::string(tamanho, 'x'));
  const utimbuf t{kQuando, kQuando};
  utime(("mfd/" + nome).c_str(), &t);
}

class Capturas : public Janelas {
 protected:
  // Set 00000001 gets .1, .2 and .4 (1000 + 500 + 36 = 1536 bytes, the TDM row's "1,50 KB" at 1024
  // bytes a KB) and .5, whose 900 bytes make its RZ row; the 2048-byte ".MF" of 00000004 gives
  // "2,00 KB", while 00000002.3 and the lower-case ".mf" of 00000003 make no row of their own in
  // the expected list.
  void SetUp() override {
    Janelas::SetUp();
    Parte("QM510_00000001.1", 1000);
    Parte("QM510_00000001.2", 500);
    Parte("QM510_00000001.4", 36);
    Parte("QM510_00000001.5", 900);
    Parte("QM510_00000002.3", 52);
    Parte("QM510_00000003.mf", 2048);
    Parte("QM720_L_00000004.MF", 2048);
  }
  // Looked up by window and object name on every call, so it reaches the table of the "fmFiles"
  // showing at that moment.
  static QTableWidget* Grade() { return Controle<QTableWidget>("fmFiles", "sgFiles"); }
  static bool Aberta() { return Janela("fmFiles") != nullptr; }
  void ClicaLinha(int linha) {
    // Clicks the centre of the row's first cell inside the viewport, so selection and current row
    // move as with a real mouse click.
    const QRect r = Grade()->visualRect(Grade()->model()->index(linha, 0));
    QTest::mouseClick(Grade()->viewport(), Qt::LeftButton, {}, r.center());
  }
  std::string Campo(const char* nome) {
    return B(formularios_->fmMain->findChild<QLineEdit*>(QLatin1String(nome))->text());
  }
};

TEST_F(Capturas, RowsSortingAndTheChoice) {
  Mostra();
  std::vector<std::string> lista, ordenada, invertida, restaurada;
  Roteiro r;
  // Each sort step's condition compares the grid with the snapshot the step before took, so the
  // next "btTam" click waits until the new order is on screen.
  r.Faz("open", [] { Clica("fmMain", "btFile"); })
      .Passo("listed", Aberta, [&] {
        lista = Linhas(Grade());
        Clica("fmFiles", "btTam");
      })
      .Passo("by size", [&] { return Linhas(Grade()) != lista; }, [&] {
        ordenada = Linhas(Grade());
        Clica("fmFiles", "btTam");
      })
      .Passo("reversed", [&] { return Linhas(Grade()) != ordenada; }, [&] {
        invertida = Linhas(Grade());
        Clica("fmFiles", "btTam");
      })
      .Passo("restored", [&] { return Linhas(Grade()) != invertida; }, [&] {
        restaurada = Linhas(Grade());
        ClicaLinha(0);  // the smallest: the Z report
        Clica("fmFiles", "btAbrir");
      })
      .Passo("closed", [] { return !Aberta(); });
  ASSERT_TRUE(r.Executa()) << r.falha;
  EXPECT_EQ(lista, std::vector<std::string>({"QM510_00000001|TDM|25/12/10 09:30:07|     1,50 KB",
                                             "QM510_00000001|RZ|25/12/10 09:30:07|   900 bytes",
                                             "QM720_L_00000004|MF|25/12/10 09:30:07|     2,00 KB"}));
  // Ascending by size, 900, 1536 and 2048 bytes; a second click reverses it and a third goes back
  // to ascending rather than to the first listing.
  EXPECT_EQ(ordenada, std::vector<std::string>({lista[1], lista[0], lista[2]}));
  EXPECT_EQ(invertida, std::vector<std::string>({lista[2], lista[0], lista[1]}));
  EXPECT_EQ(restaurada, ordenada);
  // Choosing the RZ row and "btAbrir" fills the main window's name and type fields and enables
  // "Decodificar".
  EXPECT_EQ(Campo("edFile"), "QM510_00000001");
  EXPECT_EQ(Campo("edType"), "RZ");
  EXPECT_TRUE(formularios_->fmMain->findChild<QPushButton*>("btRun")->isEnabled());

  // The sort is kept for the next showing.
  std::vector<std::string> denovo;
  Roteiro s;
  s.Faz("open", [] { Clica("fmMain", "btFile"); })
      .Passo("listed", Aberta, [&] {
        denovo = Linhas(Grade());
        Clica("fmFiles", "btCancelar");
      })
      .Passo("closed", [] { return !Aberta(); });
  ASSERT_TRUE(s.Executa()) << s.falha;
  EXPECT_EQ(denovo, ordenada);
  EXPECT_EQ(Campo("edType"), "RZ");  // "Cancelar" changes nothing
}

TEST_F(Capturas, DeletingASet) {
  // A fourth member, .3, joins set 00000001, so deleting its TDM row must remove .1 to .4 but
  // leave .5.
  Parte("QM510_00000001.3", 52);
  Mostra();
  std::vector<std::string> depois;
  // Across the two "btDel" clicks two boxes are raised in all, and the grid drops to two rows only
  // after the second click.
  caixas_.Responde(platform::kIdNo);
  Roteiro r;
  r.Faz("open", [] { Clica("fmMain", "btFile"); })
      .Passo("listed", Aberta, [&] {
        ClicaLinha(0);  // TDM
        Clica("fmFiles", "btDel");
      })
      .Passo("asked", [&] { return caixas_.Todas().size() == 1; }, [&] { Clica("fmFiles", "btDel"); })
      .Passo("deleted", [&] { return Linhas(Grade()).size() == 2; }, [&] {
        depois = Linhas(Grade());
        Clica("fmFiles", "btCancelar");
      })
      .Passo("closed", [] { return !Aberta(); });
  ASSERT_TRUE(r.Executa()) << r.falha;
  ASSERT_EQ(caixas_.Todas().size(), 2u);
  // Yes/No with the second button, No, as default and a warning icon.
  EXPECT_EQ(caixas_.Todas()[0].estilo, platform::kMbYesNo | platform::kMbDefButton2 | platform::kMbIconWarning);
  EXPECT_NE(caixas_.Todas()[0].texto.find("NOME: QM510_00000001\r\n  TIPO: TDM"), std::string::npos);
  EXPECT_EQ(depois, std::vector<std::string>({"QM510_00000001|RZ|25/12/10 09:30:07|   900 bytes",
                                              "QM720_L_00000004|MF|25/12/10 09:30:07|     2,00 KB"}));
  for (const char* e : {"1", "2", "3", "4"}) EXPECT_FALSE(fs::exists(std::string("mfd/QM510_00000001.") + e)) << e;
  EXPECT_TRUE(fs::exists("mfd/QM510_00000001.5"));
  EXPECT_TRUE(fs::exists("mfd/QM510_00000002.3"));  // another set's status member
}

}  // namespace
}  // namespace kestro::ordalix::janelas
