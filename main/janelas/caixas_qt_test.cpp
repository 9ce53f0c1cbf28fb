// The program's message boxes: a box asked for on another thread (as the run's, the
// engine's) is shown on the window's thread, which goes on handling its events meanwhile,
// and its answer goes back; the caption, icon, buttons and default are the flags'.
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <thread>

#include "main/janelas/caixas_qt.h"
#include "main/janelas/teste_janelas.h"

namespace kestro::ordalix::janelas {
namespace {

using namespace roteiro;

QMessageBox* CaixaAberta() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMessageBox*>(w); m != nullptr && m->isVisible()) return m;
  return nullptr;
}

TEST(CaixasQt, ABoxOfAnotherThreadIsShownOnTheWindowsThread) {
  teste::Aplicacao();
  InstalaCaixasQt();
  std::atomic<int> resposta{-1};
  std::thread outra;
  int tiques = 0;
  QTimer relogio;  // the window's thread goes on while the box waits for its answer
  QObject::connect(&relogio, &QTimer::timeout, [&tiques] { ++tiques; });
  relogio.start(5);
  QString titulo, texto;
  QMessageBox::Icon icone = QMessageBox::NoIcon;
  bool padraoNao = false;
  int botoes = 0;
  QStringList textos;
  Roteiro r;
  r.Faz("ask", [&] {
     outra = std::thread([&resposta] {
       resposta = platform::ShowMessageBox("Erro no Setup", "Ordalix",
                                           platform::kMbYesNoCancel | platform::kMbDefButton2 | platform::kMbIconWarning);
     });
   })
      .Passo("shown", [] { return CaixaAberta() != nullptr; }, [&] {
        QMessageBox* m = CaixaAberta();
        titulo = m->windowTitle();
        texto = m->text();
        icone = m->icon();
        botoes = static_cast<int>(m->buttons().size());
        padraoNao = m->defaultButton() == m->button(QMessageBox::No);
        for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) textos << m->button(b)->text();
        tiques = 0;
      })
      .Passo("still handling events", [&tiques] { return tiques > 3; },
             [] { Clica(CaixaAberta()->button(QMessageBox::Cancel)); })
      .Passo("answered", [&resposta] { return resposta != -1; });
  ASSERT_TRUE(r.Executa()) << r.falha;
  outra.join();
  EXPECT_EQ(resposta, platform::kIdCancel);
  EXPECT_EQ(titulo, QStringLiteral("Ordalix"));
  EXPECT_EQ(texto, QStringLiteral("Erro no Setup"));
  EXPECT_EQ(icone, QMessageBox::Warning);
  EXPECT_EQ(botoes, 3);
  EXPECT_EQ(textos, (QStringList{"Sim", QString::fromUtf8("N\xC3\xA3o"), "Cancelar"}));
  EXPECT_TRUE(padraoNao);

  // On the window's thread itself: the default button answers Enter; the text is shown as
  // Windows-1252 read for display.
  resposta = -1;
  Roteiro s;
  s.Passo("shown", [] { return CaixaAberta() != nullptr; }, [&texto] {
     texto = CaixaAberta()->text();
     QTest::keyClick(CaixaAberta(), Qt::Key_Return);
   });
  ASSERT_TRUE(s.Executa([&resposta] {
    resposta = platform::ShowMessageBox("Arquivo não encontrado.", "Ordalix",
                                        platform::kMbYesNo | platform::kMbDefButton2 | platform::kMbIconError);
  })) << s.falha;
  EXPECT_EQ(resposta, platform::kIdNo);
  EXPECT_EQ(texto, QString::fromUtf8("Arquivo n\xC3\xA3o encontrado."));
  RemoveCaixasQt();
}

// Qt's own windows (the file dialogs) speak Portuguese too.
TEST(CaixasQt, QtsOwnTextsInPortuguese) {
  teste::Aplicacao();
  ASSERT_TRUE(InstalaTraducaoQt()) << "Qt's Portuguese translation (qt6-translations-l10n) is missing";
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Open"));
}

}  // namespace
}  // namespace kestro::ordalix::janelas
