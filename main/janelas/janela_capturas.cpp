// The stored captures window.
#include "main/janelas/janela_capturas.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "main/janelas/figuras.h"
#include "main/janelas/formularios.h"
#include "main/janelas/janela_exporta.h"
#include "main/janelas/janela_importa.h"
#include "main/janelas/janela_principal.h"
#include "main/janelas/tela.h"
#include "platform/console.h"
#include "platform/msgbox.h"

namespace kestro::ordalix::janelas {
namespace {

// The folder listed and deleted from, relative to the working directory and written with
// backslashes.
const char* const kPastaCapturas = ".\\mfd\\";

}  // namespace

// Builds a four-column grid whose own header is hidden, with a row of sort buttons of the same
// widths above it and the action buttons below; clicking or moving to a row records the chosen
// set.
TfmFiles::TfmFiles(Formularios& f) : f_(f) {
  setObjectName(QStringLiteral("fmFiles"));
  setWindowTitle(QStringLiteral("Ordalix"));
  // One width per column, used both for the grid's columns and for the sort buttons over them.
  const int larguras[4] = {230, 60, 140, 110};
  sgFiles_ = NovaGrade(this, "sgFiles", {{" Arquivo ", larguras[0]}, {" Tipo ", larguras[1]},
                                         {" Modificado em ", larguras[2]}, {" Tamanho ", larguras[3]}});
  sgFiles_->horizontalHeader()->setStretchLastSection(false);
  sgFiles_->horizontalHeader()->hide();  // the sort buttons head the columns
  const char* const nomes[4] = {"btArq", "btTip", "btMod", "btTam"};
  const char* const legendas[4] = {"Arquivo", "Tipo", "Modificado em", "Tamanho"};
  auto* cabecalho = new QHBoxLayout;
  cabecalho->setSpacing(0);
  for (int c = 0; c < 4; ++c) {
    botoesOrdem_[c] = Botao(this, nomes[c], legendas[c]);
    botoesOrdem_[c]->setIcon(QIcon(FiguraOrdem(Seta::Neutra)));
    botoesOrdem_[c]->setFixedWidth(larguras[c]);
    cabecalho->addWidget(botoesOrdem_[c]);
    // A click passes botao as true, so ordem_ takes the click before the rows are sorted again.
    connect(botoesOrdem_[c], &QPushButton::clicked, this, [this, c] { FileOrder(c, true); });
  }
  cabecalho->addStretch();
  // The sort buttons follow the columns' widths.
  connect(sgFiles_->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int c, int, int largura) { botoesOrdem_[c]->setFixedWidth(largura); });

  auto* btAbrir = Botao(this, "btAbrir", "Abrir");
  auto* btCancelar = Botao(this, "btCancelar", "Cancelar");
  auto* btDel = Botao(this, "btDel", "Excluir");
  auto* btZemi = Botao(this, "btZemi", "Importar do Zemic...");
  auto* btZemiE = Botao(this, "btZemiE", "Exportar para Zemic...");
  auto* botoes = new QHBoxLayout;
  for (QPushButton* bt : {btZemi, btZemiE, btDel}) botoes->addWidget(bt);
  botoes->addStretch();
  botoes->addWidget(btAbrir);
  botoes->addWidget(btCancelar);
  auto* tudo = new QVBoxLayout(this);
  tudo->addWidget(new QLabel(T("Arquivos Disponíveis:"), this));
  tudo->addLayout(cabecalho);
  tudo->addWidget(sgFiles_);
  tudo->addLayout(botoes);
  resize(620, 360);

  connect(sgFiles_, &QTableWidget::cellClicked, this, [this] { sgFilesClick(); });
  // Moving with the keyboard updates the chosen set too, not only clicking.
  connect(sgFiles_, &QTableWidget::currentCellChanged, this, [this] { sgFilesClick(); });
  // A double click closes the dialog, accepted only when a set has been chosen.
  connect(sgFiles_, &QTableWidget::cellDoubleClicked, this, [this] { done(nome_.empty() ? Rejected : Accepted); });
  connect(btAbrir, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancelar, &QPushButton::clicked, this, &QDialog::reject);
  connect(btDel, &QPushButton::clicked, this, [this] { btDelClick(); });
  connect(btZemi, &QPushButton::clicked, this, [this] { btZemiClick(); });
  connect(btZemiE, &QPushButton::clicked, this, [this] { btZemiEClick(); });
}

// The rows come from ListaCapturas on the captures folder, with recuperacao passed through.
void TfmFiles::Lista(bool recuperacao) {
  sgFiles_->clearSelection();
  Escreve(ListaCapturas(kPastaCapturas, recuperacao));
}

// An empty list still leaves one blank row: with 0 captures the grid has 1 row and no items.
void TfmFiles::Escreve(const std::vector<LinhaCaptura>& linhas) {
  sgFiles_->clearContents();
  sgFiles_->setRowCount(std::max<int>(1, static_cast<int>(linhas.size())));
  for (size_t r = 0; r < linhas.size(); ++r)
    for (int c = 0; c < 4; ++c) {
      // The set's name is the file system's, not a text of the system.
      const std::string& celula = linhas[r][static_cast<size_t>(c)];
      // The name column is written with NomeArquivo and read back with BytesDoNome, the others
      // with T and B, so Linhas gives back the bytes Escreve was given.
      auto* item = new QTableWidgetItem(c == 0 ? NomeArquivo(celula) : T(celula));
      if (c == 3) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      sgFiles_->setItem(static_cast<int>(r), c, item);
    }
}

// Rows with an empty name are skipped, so the blank row kept for an empty list or a deleted last
// set gives no entry.
std::vector<LinhaCaptura> TfmFiles::Linhas() const {
  std::vector<LinhaCaptura> linhas;
  for (int r = 0; r < sgFiles_->rowCount(); ++r) {
    LinhaCaptura l;
    for (int c = 0; c < 4; ++c) {
      const QTableWidgetItem* item = sgFiles_->item(r, c);
      l[static_cast<size_t>(c)] = item == nullptr ? std::string() : c == 0 ? BytesDoNome(item->text()) : B(item->text());
    }
    if (!l[0].empty()) linhas.push_back(l);
  }
  return linhas;
}

// Each showing clears the choice, sorts again by the kept order and selects the first row, so
// nome() holds the first set unless another is picked; with no sets it stays empty.
void TfmFiles::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  nome_.clear();
  tipo_.clear();
  sgFiles_->setFocus();
  // botao is false: the order is kept as it was, and only the icons and rows are redone.
  FileOrder(ordem_.coluna, false);
  sgFiles_->setCurrentCell(0, 0);
  sgFilesClick();
}

void TfmFiles::FileOrder(int coluna, bool botao) {
  if (botao) ordem_.Clica(coluna);
  // Only the sorted column shows an arrow; the others show the neutral dot.
  for (int c = 0; c < 4; ++c)
    botoesOrdem_[c]->setIcon(QIcon(FiguraOrdem(c != ordem_.coluna ? Seta::Neutra
                                                : ordem_.descendente ? Seta::Descendente
                                                                     : Seta::Ascendente)));
  const std::vector<LinhaCaptura> linhas = Linhas();
  // With no sets the icons are still updated, but the blank row is left as it is.
  if (linhas.empty()) return;
  const int atual = sgFiles_->currentRow();
  Escreve(ordem_.Ordena(linhas));
  // The row index is kept, not the set, so after sorting the current row is whichever set now sits
  // there.
  if (atual >= 0) sgFiles_->setCurrentCell(atual, 0);
}

void TfmFiles::sgFilesClick() {
  const int r = sgFiles_->currentRow();
  if (r < 0) return;
  const QTableWidgetItem* nome = sgFiles_->item(r, 0);
  const QTableWidgetItem* tipo = sgFiles_->item(r, 1);
  // A blank row leaves the earlier choice as it was.
  if (nome == nullptr || nome->text().isEmpty()) return;
  nome_ = BytesDoNome(nome->text());
  tipo_ = tipo != nullptr ? B(tipo->text()) : std::string();
}

void TfmFiles::btDelClick() {
  const int r = sgFiles_->currentRow();
  const QTableWidgetItem* item = r >= 0 ? sgFiles_->item(r, 0) : nullptr;
  if (item == nullptr || item->text().isEmpty()) return;
  const std::string nome = BytesDoNome(item->text());
  const std::string tipo = sgFiles_->item(r, 1) != nullptr ? B(sgFiles_->item(r, 1)->text()) : std::string();
  // No is the default button, and an answer of No leaves the set in place.
  if (Caixa(PerguntaExclusaoCaptura(platform::Cp1252FromLocale(nome), tipo),
            platform::kMbYesNo | platform::kMbDefButton2 | platform::kMbIconWarning) == platform::kIdNo)
    return;
  std::string mensagem;
  // On failure ExcluiCaptura's message is shown and the grid is left as it was.
  if (!ExcluiCaptura(kPastaCapturas, nome, tipo, mensagem)) {
    Caixa(platform::Cp1252FromLocale(mensagem), platform::kMbOk | platform::kMbIconError);
    return;
  }
  // The rows below move up; the grid keeps at least its one row.
  if (sgFiles_->rowCount() > 1) {
    sgFiles_->removeRow(r);
  } else {
    // With only one row left, its cells are blanked rather than removed, keeping the one-row rule
    // of Escreve.
    for (int c = 0; c < 4; ++c) sgFiles_->setItem(r, c, new QTableWidgetItem());
  }
  // The choice is read again from whichever row is current after the removal; a blank row leaves
  // it empty.
  nome_.clear();
  tipo_.clear();
  sgFilesClick();
}

void TfmFiles::btZemiClick() {
  TfmImport& importa = *f_.fmImport;
  // Placed one pixel right of and below this dialog.
  importa.move(pos() + QPoint(1, 1));
  // After an accepted import this dialog closes with kRepete rather than Accepted or Rejected.
  if (importa.exec() == Accepted) done(kRepete);
}

void TfmFiles::btZemiEClick() {
  TfmExport& exporta = *f_.fmExport;
  // The export receives the rows as the grid shows them, in their current order.
  exporta.Preenche(Linhas());
  // Centred on the main window.
  exporta.move(f_.fmMain->geometry().center() - exporta.rect().center());
  exporta.exec();
}

}  // namespace kestro::ordalix::janelas
