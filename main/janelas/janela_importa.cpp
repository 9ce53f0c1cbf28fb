// The Zemic import window and its path popup.
#include "main/janelas/janela_importa.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "main/janelas/formularios.h"
#include "main/janelas/tela.h"
#include "main/zemic.h"
#include "platform/msgbox.h"

namespace kestro::ordalix::janelas {
namespace {

// Grid column indexes in display order, the last holding the name the set was stored under.
enum Coluna { kLocal, kNome, kTipo, kStatus, kArmazenado };

}  // namespace

TfmImport::TfmImport(Formularios& f) : f_(f) {
  setObjectName(QStringLiteral("fmImport"));
  setWindowTitle(QStringLiteral("Kestro Ordalix"));
  auto* titulo = Titulo(this, "Importar Arquivos do Zemic");
  sgFiles_ = NovaGrade(this, "sgFiles", {{" Local ", 150}, {" Arquivo Zemic ", 180}, {" Tipo ", 45}, {" Status ", 110},
                                         {" Arquivo Ordalix ", 0}});
  sgFiles_->setSelectionMode(QAbstractItemView::ContiguousSelection);  // "Remover" takes a range
  btAdd_ = Botao(this, "btAdd", "Adicionar");
  btRem_ = Botao(this, "btRem", "Remover", false);
  btRun_ = Botao(this, "btRun", "Importar", false);
  btStop_ = Botao(this, "btStop", "Parar", false);
  btSair_ = Botao(this, "btSair", "Fechar");
  auto* botoes = new QHBoxLayout;
  for (QPushButton* bt : {btAdd_, btRem_}) botoes->addWidget(bt);
  botoes->addStretch();
  for (QPushButton* bt : {btRun_, btStop_, btSair_}) botoes->addWidget(bt);
  auto* tudo = new QVBoxLayout(this);
  tudo->addWidget(titulo);
  tudo->addWidget(sgFiles_);
  tudo->addLayout(botoes);
  resize(640, 340);

  // The default chooser lists existing files in the current directory filtered to the three Zemic
  // extensions; as a public member it can be swapped for another source of paths.
  escolheArquivos = [this] {
    QFileDialog dialogo(this, QString(), QDir::currentPath(), T("Binários Zemic (*.MF *.MFD *.RZ)"));
    dialogo.setFileMode(QFileDialog::ExistingFiles);
    return dialogo.exec() == Accepted ? dialogo.selectedFiles() : QStringList();
  };
  connect(btAdd_, &QPushButton::clicked, this, [this] { AdicionaArquivos(escolheArquivos()); });
  connect(btRem_, &QPushButton::clicked, this, [this] { btRemClick(); });
  connect(btRun_, &QPushButton::clicked, this, [this] { btRunClick(); });
  connect(btStop_, &QPushButton::clicked, this, [this] { parar_ = true; });
  // "Fechar" ends with Accepted when any container was imported during this showing, otherwise
  // Rejected.
  connect(btSair_, &QPushButton::clicked, this, [this] { done(importou_ ? Accepted : Rejected); });
  // Pressing a cell opens the path popup level with that cell's centre.
  connect(sgFiles_, &QTableWidget::cellPressed, this, [this](int linha, int coluna) {
    MostraCaminho(sgFiles_->visualRect(sgFiles_->model()->index(linha, coluna)).center().y());
  });
}

// Every showing starts over: one blank row, no real rows, nothing imported.
void TfmImport::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  sgFiles_->clearContents();
  sgFiles_->setRowCount(1);
  linhas_ = 0;
  importou_ = false;
  VerificaBt();
}

void TfmImport::closeEvent(QCloseEvent* e) {
  if (!btSair_->isEnabled()) {
    e->ignore();  // no closing while an import goes on
    return;
  }
  QDialog::closeEvent(e);
}

void TfmImport::reject() {
  // Escape ends like "Fechar", but not while an import runs.
  if (btSair_->isEnabled()) done(importou_ ? Accepted : Rejected);
}

std::string TfmImport::Celula(int linha, int coluna) const {
  const QTableWidgetItem* item = sgFiles_->item(linha, coluna);
  return item != nullptr ? B(item->text()) : std::string();
}

void TfmImport::Define(int linha, int coluna, const std::string& texto) {
  sgFiles_->setItem(linha, coluna, new QTableWidgetItem(T(texto)));
}

void TfmImport::VerificaBt() {
  btAdd_->setEnabled(true);
  // "Remover" and "Importar" need at least one real row.
  btRem_->setEnabled(linhas_ > 0);
  btRun_->setEnabled(linhas_ > 0);
}

void TfmImport::AdicionaArquivos(const QStringList& arquivos) {
  for (const QString& a : arquivos) {
    // The folder and name are the operator's, kept as the file system spells them.
    const int barra = a.lastIndexOf(QLatin1Char('/'));
    const int ponto = a.lastIndexOf(QLatin1Char('.'));
    // A path with no dot, or whose last dot lies in a folder name such as "/a.b/arquivo", is left
    // out.
    if (ponto < 0 || ponto < barra) continue;
    const QString pasta = barra < 0 ? QString() : a.left(barra);
    const QString nome = a.mid(barra + 1, ponto - barra - 1);
    const QString tipo = a.mid(ponto + 1);
    // The comparison is case-sensitive, so ".mf" or ".Rz" files are left out.
    if (tipo != QLatin1String("MF") && tipo != QLatin1String("MFD") && tipo != QLatin1String("RZ")) continue;
    bool repetido = false;
    // A file counts as a duplicate when a listed row has the same name and type, even from another
    // folder.
    for (int r = 0; r < linhas_ && !repetido; ++r)
      repetido = sgFiles_->item(r, kNome)->text() == nome && sgFiles_->item(r, kTipo)->text() == tipo;
    if (repetido) continue;
    // The first row added fills the blank row showEvent left; later ones are appended.
    if (linhas_ > 0) sgFiles_->insertRow(sgFiles_->rowCount());
    const int r = linhas_++;
    int coluna = 0;
    // Status and stored name start empty, which btRunClick treats as not yet imported.
    for (const QString& texto : {pasta, nome, tipo, QString(), QString()})
      sgFiles_->setItem(r, coluna++, new QTableWidgetItem(texto));
  }
  VerificaBt();
}

QString TfmImport::Caminho(int linha) const {
  return sgFiles_->item(linha, kLocal)->text() + QLatin1Char('/') + sgFiles_->item(linha, kNome)->text() +
         QLatin1Char('.') + sgFiles_->item(linha, kTipo)->text();
}

void TfmImport::btRemClick() {
  // With contiguous selection one range is taken and n is clamped to the real rows: with three
  // rows and rows 1 and 2 selected, topo 1 and n 2 remove both and leave linhas_ at 1; a range
  // starting on the blank row removes nothing.
  const QList<QTableWidgetSelectionRange> faixas = sgFiles_->selectedRanges();
  if (faixas.isEmpty() || linhas_ == 0) return;
  const int topo = faixas.front().topRow();
  const int n = std::min(faixas.front().rowCount(), linhas_ - topo);
  if (topo >= linhas_ || n <= 0) return;
  // Each removal shifts the next row up to topo, so the same index is removed n times.
  for (int i = 0; i < n; ++i) sgFiles_->removeRow(topo);
  linhas_ -= n;
  // The grid never goes empty: one blank row is put back.
  if (sgFiles_->rowCount() == 0) sgFiles_->setRowCount(1);
  VerificaBt();
}

void TfmImport::MostraCaminho(int yMouse) {
  const int r = sgFiles_->currentRow();
  // No popup for the blank row or for a row without a folder.
  if (r < 0 || r >= linhas_ || sgFiles_->item(r, kLocal)->text().isEmpty()) return;
  f_.fmPath->Mostra(Caminho(r), pos() + QPoint(94, 88 + yMouse));
}

void TfmImport::btRunClick() {
  btAdd_->setEnabled(false);
  btRem_->setEnabled(false);
  btSair_->setEnabled(false);
  btStop_->setEnabled(true);
  // A disabled "Fechar" blocks closeEvent and reject until the loop is over.
  parar_ = false;
  const Pergunta pergunta = [](const std::string& texto) {
    return Caixa(texto, platform::kMbYesNoCancel | platform::kMbDefButton2 | platform::kMbIconWarning);
  };
  for (int r = 0; r < linhas_; ++r) {
    sgFiles_->setCurrentCell(r, kStatus);
    QCoreApplication::processEvents();  // "Parar" may be pressed between two rows
    // The row reached when the flag is seen gets "Cancelado"; rows after it keep whatever status
    // they had.
    if (parar_) {
      Define(r, kStatus, "Cancelado");
      break;
    }
    // Rows already imported are skipped, so a second press only tries the others.
    if (Celula(r, kStatus) == "Importado") continue;
    Define(r, kStatus, "Importando...");
    const ResultadoLinha resultado = ImportaContainer(f_.ambiente().componentes.driver, Caminho(r).toStdString(),
                                                      Celula(r, kTipo), Celula(r, kNome), pergunta);
    Define(r, kStatus, resultado.status);
    if (!resultado.armazenado.empty()) Define(r, kArmazenado, resultado.armazenado);
    // Stays true once any row imports, even if later rows fail.
    importou_ = importou_ || resultado.importado;
    if (resultado.interrompe) break;
  }
  // Re-enables "Adicionar" and, when rows remain, "Remover" and "Importar".
  VerificaBt();
  btStop_->setEnabled(false);
  btSair_->setEnabled(true);
  Caixa("Processo Concluído", platform::kMbOk | platform::kMbIconInformation);
}

TfmPath::TfmPath() {
  setObjectName(QStringLiteral("fmPath"));
  // As a Qt popup it also closes when the mouse is pressed outside it; otherwise the single-shot
  // timer closes it after 5000 ms.
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  auto* painel = new QFrame(this);
  painel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  lbPath_ = new QLabel(painel);
  lbPath_->setObjectName(QStringLiteral("lbPath"));
  (new QHBoxLayout(painel))->addWidget(lbPath_);
  auto* tudo = new QHBoxLayout(this);
  tudo->setContentsMargins(0, 0, 0, 0);
  tudo->addWidget(painel);
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  timer_->setInterval(5000);
  connect(timer_, &QTimer::timeout, this, &QDialog::close);
}

void TfmPath::Mostra(const QString& caminho, const QPoint& canto) {
  lbPath_->setText(caminho);
  adjustSize();
  // Width fitted to the path's pixel width plus 24; the height comes from adjustSize.
  resize(lbPath_->fontMetrics().horizontalAdvance(caminho) + 8 + 16, height());
  move(canto);
  show();
}

void TfmPath::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The five seconds count from each showing.
  timer_->start();
}

}  // namespace kestro::ordalix::janelas
