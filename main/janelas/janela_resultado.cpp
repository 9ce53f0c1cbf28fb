// The result window.
#include "main/janelas/janela_resultado.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "main/historico.h"
#include "main/janelas/formularios.h"
#include "main/janelas/janela_principal.h"
#include "main/janelas/tela.h"
#include "main/linha_comando.h"
#include "platform/msgbox.h"
#include "platform/paths.h"

namespace kestro::ordalix::janelas {
namespace {

// Creates a value label with an object name, so tests can find it, and with mouse-selectable text,
// so the user can copy it.
QLabel* Valor(QWidget* pai, const char* nome) {
  auto* l = new QLabel(pai);
  l->setObjectName(QString::fromLatin1(nome));
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

// A cell with no item yields an empty string, such as the empty row a grid keeps after LimpaGrade.
std::string Celula(QTableWidget* g, int linha, int coluna) {
  const QTableWidgetItem* item = g->item(linha, coluna);
  return item != nullptr ? B(item->text()) : std::string();
}

}  // namespace

TfmNFPfiles::TfmNFPfiles(Formularios& f) : f_(f) {
  setObjectName(QStringLiteral("fmNFPfiles"));
  gbGer_ = new QGroupBox(T(" Arquivos Gerados: "), this);
  gbGer_->setObjectName(QStringLiteral("gbGer"));
  sgGer_ = NovaGrade(gbGer_, "sgFilesGer", {{" Tipo ", 130}, {" Arquivo ", 300}, {" Assinatura Digital ", 0}});
  gbNFP_ = new QGroupBox(T(" Arquivos Nota Fiscal Paulista: "), this);
  gbNFP_->setObjectName(QStringLiteral("gbNFP"));
  sgNFP_ = NovaGrade(gbNFP_, "sgFilesNFP", {{" Data ", 130}, {" Resultado ", 300}, {" Assinatura Digital ", 0}});
  // Each group box gets a vertical layout holding only its grid.
  for (auto [g, grupo] : {std::pair{sgGer_, gbGer_}, std::pair{sgNFP_, gbNFP_}}) (new QVBoxLayout(grupo))->addWidget(g);

  auto* gbFile = new QGroupBox(this);
  gbFile->setObjectName(QStringLiteral("gbFile"));
  lbIn_ = Valor(gbFile, "lbIn");
  lbNS_ = Valor(gbFile, "lbNS");
  lbInType_ = Valor(gbFile, "lbInType");
  lbData_ = Valor(gbFile, "lbData");
  lbOutType_ = Valor(gbFile, "lbOutType");
  lbNFP_ = Valor(gbFile, "lbNFP");
  lbAD_ = Valor(gbFile, "lbAD");
  auto* gf = new QGridLayout(gbFile);
  // Input facts go in columns 0–1 and output facts in columns 2–3. Both lists start at row 0, so
  // they sit side by side.
  const std::pair<const char*, QLabel*> entrada[] = {{"Origem:", lbIn_}, {"NS:", lbNS_}, {"Tipo:", lbInType_}};
  const std::pair<const char*, QLabel*> saida[] = {
      {"Data:", lbData_}, {"Tipo:", lbOutType_}, {"NF:", lbNFP_}, {"Ass. Dig.:", lbAD_}};
  int linha = 0;
  for (const auto& [rotulo, valor] : entrada) {
    gf->addWidget(new QLabel(T(rotulo), gbFile), linha, 0, Qt::AlignRight);
    gf->addWidget(valor, linha++, 1);
  }
  linha = 0;
  for (const auto& [rotulo, valor] : saida) {
    gf->addWidget(new QLabel(T(rotulo), gbFile), linha, 2, Qt::AlignRight);
    gf->addWidget(valor, linha++, 3);
  }
  gf->setColumnStretch(1, 1);
  gf->setColumnStretch(3, 1);

  mmMsg_ = new QPlainTextEdit(this);
  mmMsg_->setObjectName(QStringLiteral("mmMsg"));
  mmMsg_->setReadOnly(true);
  mmMsg_->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmMsg_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  btFile_ = Botao(this, "btFile", "Abrir Arquivo", false);
  btFolder_ = Botao(this, "btFolder", "Abrir Pasta de Saída");
  btSair_ = Botao(this, "btSair", "Fechar");

  auto* botoes = new QHBoxLayout;
  botoes->addWidget(btFile_);
  botoes->addWidget(btFolder_);
  botoes->addStretch();
  botoes->addWidget(btSair_);
  auto* tudo = new QVBoxLayout(this);
  tudo->addWidget(gbFile);
  // The generated-files grid gets 3 parts of the spare height; the NF grid and the log get 2 each.
  tudo->addWidget(gbGer_, 3);
  tudo->addWidget(gbNFP_, 2);
  tudo->addWidget(mmMsg_, 2);
  tudo->addLayout(botoes);
  resize(720, 640);

  for (int g : {kGradeGerados, kGradeNF}) {
    QTableWidget* grade = Grade(g);
    // A single click only selects. A double click selects the row, then opens its file.
    connect(grade, &QTableWidget::cellClicked, this, [this, g](int l, int) { Clica(g, l); });
    connect(grade, &QTableWidget::cellDoubleClicked, this, [this, g](int l, int) {
      Clica(g, l);
      btFileClick();
    });
    // The header is the grid's first row: a click there selects no file.
    connect(grade->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, g] { Clica(g, -1); });
  }
  connect(btFile_, &QPushButton::clicked, this, [this] { btFileClick(); });
  connect(btFolder_, &QPushButton::clicked, this, [this] { btFolderClick(); });
  // Fechar rejects the dialog.
  connect(btSair_, &QPushButton::clicked, this, &QDialog::reject);
}

// Every show starts with no selection in either grid and Abrir Arquivo closed. A file picked on an
// earlier show therefore cannot be opened against a newly shown folder.
void TfmNFPfiles::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  for (QTableWidget* g : {sgGer_, sgNFP_}) {
    g->clearSelection();
    g->setCurrentCell(-1, -1);
  }
  selecionado_.clear();
  btFile_->setEnabled(false);
}

// linhas_ is indexed 1 for the NF grid and 0 for the other. The grid keeps one empty row, and its
// caption restarts at a count of 0.
void TfmNFPfiles::LimpaGrade(int grade) {
  QTableWidget* g = Grade(grade);
  linhas_[grade == kGradeNF] = 0;
  g->clearContents();
  g->setRowCount(1);
  (grade == kGradeNF ? gbNFP_ : gbGer_)
      ->setTitle(T(grade == kGradeNF ? " Arquivos Nota Fiscal (0): " : " Arquivos Gerados (0): "));
}

// The caption carries the new count. After LimpaGrade, the first call writes row 0 (n becomes 1);
// the second inserts row 1 and writes it (n becomes 2). The NF caption then reads " <programme
// name> (2): ".
void TfmNFPfiles::SGadd(int grade, const LinhaGrade& linha) {
  QTableWidget* g = Grade(grade);
  int& n = linhas_[grade == kGradeNF];
  // The first row fills the empty row the grid keeps; the others are appended.
  if (n > 0) g->insertRow(g->rowCount());
  const int r = g->rowCount() - 1;
  int coluna = 0;
  for (const std::string* texto : {&linha.tipo, &linha.arquivo, &linha.status})
    g->setItem(r, coluna++, new QTableWidgetItem(T(*texto)));
  ++n;
  if (grade == kGradeNF) {
    // The programme comes from the state currently chosen in the main window. With none chosen,
    // the generic caption is used.
    const ProgramaNF* programa = ProgramaDoIndice(f_.fmMain->UF());
    gbNFP_->setTitle(T(std::string(" ") + (programa != nullptr ? programa->nome : "Arquivos Nota Fiscal") + " (" +
                       std::to_string(n) + "): "));
  } else {
    gbGer_->setTitle(T(" Arquivos Gerados (" + std::to_string(n) + "): "));
  }
}

// Only the source, the types, NF and signature are set; NS and Data keep whatever they showed.
void TfmNFPfiles::DefineResumo(const EstadoTela& t) {
  lbIn_->setText(T(t.entrada));
  lbInType_->setText(T(t.tipoEntrada));
  lbOutType_->setText(T(t.tipoSaida));
  lbNFP_->setText(T(t.textoNF));
  lbAD_->setText(T(t.textoAssinatura));
}

// Sets the title, every value label and the log; the grids are left as they are.
void TfmNFPfiles::Textos(const ResultadoRun& r) {
  setWindowTitle(T(r.legenda));
  lbIn_->setText(T(r.entrada));
  lbNS_->setText(T(r.serie));
  lbInType_->setText(T(r.tipoEntrada));
  lbData_->setText(T(r.data));
  lbOutType_->setText(T(r.tipoSaida));
  lbNFP_->setText(T(r.nf));
  lbAD_->setText(T(r.assinatura));
  mmMsg_->setPlainText(T(r.log));
}

// The grids are not rebuilt here: they already hold the rows SGadd added during the run. Their
// current captions are kept so MostraUltimo can show them again.
void TfmNFPfiles::MostraRun(const ResultadoRun& r) {
  Textos(r);
  pasta_ = r.pasta;
  ultimo_ = r;
  legendasUltimo_[0] = B(gbGer_->title());
  legendasUltimo_[1] = B(gbNFP_->title());
}

// Both grids are cleared, then refilled from the record's lists, so no row of an earlier display
// survives.
void TfmNFPfiles::Textos(const ResultadoRun& r, const std::string& pasta) {
  Textos(r);
  pasta_ = pasta;
  for (int grade : {kGradeGerados, kGradeNF}) {
    LimpaGrade(grade);
    for (const LinhaGrade& l : grade == kGradeNF ? r.notas : r.gerados) SGadd(grade, l);
  }
}

void TfmNFPfiles::MostraRegistro(const ResultadoRun& r, const std::string& pasta) { Textos(r, pasta); }

// Refilling through SGadd names the NF grid after the state chosen now. The saved captions then
// restore the last run's titles.
void TfmNFPfiles::MostraUltimo() {
  Textos(ultimo_, ultimo_.pasta);
  gbGer_->setTitle(T(legendasUltimo_[0]));
  gbNFP_->setTitle(T(legendasUltimo_[1]));
}

// The selection is dropped first, so a header click (row -1) leaves nothing to open. Clearing the
// other grid keeps at most one selected file across both grids.
void TfmNFPfiles::Clica(int grade, int linha) {
  selecionado_.clear();
  btFile_->setEnabled(false);
  if (linha < 0) return;
  QTableWidget* outra = Grade(grade == kGradeNF ? kGradeGerados : kGradeNF);
  outra->clearSelection();
  outra->setCurrentCell(-1, -1);
  gradeSelecionada_ = grade;
  // Column 1 holds the file name. An empty cell keeps Abrir Arquivo closed.
  selecionado_ = Celula(Grade(grade), linha, 1);
  btFile_->setEnabled(!selecionado_.empty());
}

void TfmNFPfiles::btFileClick() {
  if (selecionado_.empty()) return;
  // Only a file of the shown folder opens, whatever a stored record says.
  const auto caminho = ArquivoDaPasta(pasta_, selecionado_);
  if (!caminho) {
    Caixa("Arquivo não encontrado.", platform::kMbOk | platform::kMbIconError);
    return;
  }
  if (!f_.ambiente().abre(*caminho)) Caixa("Erro ao abrir o arquivo.", platform::kMbOk | platform::kMbIconError);
}

// With no folder shown, nothing is opened. Otherwise the stored folder is resolved to a full path
// before the desktop opener gets it.
void TfmNFPfiles::btFolderClick() {
  if (!pasta_.empty()) f_.ambiente().abre(platform::ResolvePath(pasta_));
}

}  // namespace kestro::ordalix::janelas
