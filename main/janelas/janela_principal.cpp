// The main window and the scanner question.
#include "main/janelas/janela_principal.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimer>
#include <QVBoxLayout>

#include "main/intervalo.h"
#include "main/janelas/anfitriao_qt.h"
#include "main/janelas/figuras.h"
#include "main/janelas/formularios.h"
#include "main/janelas/janela_capturas.h"
#include "main/janelas/janela_resultado.h"
#include "main/janelas/janelas_historico.h"
#include "main/janelas/tela.h"
#include "main/linha_comando.h"
#include "main/portas.h"
#include "platform/console.h"

namespace kestro::ordalix::janelas {
namespace {

// Fixed window width and its heights with the detail memo hidden and shown, applied by
// AjustaTamanho.
constexpr int kLargura = 690, kAlturaFechada = 384, kAlturaAberta = 620;

// One row per step, numeral then caption; step X has no fixed caption because lbEvX_ holds it, set
// from legendaEtapaX by VerificaRun.
const char* const kEtapas[10][2] = {
    {"I - ", "Comunicação com ECF"},     {"II - ", "Leitura da MF"},
    {"III - ", "Procura de Índices da MFD"}, {"IV - ", "Procura de Eventos da MFD"},
    {"V - ", "Leitura da MFD"},          {"VI - ", "Geração de Arquivos Binários"},
    {"VII - ", "Decodificação RZ"},      {"VIII - ", "Decodificação MF"},
    {"IX - ", "Decodificação MFD"},      {"X - ", nullptr},
};

template <class W>
W* Nomeado(W* w, const char* nome) {
  w->setObjectName(QString::fromLatin1(nome));
  return w;
}

QLabel* Rotulo(QWidget* pai, const char* nome, std::string_view texto) {
  return Nomeado(new QLabel(T(texto), pai), nome);
}

QCheckBox* Marca(QWidget* pai, const char* nome, std::string_view texto, bool marcada) {
  auto* ck = Nomeado(new QCheckBox(T(texto), pai), nome);
  ck->setChecked(marcada);
  return ck;
}

// A maximo of 0 leaves the length unlimited.
QLineEdit* Edit(QWidget* pai, const char* nome, int maximo = 0, const char* texto = "") {
  auto* ed = Nomeado(new QLineEdit(T(texto), pai), nome);
  if (maximo > 0) ed->setMaxLength(maximo);
  return ed;
}

Data DataDe(const QDate& d) { return {d.day(), d.month(), d.year()}; }
// Data is kept day, month, year, while QDate takes year, month, day.
QDate QDataDe(const Data& d) { return QDate(d.ano, d.mes, d.dia); }

// A log line's text without its time stamp ("[hh:mm:ss.mmm]" and CR LF), first line only.
std::string TextoDoPainel(const std::string& trecho) {
  std::string t = trecho;
  // Example: "[12:00:00.000]\r\nLendo MF\r\nmais" gives "Lendo MF"; text starting with "[" but
  // lacking "]\r\n" is kept whole and only cut at its first CR LF.
  if (!t.empty() && t[0] == '[') {
    const size_t fim = t.find("]\r\n");
    if (fim != std::string::npos) t = t.substr(fim + 3);
  }
  return t.substr(0, t.find("\r\n"));
}

}  // namespace

TfmMain::TfmMain(Formularios& formularios) : f_(formularios) {
  setObjectName(QStringLiteral("fmMain"));
  const Ambiente& a = f_.ambiente();
  titulo_ = a.ajustes.versoes.titulo;
  Monta();
  // anfitriao_ is made before run_, which receives it; VerificaRun reads run_ through EmCurso, and
  // none of the handlers Monta connects fires before run_ exists.
  anfitriao_ = std::make_unique<AnfitriaoQt>(f_);
  run_ = std::make_unique<DecodeRun>(a.componentes, *anfitriao_, a.ajustes);
  setWindowTitle(T(titulo_));
  // Start-up step 5: the date pickers show today.
  dtIni_->setDate(QDate::currentDate());
  dtFim_->setDate(QDate::currentDate());
}

TfmMain::~TfmMain() = default;

void TfmMain::Monta() {
  const bool recuperacao = f_.ambiente().linha.recuperacao;
  // In recovery mode the heading names MF recovery.
  lbTitulo_ = Rotulo(this, "lbTitulo", recuperacao ? "Kestro Ordalix - Recuperação de MF" : "Kestro Ordalix");
  QFont grande = lbTitulo_->font();
  grande.setBold(true);
  grande.setPointSizeF(grande.pointSizeF() * 1.3);
  lbTitulo_->setFont(grande);

  // Source.
  gbFonte_ = Nomeado(new QGroupBox(T(" Decodificar a partir de "), this), "gbFonte");
  lbPorta_ = Rotulo(gbFonte_, "lbPorta", "Impressora:");
  cbPorta_ = Nomeado(new QComboBox(gbFonte_), "cbPorta");
  btPorta_ = Botao(gbFonte_, "btPorta", "");
  btFile_ = Botao(gbFonte_, "btFile", "");
  btPDF_ = Botao(gbFonte_, "btPDF", "");
  for (QPushButton* bt : {btPorta_, btFile_, btPDF_}) {
    bt->setIcon(QIcon(FiguraEscolha()));
    bt->setFixedWidth(28);
  }
  edFile_ = Edit(gbFonte_, "edFile");
  edType_ = Edit(gbFonte_, "edType");
  edPDF_ = Edit(gbFonte_, "edPDF");
  edPDF_->setReadOnly(true);
  auto* grade = new QGridLayout(gbFonte_);
  grade->addWidget(lbPorta_, 0, 0);
  grade->addWidget(cbPorta_, 0, 1);
  grade->addWidget(btPorta_, 0, 2);
  grade->addWidget(Rotulo(gbFonte_, "lbFile", "Arquivo:"), 1, 0);
  grade->addWidget(edFile_, 1, 1);
  grade->addWidget(btFile_, 1, 2);
  grade->addWidget(Rotulo(gbFonte_, "lbType", "Tipo:"), 2, 0);
  grade->addWidget(edType_, 2, 1);
  grade->addWidget(Rotulo(gbFonte_, "lbPDF", "Redução Z:"), 3, 0);
  grade->addWidget(edPDF_, 3, 1);
  grade->addWidget(btPDF_, 3, 2);
  grade->setVerticalSpacing(3);
  for (QWidget* w : {static_cast<QWidget*>(lbPorta_), static_cast<QWidget*>(cbPorta_), static_cast<QWidget*>(btPorta_)})
    w->setEnabled(false);  // until the reader is known to be there

  // Interval.
  gbIntervalo_ = Nomeado(new QGroupBox(T(" Intervalo"), this), "gbIntervalo");
  lbPor_ = Rotulo(gbIntervalo_, "lbPor", "Por");
  cbPor_ = Nomeado(new QComboBox(gbIntervalo_), "cbPor");
  // Index 0 COO, 1 Data, 2 CRZ; cbPorClick's table of editor pairs follows this order.
  cbPor_->addItems({QStringLiteral("COO"), QStringLiteral("Data"), QStringLiteral("CRZ")});
  cbPor_->setCurrentIndex(0);
  lbIni_ = Rotulo(gbIntervalo_, "lbIni", "Início");
  lbFim_ = Rotulo(gbIntervalo_, "lbFim", "Fim");
  // The defaults cover the whole range the lengths allow: COO 1 to 999999 in six digits, CRZ 1 to
  // 9999 in four.
  edIni_ = Edit(gbIntervalo_, "edIni", 6, "1");
  edFim_ = Edit(gbIntervalo_, "edFim", 6, "999999");
  edIniZ_ = Edit(gbIntervalo_, "edIniZ", 4, "1");
  edFimZ_ = Edit(gbIntervalo_, "edFimZ", 4, "9999");
  dtIni_ = Nomeado(new QDateEdit(gbIntervalo_), "dtIni");
  dtFim_ = Nomeado(new QDateEdit(gbIntervalo_), "dtFim");
  for (QDateEdit* d : {dtIni_, dtFim_}) {
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
  }
  auto* gi = new QGridLayout(gbIntervalo_);
  gi->addWidget(lbPor_, 0, 0);
  gi->addWidget(cbPor_, 0, 1);
  gi->addWidget(lbIni_, 1, 0);
  gi->addWidget(lbFim_, 2, 0);
  for (QWidget* w : {static_cast<QWidget*>(edIni_), static_cast<QWidget*>(dtIni_), static_cast<QWidget*>(edIniZ_)})
    gi->addWidget(w, 1, 1);
  for (QWidget* w : {static_cast<QWidget*>(edFim_), static_cast<QWidget*>(dtFim_), static_cast<QWidget*>(edFimZ_)})
    gi->addWidget(w, 2, 1);
  gi->setVerticalSpacing(3);

  // Options.
  gbMF_ = Nomeado(new QGroupBox(T(" MF "), this), "gbMF");
  ckMFd_ = Marca(gbMF_, "ckMFd", "Download", true);
  ckMFt_ = Marca(gbMF_, "ckMFt", "Gerar TXT", true);
  gbMFD_ = Nomeado(new QGroupBox(T(" MFD "), this), "gbMFD");
  ckMFDd_ = Marca(gbMFD_, "ckMFDd", "Download", true);
  ckMFDt_ = Marca(gbMFD_, "ckMFDt", "Gerar TXT", true);
  gbNF_ = Nomeado(new QGroupBox(T(" Nota Fiscal "), this), "gbNF");
  ckNFP_ = Marca(gbNF_, "ckNFP", "UF:", false);
  cbNFP_ = Nomeado(new QComboBox(gbNF_), "cbNFP");
  for (int i = 0; i < kEstados; ++i) cbNFP_->addItem(T(ProgramaDoIndice(i)->uf));
  // One entry per state programme, none chosen at first.
  cbNFP_->setCurrentIndex(-1);
  gbAssina_ = Nomeado(new QGroupBox(T(" Assinatura Digital "), this), "gbAssina");
  ckAssina_ = Marca(gbAssina_, "ckAssina", "Assinar arquivos", true);
  for (auto [grupo, a, b] : {std::tuple<QGroupBox*, QWidget*, QWidget*>{gbMF_, ckMFd_, ckMFt_},
                             {gbMFD_, ckMFDd_, ckMFDt_}}) {
    auto* l = new QVBoxLayout(grupo);
    l->addWidget(a);
    l->addWidget(b);
    l->setSpacing(2);
    l->setContentsMargins(6, 2, 6, 4);
  }
  auto* nf = new QHBoxLayout(gbNF_);
  nf->addWidget(ckNFP_);
  nf->addWidget(cbNFP_, 1);
  nf->setContentsMargins(6, 2, 6, 4);
  (new QHBoxLayout(gbAssina_))->addWidget(ckAssina_);
  gbAssina_->layout()->setContentsMargins(6, 2, 6, 4);

  // Steps.
  auto* gbProc = Nomeado(new QGroupBox(T(" Processamento "), this), "gbProcessamento");
  auto* gp = new QGridLayout(gbProc);
  gp->setVerticalSpacing(1);
  for (int i = 0; i < 10; ++i) {
    im_[i] = new QLabel(gbProc);
    // Named im01 to im10: the number is padded to two digits with zeros, e.g. i 0 gives "im01".
    im_[i]->setObjectName(QStringLiteral("im%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    im_[i]->setPixmap(FiguraEtapa(Led::Ocioso));
    gp->addWidget(im_[i], i, 0);
    gp->addWidget(new QLabel(T(kEtapas[i][0]), gbProc), i, 1, Qt::AlignRight);
    if (kEtapas[i][1] != nullptr) gp->addWidget(new QLabel(T(kEtapas[i][1]), gbProc), i, 2);
  }
  lbEvX_ = Rotulo(gbProc, "lbEvX", "NF Estadual");
  int maior = 0;  // room for the longest programme's caption
  for (int i = 0; i < kEstados; ++i)
    maior = std::max(maior, lbEvX_->fontMetrics().horizontalAdvance(T(std::string("NF <") + ProgramaDoIndice(i)->nome + ">")));
  // gbProc is later fixed at its size hint, so this minimum is what keeps room for any caption
  // VerificaRun sets.
  lbEvX_->setMinimumWidth(maior);
  gp->addWidget(lbEvX_, 9, 2);
  gp->setColumnStretch(2, 1);

  // Buttons, detail view, status.
  btRun_ = Botao(this, "btRun", "Decodificar", false);
  btStop_ = Botao(this, "btStop", "Parar", false);
  btSair_ = Botao(this, "btSair", "Sair");
  btRes_ = Botao(this, "btRes", "Resultados");
  btDetalhe_ = Botao(this, "btDetalhe", "Detalhes");
  btDetalhe_->setCheckable(true);
  lbMsg_ = Rotulo(this, "lbMsg", "Detalhes:");
  mmMsg_ = Nomeado(new QPlainTextEdit(this), "mmMsg");
  mmMsg_->setReadOnly(true);
  mmMsg_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  mmMsg_->setLineWrapMode(QPlainTextEdit::NoWrap);
  pnMsg_ = Rotulo(this, "pnMsg", titulo_);
  pnMsg_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // An explicit minimum of 1 replaces the label's text-based minimum, so a long message is cut
  // instead of widening the layout.
  pnMsg_->setMinimumWidth(1);
  lbMsg_->hide();
  mmMsg_->hide();
  tmPisca_ = new QTimer(this);
  // Drives the blinking of the current steps while a run goes on; btRunClick starts it.
  tmPisca_->setInterval(500);

  auto* esquerda = new QVBoxLayout;
  esquerda->addWidget(gbFonte_);
  esquerda->addWidget(gbIntervalo_);
  esquerda->addStretch();
  auto* meio = new QVBoxLayout;
  for (QGroupBox* g : {gbMF_, gbMFD_, gbNF_, gbAssina_}) meio->addWidget(g);
  meio->addStretch();
  // The options and the steps take the width their texts need; the source the rest.
  auto* colunas = new QHBoxLayout;
  colunas->addLayout(esquerda, 1);
  colunas->addLayout(meio, 0);
  colunas->addWidget(gbProc, 0);
  gbProc->setFixedWidth(gbProc->sizeHint().width());
  auto* botoes = new QHBoxLayout;
  for (QPushButton* bt : {btRun_, btStop_, btRes_, btDetalhe_, btSair_}) botoes->addWidget(bt);
  auto* tudo = new QVBoxLayout(this);
  tudo->setSpacing(4);
  tudo->addWidget(lbTitulo_);
  tudo->addLayout(colunas);
  tudo->addLayout(botoes);
  tudo->addWidget(pnMsg_);
  tudo->addWidget(lbMsg_);
  tudo->addWidget(mmMsg_, 1);

  // "activated" fires only on the user's choice, so ListaPortas' own setCurrentIndex calls never
  // clear the file fields.
  connect(cbPorta_, &QComboBox::activated, this, [this] { cbPortaClick(); });
  connect(btPorta_, &QPushButton::clicked, this, [this] { btPortaClick(); });
  connect(edFile_, &QLineEdit::textChanged, this, [this] { edFileChange(); });
  connect(edType_, &QLineEdit::textChanged, this, [this] { edFileChange(); });
  connect(btFile_, &QPushButton::clicked, this, [this] { btFileClick(); });
  connect(btPDF_, &QPushButton::clicked, this, [this] { btPDFClick(); });
  // Unlike "activated", this fires on programmatic changes too, such as CarregaIni's.
  connect(cbPor_, &QComboBox::currentIndexChanged, this, [this] { cbPorClick(); });
  for (QCheckBox* ck : {ckMFd_, ckMFt_, ckMFDd_, ckMFDt_, ckNFP_, ckAssina_})
    connect(ck, &QCheckBox::toggled, this, [this] { VerificaRun(); });
  connect(cbNFP_, &QComboBox::currentIndexChanged, this, [this] { VerificaRun(); });
  connect(btRun_, &QPushButton::clicked, this, [this] { btRunClick(); });
  connect(btStop_, &QPushButton::clicked, this, [this] { btStopClick(); });
  connect(btSair_, &QPushButton::clicked, this, [this] { close(); });
  connect(btRes_, &QPushButton::clicked, this, [this] { btResClick(); });
  connect(btDetalhe_, &QPushButton::toggled, this, [this] { AjustaTamanho(); });
  connect(tmPisca_, &QTimer::timeout, this, [this] { tmPiscaTimer(); });
  // With COO chosen only edIni_ and edFim_ stay shown; then the height follows the detail button.
  cbPorClick();
  AjustaTamanho();
}

void TfmMain::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // FormShow runs on the first showing only.
  if (!mostrado_) {
    mostrado_ = true;
    FormShow();
  }
}

void TfmMain::FormShow() {
  // The order matters: the command line's port comes first and CarregaIni takes the saved one only
  // when none was given; ListaPortas then selects it, and the command-line switches and UF
  // override what CarregaIni restored.
  const Ambiente& a = f_.ambiente();
  portaPreset_ = a.linha.portaPreset;
  CarregaIni();
  for (QWidget* w : {static_cast<QWidget*>(lbPorta_), static_cast<QWidget*>(cbPorta_), static_cast<QWidget*>(btPorta_)})
    w->setEnabled(a.tornelCarregado);
  ListaPortas();
  // Comma operator: both boxes unticked under one if.
  if (a.linha.semMF) ckMFd_->setChecked(false), ckMFt_->setChecked(false);
  if (a.linha.semMFD) ckMFDd_->setChecked(false), ckMFDt_->setChecked(false);
  if (a.linha.semAssinatura) ckAssina_->setChecked(false);
  // A preset giving a negative index changes nothing here.
  if (const int uf = IndiceUF(a.linha.ufPreset); uf >= 0) {
    cbNFP_->setCurrentIndex(uf);
    ckNFP_->setChecked(true);
  }
  VerificaRun();
}

void TfmMain::ListaPortas() {
  // Rebuilt with nothing chosen, then the first port whose number equals portaPreset_ is selected;
  // with no match the box stays empty.
  cbPorta_->clear();
  for (const std::string& p : kestro::ordalix::ListaPortas()) cbPorta_->addItem(T(p));
  cbPorta_->setCurrentIndex(-1);
  for (int i = 0; i < cbPorta_->count(); ++i)
    if (NumeroPorta(B(cbPorta_->itemText(i))) == portaPreset_) {
      cbPorta_->setCurrentIndex(i);
      break;
    }
}

void TfmMain::CarregaIni() {
  const auto c = CarregaConfiguracao();
  // With no saved configuration every control keeps its default.
  if (!c) return;
  const LinhaComando& linha = f_.ambiente().linha;
  if (portaPreset_ == -1 && c->porta != 0) portaPreset_ = c->porta;
  // A stored kind outside 0 to 2 leaves no kind chosen, and cbPorClick then hides every editor
  // pair; it is called directly because the signal does not fire when the index stays the same.
  cbPor_->setCurrentIndex(c->tipoIntervalo >= 0 && c->tipoIntervalo <= 2 ? c->tipoIntervalo : -1);
  cbPorClick();
  edIni_->setText(T(c->cooIni));
  edFim_->setText(T(c->cooFim));
  edIniZ_->setText(T(c->crzIni));
  edFimZ_->setText(T(c->crzFim));
  dtIni_->setDate(QDataDe(c->dataIni));
  dtFim_->setDate(QDataDe(c->dataFim));
  ckMFd_->setChecked(c->mfDownload);
  ckMFt_->setChecked(c->mfTexto);
  ckMFDd_->setChecked(c->mfdDownload);
  ckMFDt_->setChecked(c->mfdTexto);
  // A UF given on the command line wins over the saved one; FormShow applies it afterwards.
  if (linha.ufPreset.empty()) {
    cbNFP_->setCurrentIndex(c->uf >= 0 && c->uf < kEstados ? c->uf : -1);
    ckNFP_->setChecked(c->nf);
  }
  ckAssina_->setChecked(c->assina);
  // A change of state fires AjustaTamanho, so the saved detail choice also sets the window height.
  btDetalhe_->setChecked(c->detalhe);
}

void TfmMain::GravaIni() {
  ConfiguracaoTela c;
  // The port is saved as its number, 0 when none is chosen, which CarregaIni reads as no saved
  // port.
  c.porta = cbPorta_->currentIndex() >= 0 ? NumeroPorta(B(cbPorta_->currentText())) : 0;
  c.tipoIntervalo = cbPor_->currentIndex();
  c.cooIni = B(edIni_->text());
  c.cooFim = B(edFim_->text());
  c.crzIni = B(edIniZ_->text());
  c.crzFim = B(edFimZ_->text());
  c.dataIni = DataDe(dtIni_->date());
  c.dataFim = DataDe(dtFim_->date());
  c.mfDownload = ckMFd_->isChecked();
  c.mfTexto = ckMFt_->isChecked();
  c.mfdDownload = ckMFDd_->isChecked();
  c.mfdTexto = ckMFDt_->isChecked();
  c.uf = cbNFP_->currentIndex();
  c.nf = ckNFP_->isChecked();
  c.assina = ckAssina_->isChecked();
  c.detalhe = btDetalhe_->isChecked();
  GravaConfiguracao(c);  // a file that cannot be written is skipped
}

void TfmMain::closeEvent(QCloseEvent* e) {
  // No closing while a run goes on, as "Sair" is disabled then.
  if (EmCurso() || !btSair_->isEnabled()) {
    e->ignore();
    return;
  }
  GravaIni();
  e->accept();
}

// A run is under way from "Decodificar" until its end has reached the window.
bool TfmMain::EmCurso() const { return run_->EmCurso() || !btSair_->isEnabled(); }

// -1 when no state is chosen.
int TfmMain::UF() const { return cbNFP_->currentIndex(); }

EscolhasTela TfmMain::Escolhas() const {
  EscolhasTela e;
  // The port stays empty when none is chosen.
  if (cbPorta_->currentIndex() >= 0) e.porta = B(cbPorta_->currentText());
  e.arquivo = BytesDoNome(edFile_->text());
  e.tipoArquivo = B(edType_->text());
  e.pdf = B(edPDF_->text());
  e.recuperacao = f_.ambiente().linha.recuperacao;
  e.ckMFd = ckMFd_->isChecked();
  e.ckMFt = ckMFt_->isChecked();
  e.ckMFDd = ckMFDd_->isChecked();
  e.ckMFDt = ckMFDt_->isChecked();
  e.ckNFP = ckNFP_->isChecked();
  e.uf = cbNFP_->currentIndex();
  e.ckAssina = ckAssina_->isChecked();
  return e;
}

void TfmMain::VerificaRun() {
  // kestro::ordalix::VerificaRun decides every control's state from the current choices; this
  // window only applies the result and also hands it to fmNFPfiles and lbEvX_.
  estado_ = kestro::ordalix::VerificaRun(Escolhas());
  const EstadoTela& t = estado_;
  for (QWidget* w : {static_cast<QWidget*>(lbPor_), static_cast<QWidget*>(cbPor_), static_cast<QWidget*>(lbIni_),
                     static_cast<QWidget*>(edIni_), static_cast<QWidget*>(dtIni_), static_cast<QWidget*>(lbFim_),
                     static_cast<QWidget*>(edFim_), static_cast<QWidget*>(dtFim_), static_cast<QWidget*>(edIniZ_),
                     static_cast<QWidget*>(edFimZ_)})
    w->setEnabled(t.intervalo);
  ckMFd_->setEnabled(t.ckMFd);
  ckMFt_->setEnabled(t.ckMFt);
  ckMFDd_->setEnabled(t.ckMFDd);
  ckMFDt_->setEnabled(t.ckMFDt);
  ckNFP_->setEnabled(t.ckNFP);
  cbNFP_->setEnabled(t.cbNFP);
  // Never enabled while a run is under way, whatever the choices.
  btRun_->setEnabled(t.decodificar && !EmCurso());
  ckAssina_->setEnabled(t.ckAssina);
  f_.fmNFPfiles->DefineResumo(t);
  lbEvX_->setText(T(t.legendaEtapaX));
}

void TfmMain::LimpaIni() {
  mmMsg_->clear();
  // -1 means no progress line is on screen, so the next one is appended.
  inicioProgresso_ = -1;
  pnMsg_->setText(QStringLiteral("Kestro Ordalix"));
  leds_.fill(Led::Ocioso);
  for (QLabel* im : im_) im->setPixmap(FiguraEtapa(Led::Ocioso));
}

void TfmMain::DefineLegenda(const std::string& sufixo) {
  setWindowTitle(T(titulo_ + " - " + sufixo));
  pnMsg_->setText(T("Kestro Ordalix - " + sufixo));
}

void TfmMain::cbPortaClick() {
  // Choosing a port makes it the only source: file, type and scanner fields are cleared along with
  // the last run's display.
  if (cbPorta_->currentIndex() >= 0) {
    edFile_->clear();
    edType_->clear();
    edPDF_->clear();
    LimpaIni();
  }
  VerificaRun();
  DefineLegenda(B(cbPorta_->currentText()));
}

void TfmMain::edFileChange() {
  // A file name makes the file the source, clearing port and scanner; when cbPortaClick or
  // btPDFClick clear these fields this runs again with an empty name and clears nothing.
  if (!edFile_->text().isEmpty()) {
    cbPorta_->setCurrentIndex(-1);
    edPDF_->clear();
    LimpaIni();
  }
  VerificaRun();
  DefineLegenda(platform::Cp1252FromLocale(BytesDoNome(edFile_->text())));
}

void TfmMain::btPortaClick() {
  // The list is rebuilt before it opens, so a port attached since the last listing can be chosen.
  ListaPortas();
  cbPorta_->showPopup();
  VerificaRun();
}

void TfmMain::btFileClick() {
  TfmFiles& files = *f_.fmFiles;
  // The stored-captures window reopens with a fresh list as long as it returns kRepete; Accepted
  // copies the chosen name and type into the source fields, anything else leaves them as they
  // were.
  for (;;) {
    files.Lista(f_.ambiente().linha.recuperacao);
    files.move(pos() + QPoint(1, 1));
    const int resultado = files.exec();
    if (resultado == kRepete) continue;  // sets were imported: list them again
    if (resultado == QDialog::Accepted) {
      edFile_->setText(NomeArquivo(files.nome()));
      edType_->setText(T(files.tipo()));
    }
    return;
  }
}

void TfmMain::btPDFClick() {
  TfmScanner& scanner = *f_.fmScanner;
  scanner.move(geometry().center() - scanner.rect().center());
  // Only a confirmed scanner question changes the source.
  if (scanner.exec() != QDialog::Accepted) return;
  // The marker is written before edFile_ is cleared, and edFileChange leaves it because the name
  // is then empty.
  edPDF_->setText(T("Ler Bitmap RZ com Scanner"));
  QFont fonte = edPDF_->font();
  fonte.setBold(true);
  edPDF_->setFont(fonte);
  edPDF_->setStyleSheet(QStringLiteral("color: blue"));
  cbPorta_->setCurrentIndex(-1);
  edFile_->clear();
  edType_->clear();
  LimpaIni();
  VerificaRun();
  DefineLegenda("Scanner");
}

void TfmMain::MostraPDF(const std::string& nome) {
  // Undoes the scanner marker's bold blue look and shows the given name instead.
  QFont fonte = edPDF_->font();
  fonte.setBold(false);
  edPDF_->setFont(fonte);
  edPDF_->setStyleSheet(QString());
  edPDF_->setText(T(nome));
}

void TfmMain::cbPorClick() {
  // Example: index 1 (Data) hides all six editors and shows dtIni_ and dtFim_; an index of -1
  // leaves all hidden.
  QWidget* pares[3][2] = {{edIni_, edFim_}, {dtIni_, dtFim_}, {edIniZ_, edFimZ_}};
  for (auto& par : pares)
    for (QWidget* w : par) w->hide();
  const int i = cbPor_->currentIndex();
  if (i >= 0 && i <= 2)
    for (QWidget* w : pares[i]) w->show();
}

void TfmMain::HabilitaOpcoes(bool habilita) {
  for (QGroupBox* g : {gbFonte_, gbIntervalo_, gbMF_, gbMFD_, gbNF_, gbAssina_}) g->setEnabled(habilita);
}

void TfmMain::btRunClick() {
  OpcoesRun o;
  const EscolhasTela e = Escolhas();
  o.porta = e.porta;
  o.pdf = e.pdf;
  o.arquivo = e.arquivo;
  o.tipoArquivo = e.tipoArquivo;
  o.intervalo.tipo = cbPor_->currentIndex();
  // The CRZ kind reads the four-digit editors, the others the COO ones; both dates are always
  // passed.
  const bool crz = o.intervalo.tipo == kIntervaloCRZ;
  o.intervalo.inicio = B((crz ? edIniZ_ : edIni_)->text());
  o.intervalo.fim = B((crz ? edFimZ_ : edFim_)->text());
  o.intervalo.dataInicio = DataDe(dtIni_->date());
  o.intervalo.dataFim = DataDe(dtFim_->date());
  // The screen state is worked out again from the same choices rather than taken from estado_.
  o.tela = kestro::ordalix::VerificaRun(e);
  o.uf = e.uf;
  o.opcaoLeitura = f_.ambiente().linha.opcaoLeitura;
  o.recuperacao = e.recuperacao;
  o.legenda = B(windowTitle());
  // The recovery question comes first; No leaves everything as it was.
  if (!run_->Inicia(o)) return;
  // Only once Inicia agrees: buttons switch to run mode, option groups lock, the previous run's
  // LEDs, memo and result grids are cleared and the blinking starts.
  btRun_->setEnabled(false);
  btRes_->setEnabled(false);
  btSair_->setEnabled(false);
  btStop_->setEnabled(true);
  f_.fmChoiceResult->HabilitaUltimo(false);
  HabilitaOpcoes(false);
  LimpaIni();
  f_.fmNFPfiles->LimpaGrade(kGradeGerados);
  f_.fmNFPfiles->LimpaGrade(kGradeNF);
  fase_ = false;
  tmPisca_->start();
}

void TfmMain::btStopClick() {
  // Disabled at once, so a run is asked to stop only once.
  btStop_->setEnabled(false);
  run_->Para();
}

void TfmMain::LiberaDec() {
  // Stopping the timer and redrawing leds_ leaves each step steady on its own image, whatever
  // blink phase it stopped in.
  tmPisca_->stop();
  MostraLeds(leds_, 0);
  btRun_->setEnabled(true);
  btRes_->setEnabled(true);
  btSair_->setEnabled(true);
  btStop_->setEnabled(false);
  HabilitaOpcoes(true);
  // Decodificar is enabled above, but VerificaRun may disable it again if the choices no longer
  // allow a run.
  VerificaRun();
}

void TfmMain::btResClick() {
  TfmChoiceResult& escolha = *f_.fmChoiceResult;
  escolha.move(pos() + QPoint(296, 136));
  escolha.exec();
}

void TfmMain::AjustaTamanho() {
  const bool aberto = btDetalhe_->isChecked();
  lbMsg_->setVisible(aberto);
  mmMsg_->setVisible(aberto);
  // 690 × 384 with the memo hidden, 690 × 620 with it shown.
  setFixedSize(kLargura, aberto ? kAlturaAberta : kAlturaFechada);
}

void TfmMain::tmPiscaTimer() {
  // Only steps at Led::Atual blink, swapping between the Feito and Atual images every 500 ms, one
  // full cycle per second.
  fase_ = !fase_;
  for (int i = 0; i < 10; ++i)
    if (leds_[static_cast<size_t>(i)] == Led::Atual) im_[i]->setPixmap(FiguraEtapa(fase_ ? Led::Feito : Led::Atual));
}

// The second argument is unused.
void TfmMain::MostraLeds(const Leds& leds, int) {
  leds_ = leds;
  for (int i = 0; i < 10; ++i) im_[i]->setPixmap(FiguraEtapa(leds_[static_cast<size_t>(i)]));
}

void TfmMain::MostraMensagem(int tipo, const std::string& texto) {
  QTextCursor cursor(mmMsg_->document());
  cursor.movePosition(QTextCursor::End);
  if (tipo == kProgresso) {
    // The progress line takes the place of the one before it.
    if (inicioProgresso_ >= 0) {
      // Example: the first progress line stores its start in inicioProgresso_; the next selects
      // from there to the end, deletes it and is written in its place; any other kind of line
      // resets the mark so the next progress line is appended.
      cursor.setPosition(inicioProgresso_, QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
    } else {
      inicioProgresso_ = cursor.position();
    }
  } else {
    inicioProgresso_ = -1;
  }
  // A warning in the console's warning colours (black on yellow); every other line in the
  // memo's own, whatever the line before it had.
  QTextCharFormat formato;
  if (tipo == kAviso) {
    formato.setForeground(QColor(0, 0, 0));
    formato.setBackground(QColor(255, 255, 0));
  }
  cursor.insertText(T(texto), formato);
  mmMsg_->setTextCursor(cursor);
  mmMsg_->ensureCursorVisible();
  // The status panel shows only the text's first line, without its time stamp, after a space.
  pnMsg_->setText(T(" " + TextoDoPainel(texto)));
  // An error stops the blinking, leaving current steps on whichever image they last showed.
  if (tipo == kErro) tmPisca_->stop();
}

void TfmMain::MostraResultado(const ResultadoRun& r) {
  // The results go to fmNFPfiles, fmChoiceResult's last-run entry is enabled, and fmNFPfiles then
  // opens modally.
  f_.fmNFPfiles->MostraRun(r);
  f_.fmChoiceResult->HabilitaUltimo(true);
  f_.fmNFPfiles->exec();
}

TfmScanner::TfmScanner() {
  setObjectName(QStringLiteral("fmScanner"));
  setWindowTitle(T("Ordalix - Redução Z"));
  auto* pergunta = new QLabel(T("Utilizar Scanner para ler Bitmap da Redução Z?"), this);
  auto* confirmar = Botao(this, "btConfirmar", "Confirmar");
  auto* cancelar = Botao(this, "btCancelar", "Cancelar");
  // Confirmar is the default button, so Enter accepts.
  confirmar->setDefault(true);
  connect(confirmar, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(confirmar);
  botoes->addWidget(cancelar);
  auto* tudo = new QVBoxLayout(this);
  tudo->addWidget(pergunta);
  tudo->addLayout(botoes);
  // The size is fixed to what the layout needs.
  setFixedSize(sizeHint());
}

}  // namespace kestro::ordalix::janelas
