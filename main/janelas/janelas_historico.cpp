// The history windows.
#include "main/janelas/janelas_historico.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

#include "main/historico.h"
#include "main/janelas/figuras.h"
#include "main/janelas/formularios.h"
#include "main/janelas/janela_resultado.h"
#include "main/janelas/tela.h"
#include "main/resultado_decodificacao.h"
#include "platform/msgbox.h"

namespace kestro::ordalix::janelas {
namespace {

// Item-data role holding each tree node's number from MontaArvore; records are tied to their
// serial node by this number rather than by pointer or text.
constexpr int kPapelNo = Qt::UserRole;

}  // namespace

TfmChoiceResult::TfmChoiceResult(Formularios& f) : f_(f) {
  setObjectName(QStringLiteral("fmChoiceResult"));
  setWindowTitle(QStringLiteral("Ordalix"));
  auto* btFile = Botao(this, "btFile", "Selecionar...");
  btRes_ = Botao(this, "btRes", "Última Decodificação", false);
  auto* btSair = Botao(this, "btSair", "Cancelar");
  auto* tudo = new QVBoxLayout(this);
  for (QPushButton* bt : {btFile, btRes_, btSair}) {
    bt->setMinimumHeight(32);
    tudo->addWidget(bt);
  }
  // The records window is placed 295 pixels left and 135 up from this dialog and run modally, so
  // this lambda returns only once it closes.
  connect(btFile, &QPushButton::clicked, this, [this] {
    TfmFilesResult& arquivos = *f_.fmFilesResult;
    arquivos.move(pos() - QPoint(295, 135));
    arquivos.exec();
  });
  connect(btRes_, &QPushButton::clicked, this, [this] {
    // The last run is loaded into the result window before exec, which blocks until that window
    // closes.
    f_.fmNFPfiles->MostraUltimo();
    f_.fmNFPfiles->exec();
  });
  connect(btSair, &QPushButton::clicked, this, &QDialog::reject);
  setFixedWidth(260);
}

void TfmChoiceResult::HabilitaUltimo(bool habilita) { btRes_->setEnabled(habilita); }

// Each showing of this dialog flags the records window for rebuilding, so records written since
// the previous showing appear the next time it opens.
void TfmChoiceResult::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  f_.fmFilesResult->PedeReconstrucao();
}

TfmFilesResult::TfmFilesResult(Formularios& f) : f_(f) {
  setObjectName(QStringLiteral("fmFilesResult"));
  setWindowTitle(QStringLiteral("Ordalix"));
  tvFiles_ = new QTreeWidget(this);
  tvFiles_->setObjectName(QStringLiteral("tvFiles"));
  tvFiles_->setHeaderHidden(true);
  lvFiles_ = new QListWidget(this);
  lvFiles_->setObjectName(QStringLiteral("lvFiles"));
  btOpen_ = Botao(this, "btOpen", "Abrir", false);
  btDel_ = Botao(this, "btDel", "Excluir", false);
  auto* btSair = Botao(this, "btSair", "Cancelar");
  auto* grade = new QGridLayout;
  grade->addWidget(new QLabel(T("ECFs:"), this), 0, 0);
  grade->addWidget(new QLabel(T("Decodificações:"), this), 0, 1);
  grade->addWidget(tvFiles_, 1, 0);
  grade->addWidget(lvFiles_, 1, 1);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  for (QPushButton* bt : {btOpen_, btDel_, btSair}) botoes->addWidget(bt);
  auto* tudo = new QVBoxLayout(this);
  tudo->addLayout(grade);
  tudo->addLayout(botoes);
  resize(520, 340);
  // Swaps icons: the node left gets figure 0 back, the new current node gets figure 1, then the
  // list follows the new node.
  connect(tvFiles_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* atual, QTreeWidgetItem* antes) {
    if (antes != nullptr) antes->setIcon(0, QIcon(FiguraHistorico(0)));
    if (atual != nullptr) atual->setIcon(0, QIcon(FiguraHistorico(1)));
    tvFilesChange();
  });
  connect(lvFiles_, &QListWidget::currentRowChanged, this, [this] { lvFilesChange(); });
  // A double click on a record acts as Abrir.
  connect(lvFiles_, &QListWidget::itemDoubleClicked, this, [this] { btOpenClick(); });
  connect(btOpen_, &QPushButton::clicked, this, [this] { btOpenClick(); });
  connect(btDel_, &QPushButton::clicked, this, [this] { btDelClick(); });
  connect(btSair, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmFilesResult::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Rebuilds only when flagged; reopened within one showing of the choice dialog, this window
  // keeps its tree, list and entradas_ as left, deletions included.
  if (!reconstroi_) return;
  reconstroi_ = false;
  MontaArvore();
}

// Numbers nodes in creation order: with models A (series s1, s2) and B (series s3), Saida is 0, A
// 1, s1 2, s2 3, B 4, s3 5. Records are pushed series by series, so those of one series are
// contiguous in entradas_.
void TfmFilesResult::MontaArvore() {
  entradas_.clear();
  lvFiles_->clear();
  tvFiles_->clear();
  selecionado_.clear();
  int contador = 0;
  const auto no = [&contador](QTreeWidgetItem* item, const std::string& texto) {
    item->setText(0, T(texto));
    item->setIcon(0, QIcon(FiguraHistorico(0)));
    item->setData(0, kPapelNo, contador++);
    return item;
  };
  QTreeWidgetItem* raiz = no(new QTreeWidgetItem(tvFiles_), "Saida");
  for (const ModeloHistorico& m : ListaHistorico()) {
    QTreeWidgetItem* modelo = no(new QTreeWidgetItem(raiz), m.nome);
    for (const SerieHistorico& s : m.series) {
      QTreeWidgetItem* serie = no(new QTreeWidgetItem(modelo), s.nome);
      // Each record keeps its series node's number; root and model nodes get no records, so
      // selecting them shows an empty list.
      for (const RegistroHistorico& r : s.registros)
        entradas_.push_back({serie->data(0, kPapelNo).toInt(), r.texto, r.caminho});
    }
  }
  // Open and delete stay off until a record row is chosen.
  tvFiles_->expandAll();
  btOpen_->setEnabled(false);
  btDel_->setEnabled(false);
}

void TfmFilesResult::tvFilesChange() {
  // The list is cleared first, so a node without records leaves it empty; primeira_ then keeps its
  // old value, unused since no row is current.
  lvFiles_->clear();
  const QTreeWidgetItem* atual = tvFiles_->currentItem();
  if (atual == nullptr) return;
  const int no = atual->data(0, kPapelNo).toInt();
  bool primeira = true;
  for (size_t i = 0; i < entradas_.size(); ++i) {
    if (entradas_[i].no != no) continue;
    // Only the first match sets primeira_; since a series' records are contiguous, list row k is
    // entradas_[primeira_ + k].
    if (primeira) primeira_ = i, primeira = false;
    lvFiles_->addItem(new QListWidgetItem(QIcon(FiguraHistorico(2)), T(entradas_[i].texto)));
  }
  lvFilesChange();
}

// With primeira_ 3, row 1 selects entradas_[4]; row -1 (no current row) or an index past the end
// disables both buttons and clears selecionado_.
void TfmFilesResult::lvFilesChange() {
  const int linha = lvFiles_->currentRow();
  const bool escolhido = linha >= 0 && primeira_ + static_cast<size_t>(linha) < entradas_.size();
  btOpen_->setEnabled(escolhido);
  btDel_->setEnabled(escolhido);
  selecionado_ = escolhido ? entradas_[primeira_ + static_cast<size_t>(linha)].caminho : std::string();
}

void TfmFilesResult::btOpenClick() {
  if (selecionado_.empty()) return;
  // AbreResultado reads the stored record at the selected path; the result window gets the
  // record's folder from PastaDoRegistro, the folder its listed files are opened from.
  const auto r = AbreResultado(selecionado_);
  if (!r) return;  // nothing is shown of a record that does not decompress or read
  f_.fmNFPfiles->MostraRegistro(*r, PastaDoRegistro(selecionado_));
  f_.fmNFPfiles->exec();
}

void TfmFilesResult::btDelClick() {
  const int linha = lvFiles_->currentRow();
  const QTreeWidgetItem* serie = tvFiles_->currentItem();
  // The question names the model and the serial, so the current node must be a series with a
  // parent: "12345678" under "QM510" gives "QM510-12345678" plus the record's text.
  if (selecionado_.empty() || linha < 0 || serie == nullptr || serie->parent() == nullptr) return;
  const size_t indice = primeira_ + static_cast<size_t>(linha);
  const std::string pergunta =
      PerguntaExclusaoRun(B(serie->parent()->text(0)), B(serie->text(0)), entradas_[indice].texto);
  // The box defaults to No; any answer other than kIdNo goes on to delete.
  if (Caixa(pergunta, platform::kMbYesNo | platform::kMbDefButton2 | platform::kMbIconWarning) == platform::kIdNo)
    return;
  // Erasing the entry keeps the series contiguous, so rows after it still map to primeira_ + row.
  ExcluiRun(selecionado_);
  entradas_.erase(entradas_.begin() + static_cast<std::ptrdiff_t>(indice));
  // takeItem hands the item over; the unique_ptr deletes it at the end of the scope.
  const std::unique_ptr<QListWidgetItem> removido(lvFiles_->takeItem(linha));
  // Keeps the row index, or the last row: removing row 0 or row 1 of two leaves row 0 current;
  // removing the only row gives -1, no row.
  lvFiles_->setCurrentRow(std::min(linha, lvFiles_->count() - 1));
  // Called directly so selecionado_ and the buttons follow the row now current, even when its
  // number did not change and no row-change signal comes.
  lvFilesChange();
}

}  // namespace kestro::ordalix::janelas
