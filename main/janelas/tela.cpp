// Texts, boxes and controls of the windows.
#include "main/janelas/tela.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "platform/codepage.h"
#include "platform/msgbox.h"

namespace kestro::ordalix::janelas {

// The bytes are read as Windows-1252 and turned into UTF-8, then each CR LF pair becomes a single
// line break, so "a\r\nb" shows as two lines "a" and "b"; a lone CR is left as it is.
QString T(std::string_view texto) {
  return QString::fromStdString(platform::Cp1252ToUtf8(texto)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string B(const QString& texto) {
  QString t = texto;
  // CR LF is collapsed to LF before every LF is widened, so a text that already holds CR LF is not
  // doubled to CR CR LF: "a\r\nb\nc" comes out as "a\r\nb\r\nc".
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return platform::Utf8ToCp1252(t.toStdString());
}

// Decoding uses the file system's local 8-bit encoding, and BytesDoNome encodes back the same way,
// so a shown name turns back into the bytes it came from.
QString NomeArquivo(std::string_view nome) { return QFile::decodeName(QByteArray(nome.data(), static_cast<qsizetype>(nome.size()))); }

std::string BytesDoNome(const QString& nome) { return QFile::encodeName(nome).toStdString(); }

int Caixa(const std::string& texto, unsigned estilo) { return platform::ShowMessageBox(texto, "Ordalix", estilo); }

// The object name is what the scripts find the button by, and with auto-default off it does not
// become the dialog's default button when focused, so Enter does not press it.
QPushButton* Botao(QWidget* pai, const char* nome, std::string_view legenda, bool habilitado) {
  auto* bt = new QPushButton(T(legenda), pai);
  bt->setObjectName(QString::fromLatin1(nome));
  bt->setEnabled(habilitado);
  bt->setAutoDefault(false);
  return bt;
}

QLabel* Titulo(QWidget* pai, std::string_view texto) {
  auto* l = new QLabel(T(texto), pai);
  QFont fonte = l->font();
  fonte.setBold(true);
  l->setFont(fonte);
  return l;
}

QTableWidget* NovaGrade(QWidget* pai, const char* nome, std::initializer_list<Coluna> colunas) {
  // The grid starts with exactly one row; the window that owns it sets the row count when it fills
  // it.
  auto* g = new QTableWidget(1, static_cast<int>(colunas.size()), pai);
  g->setObjectName(QString::fromLatin1(nome));
  QStringList titulos;
  int c = 0;
  for (const Coluna& coluna : colunas) {
    titulos << T(coluna.titulo);
    // Widths go to the columns in the order the titles are listed, the first entry to column 0.
    g->setColumnWidth(c++, coluna.largura);
  }
  g->setHorizontalHeaderLabels(titulos);
  g->verticalHeader()->hide();
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setWordWrap(false);
  g->horizontalHeader()->setStretchLastSection(true);
  g->horizontalHeader()->setHighlightSections(false);
  return g;
}

}  // namespace kestro::ordalix::janelas
