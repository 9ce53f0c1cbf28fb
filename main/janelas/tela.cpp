// Texts, boxes and controls of the windows.
#include "main/janelas/tela.h"

#include <QPushButton>

#include "platform/codepage.h"
#include "platform/msgbox.h"

namespace kestro::ordalix::janelas {

QString T(std::string_view texto) {
  return QString::fromStdString(platform::Cp1252ToUtf8(texto)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string B(const QString& texto) {
  QString t = texto;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return platform::Utf8ToCp1252(t.toStdString());
}

int Caixa(const std::string& texto, unsigned estilo) { return platform::ShowMessageBox(texto, "Ordalix", estilo); }

QPushButton* Botao(QWidget* pai, const char* nome, std::string_view legenda, bool habilitado) {
  auto* bt = new QPushButton(T(legenda), pai);
  bt->setObjectName(QString::fromLatin1(nome));
  bt->setEnabled(habilitado);
  bt->setAutoDefault(false);
  return bt;
}

}  // namespace kestro::ordalix::janelas
