// Message boxes as Qt dialogs.
#include "main/janelas/caixas_qt.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTranslator>

#include "main/janelas/tela.h"
#include "platform/msgbox.h"

namespace kestro::ordalix::janelas {
namespace {

// Turns the platform's style flags into a QMessageBox and returns the platform id of the answer;
// the high nibble picks the icon, the low nibble the buttons.
int Mostra(std::string_view texto, std::string_view legenda, unsigned estilo) {
  QMessageBox::Icon icone = QMessageBox::NoIcon;
  switch (estilo & 0xF0) {
    case platform::kMbIconError: icone = QMessageBox::Critical; break;
    case platform::kMbIconQuestion: icone = QMessageBox::Question; break;
    case platform::kMbIconWarning: icone = QMessageBox::Warning; break;
    case platform::kMbIconInformation: icone = QMessageBox::Information; break;
    default: break;
  }
  // The buttons in the program's language, whatever Qt's own texts are.
  struct Botao {
    QMessageBox::StandardButton qt;
    int id;
    const char* texto;
  };
  const Botao ok{QMessageBox::Ok, platform::kIdOk, "OK"}, cancelar{QMessageBox::Cancel, platform::kIdCancel, "Cancelar"},
      sim{QMessageBox::Yes, platform::kIdYes, "Sim"}, nao{QMessageBox::No, platform::kIdNo, "Não"};
  std::vector<Botao> botoes;
  // Any button set not listed, kMbOk included, gives a lone OK.
  switch (estilo & 0x0F) {
    case platform::kMbOkCancel: botoes = {ok, cancelar}; break;
    case platform::kMbYesNoCancel: botoes = {sim, nao, cancelar}; break;
    case platform::kMbYesNo: botoes = {sim, nao}; break;
    default: botoes = {ok}; break;
  }
  // Parented to the open modal dialog if there is one, else to the active window, so the box opens
  // over the window that asked.
  QWidget* dono = QApplication::activeModalWidget();
  if (dono == nullptr) dono = QApplication::activeWindow();
  QMessageBox caixa(icone, T(legenda), T(texto), QMessageBox::NoButton, dono);
  for (const Botao& b : botoes) caixa.addButton(b.qt)->setText(T(b.texto));
  // kMbDefButton2 picks the second button only when there is one; with a lone OK the default stays
  // on the first.
  const size_t padrao = (estilo & platform::kMbDefButton2) != 0 && botoes.size() > 1 ? 1 : 0;
  caixa.setDefaultButton(botoes[padrao].qt);
  caixa.exec();
  // The clicked button is matched through its standard button and answered with its platform id.
  for (const Botao& b : botoes)
    if (caixa.clickedButton() == caixa.button(b.qt)) return b.id;
  // Closed without a button: Cancel where there is one, else the last button (No or OK).
  for (const Botao& b : botoes)
    if (b.id == platform::kIdCancel) return b.id;
  return botoes.back().id;
}

}  // namespace

void InstalaCaixasQt() {
  // The handler runs on whichever thread asks for a box.
  platform::SetMessageBoxHandler([](std::string_view texto, std::string_view legenda, unsigned estilo) {
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object nothing is shown, and the answer is OK.
    if (app == nullptr) return platform::kIdOk;
    if (QThread::currentThread() == app->thread()) return Mostra(texto, legenda, estilo);
    // If the queued call cannot be made, the answer stays Cancel.
    int resultado = platform::kIdCancel;
    const std::string t(texto), l(legenda);
    // The asking thread blocks until the application's thread has shown and answered the box,
    // which keeps the by-reference captures alive for the call.
    QMetaObject::invokeMethod(app, [&] { resultado = Mostra(t, l, estilo); }, Qt::BlockingQueuedConnection);
    return resultado;
  });
}

void RemoveCaixasQt() { platform::SetMessageBoxHandler({}); }

bool InstalaTraducaoQt() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  // Parented to the application so it lives as long as the application; deleted at once when
  // loading fails, since it is then never installed.
  auto* traducao = new QTranslator(app);
  if (!traducao->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete traducao;
    return false;
  }
  return QCoreApplication::installTranslator(traducao);
}

}  // namespace kestro::ordalix::janelas
