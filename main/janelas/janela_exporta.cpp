// The Zemic export window.
#include "main/janelas/janela_exporta.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include "main/janelas/formularios.h"
#include "main/janelas/tela.h"
#include "main/zemic.h"
#include "platform/msgbox.h"
#include "platform/paths.h"

namespace kestro::ordalix::janelas {
namespace {

// A marked cell holds exactly this text; Marcada compares against it, and unmarking writes an
// empty cell.
const char kMarca[] = "    X    ";

}  // namespace

TfmExport::TfmExport(Formularios& f) : f_(f) {
  setObjectName(QStringLiteral("fmExport"));
  setWindowTitle(QStringLiteral("Ordalix"));
  auto* titulo = Titulo(this, "Exportar Arquivos para o Zemic");
  auto* lbPath = Botao(this, "lbPath", "Salvar em:");
  lbPath->setFlat(true);
  edPath_ = new QLineEdit(this);
  edPath_->setObjectName(QStringLiteral("edPath"));
  sgFiles_ = NovaGrade(this, "sgFiles", {{" Exportar ", 70}, {" Arquivo ", 230}, {" Tipo ", 60}, {" Status ", 0}});
  sgFiles_->setSelectionBehavior(QAbstractItemView::SelectItems);  // a mark is a cell of its own
  ckTodos_ = new QCheckBox(T("Todos"), this);
  ckTodos_->setObjectName(QStringLiteral("ckTodos"));
  btRun_ = Botao(this, "btRun", "Exportar");
  btStop_ = Botao(this, "btStop", "Parar", false);
  btSair_ = Botao(this, "btSair", "Fechar");

  auto* caminho = new QHBoxLayout;
  caminho->addWidget(lbPath);
  caminho->addWidget(edPath_, 1);
  auto* botoes = new QHBoxLayout;
  botoes->addWidget(ckTodos_);
  botoes->addStretch();
  for (QPushButton* bt : {btRun_, btStop_, btSair_}) botoes->addWidget(bt);
  auto* tudo = new QVBoxLayout(this);
  tudo->addWidget(titulo);
  tudo->addLayout(caminho);
  tudo->addWidget(sgFiles_);
  tudo->addLayout(botoes);
  resize(560, 340);

  connect(lbPath, &QPushButton::clicked, this, [this] { lbPathClick(); });
  // Only clicks on the "Exportar" column toggle a mark; other columns just move the current cell.
  connect(sgFiles_, &QTableWidget::cellClicked, this, [this](int, int coluna) {
    if (coluna == 0) SelectExport();
  });
  connect(ckTodos_, &QCheckBox::clicked, this, [this] { ckTodosClick(); });
  connect(btRun_, &QPushButton::clicked, this, [this] { btRunClick(); });
  // Only raises the flag; btRunClick sees it when it reaches the next row.
  connect(btStop_, &QPushButton::clicked, this, [this] { parar_ = true; });
  connect(btSair_, &QPushButton::clicked, this, &TfmExport::reject);
}

// The grid keeps at least one row even for an empty list, but datas_ holds one entry per real row
// and every loop here runs over datas_, so that blank row is never toggled or exported; each real
// row starts marked with an empty status.
void TfmExport::Preenche(const std::vector<LinhaCaptura>& linhas) {
  sgFiles_->clearContents();
  sgFiles_->setRowCount(std::max<int>(1, static_cast<int>(linhas.size())));
  datas_.clear();
  for (size_t r = 0; r < linhas.size(); ++r) {
    const int l = static_cast<int>(r);
    Define(l, 0, kMarca);
    Define(l, 1, linhas[r][0]);
    Define(l, 2, linhas[r][1]);
    Define(l, 3, "");
    datas_.push_back(linhas[r][2]);
  }
  ckTodos_->setChecked(true);
}

std::string TfmExport::Celula(int linha, int coluna) const {
  const QTableWidgetItem* item = sgFiles_->item(linha, coluna);
  // A cell never set reads as empty, as the blank row's cells do.
  return item != nullptr ? B(item->text()) : std::string();
}

void TfmExport::Define(int linha, int coluna, const std::string& texto) {
  auto* item = new QTableWidgetItem(T(texto));
  if (coluna == 0) item->setTextAlignment(Qt::AlignCenter);
  sgFiles_->setItem(linha, coluna, item);
}

bool TfmExport::Marcada(int linha) const { return Celula(linha, 0) == kMarca; }

void TfmExport::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  sgFiles_->clearSelection();
}

void TfmExport::closeEvent(QCloseEvent* e) {
  if (!btSair_->isEnabled()) {
    e->ignore();  // no closing while an export goes on
    return;
  }
  QDialog::closeEvent(e);
}

// Escape lands here too; while an export runs "Fechar" is disabled and the dialog stays open.
void TfmExport::reject() {
  if (btSair_->isEnabled()) QDialog::reject();
}

void TfmExport::keyReleaseEvent(QKeyEvent* e) {
  // Return, Enter or Space on the mark column toggles the current row as a click there does; the
  // key still goes on to QDialog.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) &&
      sgFiles_->currentColumn() == 0)
    SelectExport();
  QDialog::keyReleaseEvent(e);
}

void TfmExport::lbPathClick() {
  const QString inicio = edPath_->text().isEmpty() ? QDir::currentPath() : edPath_->text();
  QString pasta = QFileDialog::getExistingDirectory(this, T("Salvar em"), inicio);
  if (pasta.isEmpty()) return;
  // A chosen folder always ends in "/", e.g. "/home/op/zemic" becomes "/home/op/zemic/".
  if (!pasta.endsWith(QLatin1Char('/'))) pasta += QLatin1Char('/');
  edPath_->setText(pasta);
}

void TfmExport::SelectExport() {
  const int r = sgFiles_->currentRow();
  // A current row of -1, or the blank row of an empty list, is ignored.
  if (r < 0 || r >= static_cast<int>(datas_.size())) return;
  Define(r, 0, Marcada(r) ? "" : kMarca);
  VerificaTodos();
}

void TfmExport::VerificaTodos() {
  // Ticked only when there is at least one row and all are marked; the box's signals are blocked
  // while it is set.
  bool todas = !datas_.empty();
  for (int r = 0; r < static_cast<int>(datas_.size()); ++r) todas = todas && Marcada(r);
  const QSignalBlocker semClique(ckTodos_);
  ckTodos_->setChecked(todas);
}

void TfmExport::ckTodosClick() {
  // "clicked" arrives after the box has changed state, so its new state is written to every row's
  // mark.
  for (int r = 0; r < static_cast<int>(datas_.size()); ++r) Define(r, 0, ckTodos_->isChecked() ? kMarca : "");
}

void TfmExport::btRunClick() {
  const std::string pasta = edPath_->text().toStdString();  // a folder as the file system spells it
  if (pasta.empty() || !platform::FolderExists(pasta)) {
    Caixa("Diretório inválido!", platform::kMbOk | platform::kMbIconError);
    return;
  }
  // A disabled "Fechar" is what closeEvent and reject read as an export under way.
  btSair_->setEnabled(false);
  btStop_->setEnabled(true);
  parar_ = false;
  sgFiles_->clearSelection();
  // The question handed to ExportaConjunto: Yes, No or Cancel, with No as default.
  const Pergunta pergunta = [](const std::string& texto) {
    return Caixa(texto, platform::kMbYesNoCancel | platform::kMbDefButton2 | platform::kMbIconWarning);
  };
  try {
    for (int r = 0; r < static_cast<int>(datas_.size()); ++r) {
      // Each row becomes current as it is reached, so the grid follows the progress.
      sgFiles_->setCurrentCell(r, 3);
      if (parar_) {
        Define(r, 3, "Interrompido");
        break;
      }
      const std::string status = Celula(r, 3);
      if (!Marcada(r)) {
        // "Não marcado" is written only over an empty status, so an unmarked row keeps a result
        // from an earlier press.
        if (status.empty()) Define(r, 3, "Não marcado");
        continue;
      }
      // Rows finished in an earlier press are skipped; only empty, "Interrompido" and "Não
      // marcado" rows are exported, so pressing "Exportar" after "Parar" resumes at the
      // interrupted row.
      if (!status.empty() && status != "Interrompido" && status != "Não marcado") continue;
      Define(r, 3, "Exportando...");
      QCoreApplication::processEvents();  // "Parar" may be pressed between two rows
      QThread::msleep(100);
      const ResultadoLinha resultado = ExportaConjunto(pasta, Celula(r, 1), Celula(r, 2), datas_[static_cast<size_t>(r)], pergunta);
      Define(r, 3, resultado.status);
      if (resultado.interrompe) break;
    }
  } catch (...) {
    btSair_->setEnabled(true);
    btStop_->setEnabled(false);
    throw;
  }
  sgFiles_->setCurrentCell(0, 3);
  btStop_->setEnabled(false);
  btSair_->setEnabled(true);
  Caixa("Processo Concluído", platform::kMbOk | platform::kMbIconInformation);
}

}  // namespace kestro::ordalix::janelas
