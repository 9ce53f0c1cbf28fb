// Message boxes as Qt dialogs.
#include "main/janelas/caixas_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "main/janelas/tela.h"
#include "platform/msgbox.h"

namespace kestro::ordalix::janelas {
namespace {

int Mostra(std::string_view texto, std::string_view legenda, unsigned estilo) {
  QMessageBox::Icon icone = QMessageBox::NoIcon;
  switch (estilo & 0xF0) {
    case platform::kMbIconError: icone = QMessageBox::Critical; break;
    case platform::kMbIconQuestion: icone = QMessageBox::Question; break;
    case platform::kMbIconWarning: icone = QMessageBox::Warning; break;
    case platform::kMbIconInformation: icone = QMessageBox::Information; break;
    default: break;
  }
  struct Botao {
    QMessageBox::StandardButton qt;
    int id;
  };
  std::vector<Botao> botoes;
  switch (estilo & 0x0F) {
    case platform::kMbOkCancel: botoes = {{QMessageBox::Ok, platform::kIdOk}, {QMessageBox::Cancel, platform::kIdCancel}}; break;
    case platform::kMbYesNoCancel:
      botoes = {{QMessageBox::Yes, platform::kIdYes}, {QMessageBox::No, platform::kIdNo}, {QMessageBox::Cancel, platform::kIdCancel}};
      break;
    case platform::kMbYesNo: botoes = {{QMessageBox::Yes, platform::kIdYes}, {QMessageBox::No, platform::kIdNo}}; break;
    default: botoes = {{QMessageBox::Ok, platform::kIdOk}}; break;
  }
  QWidget* dono = QApplication::activeModalWidget();
  if (dono == nullptr) dono = QApplication::activeWindow();
  QMessageBox caixa(icone, T(legenda), T(texto), QMessageBox::NoButton, dono);
  for (const Botao& b : botoes) caixa.addButton(b.qt);
  const size_t padrao = (estilo & platform::kMbDefButton2) != 0 && botoes.size() > 1 ? 1 : 0;
  caixa.setDefaultButton(botoes[padrao].qt);
  caixa.exec();
  for (const Botao& b : botoes)
    if (caixa.clickedButton() == caixa.button(b.qt)) return b.id;
  // Closed without a button: Cancel where there is one, else the last button (No or OK).
  for (const Botao& b : botoes)
    if (b.id == platform::kIdCancel) return b.id;
  return botoes.back().id;
}

}  // namespace

void InstalaCaixasQt() {
  platform::SetMessageBoxHandler([](std::string_view texto, std::string_view legenda, unsigned estilo) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return platform::kIdOk;
    if (QThread::currentThread() == app->thread()) return Mostra(texto, legenda, estilo);
    int resultado = platform::kIdCancel;
    const std::string t(texto), l(legenda);
    QMetaObject::invokeMethod(app, [&] { resultado = Mostra(t, l, estilo); }, Qt::BlockingQueuedConnection);
    return resultado;
  });
}

void RemoveCaixasQt() { platform::SetMessageBoxHandler({}); }

}  // namespace kestro::ordalix::janelas
