// The scan window.
#include "scanner/janela_scanner.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/msgbox.h"
#include "scanner/config_scanner.h"
#include "scanner/telas.h"

namespace brevix {
namespace {

// A hand-held scanner reading a code, drawn here rather than shipped as a file.
QPixmap FiguraScanner() {
  // Drawn into a white 120 by 120 pixmap as beam, bars, body and trigger, each painted over the
  // one before.
  QPixmap figura(120, 120);
  figura.fill(Qt::white);
  QPainter p(&figura);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 0, 0, 90));  // the beam on the code
  p.drawPolygon(QPolygonF({QPointF(40, 34), QPointF(8, 100), QPointF(72, 100)}));
  p.setBrush(Qt::black);  // the code's bars
  // Nine bars at x = 14 to 62, every 6. Those at multiples of 4 (20, 32, 44, 56) are 2 wide and
  // the rest are 4.
  for (int x = 14; x < 68; x += 6) p.drawRect(x, 102, x % 4 == 0 ? 2 : 4, 12);
  QPainterPath corpo;
  corpo.addRoundedRect(QRectF(22, 10, 44, 28), 8, 8);
  corpo.addRoundedRect(QRectF(58, 26, 18, 56), 6, 6);
  p.setBrush(QColor(60, 60, 70));
  // simplified merges the head and handle rectangles into one outline, so their overlap is filled
  // once.
  p.drawPath(corpo.simplified());
  p.setBrush(QColor(230, 180, 0));  // trigger
  p.drawRoundedRect(QRectF(52, 38, 7, 14), 3, 3);
  return figura;
}

QPushButton* Botao(QWidget* pai, const char* nome, const QString& legenda, bool habilitado) {
  auto* bt = new QPushButton(legenda, pai);
  bt->setObjectName(QString::fromLatin1(nome));
  bt->setEnabled(habilitado);
  // Not auto-default, so a button that takes focus does not become the dialog's default for Enter.
  bt->setAutoDefault(false);
  return bt;
}

}  // namespace

TfmMain::TfmMain(CallbackScanner callback, PortaScanner::Tempos tempos)
    : callback_(callback), porta_(tempos) {
  setObjectName(QStringLiteral("fmMain"));
  setWindowTitle(QStringLiteral("Leitura do Bitmap RZ V.2.1.0"));
  // With no close button, Sair, Finalizar and Esc (through reject) are the ways out, and each ends
  // in done.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);  // no border icons

  // Start stays disabled until the settings window opens a port.
  btIniciar_ = Botao(this, "btIniciar", QStringLiteral("Iniciar Leitura"), false);
  btCancelar_ = Botao(this, "btCancelar", QStringLiteral("Cancelar Leitura"), false);
  btScanner_ = Botao(this, "btScanner", QStringLiteral("Configurar Scanner"), true);
  btFinalizar_ = Botao(this, "btFinalizar", QStringLiteral("Finalizar Leitura"), false);
  btSair_ = Botao(this, "btSair", QStringLiteral("Sair"), true);
  connect(btScanner_, &QPushButton::clicked, this, [this] { btScannerClick(); });
  connect(btIniciar_, &QPushButton::clicked, this, [this] { btIniciarClick(); });
  connect(btCancelar_, &QPushButton::clicked, this, [this] { btCancelarClick(false); });
  connect(btFinalizar_, &QPushButton::clicked, this, [this] { btCancelarClick(true); });
  connect(btSair_, &QPushButton::clicked, this, [this] { btSairClick(); });

  memoStatus_ = new QPlainTextEdit(this);
  memoStatus_->setObjectName(QStringLiteral("MemoStatus"));
  memoStatus_->setReadOnly(true);
  memoStatus_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoStatus_->setMinimumSize(300, 160);
  auto* image1 = new QLabel(this);
  image1->setObjectName(QStringLiteral("Image1"));
  image1->setPixmap(FiguraScanner());

  auto* botoes = new QVBoxLayout;
  for (QPushButton* bt : {btScanner_, btIniciar_, btCancelar_, btFinalizar_, btSair_}) botoes->addWidget(bt);
  botoes->addStretch();
  auto* esquerda = new QVBoxLayout;
  esquerda->addWidget(image1, 0, Qt::AlignHCenter);
  esquerda->addLayout(botoes);
  auto* status = new QVBoxLayout;
  status->addWidget(new QLabel(QStringLiteral("Status da Leitura:"), this));
  status->addWidget(memoStatus_);
  auto* tudo = new QHBoxLayout(this);
  tudo->addLayout(esquerda);
  tudo->addLayout(status, 1);
  setFixedSize(sizeHint());

  // The settings window shares the port. It may enable start only while no capture exists, so an
  // OK during a capture leaves the button off.
  fmConfig_ = new TfmConfigScanner(
      porta_, [this](bool habilita) { btIniciar_->setEnabled(habilita && !captura_); }, this);

  // Centred on the primary screen's free area. With no screen, the window keeps its default place.
  if (const QScreen* tela = QGuiApplication::primaryScreen())
    move(tela->availableGeometry().center() - rect().center());
}

// The port is closed first. Then the capture thread is told to quit and is joined before the slots
// and port it uses are destroyed.
TfmMain::~TfmMain() {
  porta_.FechaPorta();
  TerminaCaptura();
}

void TfmMain::btScannerClick() { fmConfig_->exec(); }

void TfmMain::btIniciarClick() {
  if (captura_) return;  // one capture at a time
  // Slots and memo are cleared, so a new reading starts at frame 1 with no frames from earlier.
  codigos_.LimpaCodigos();
  btIniciar_->setEnabled(false);
  btCancelar_->setEnabled(true);
  btFinalizar_->setEnabled(true);
  memoStatus_->setFocus();
  memoStatus_->clear();
  memoStatus_->insertPlainText(Tela("Leitura do bitmap iniciada.\r\nLeia o código 1... "));
  // Each capture gets a new number. Lines still queued from an ended capture carry the old number,
  // and MostraLinha drops them.
  const unsigned geracao = ++geracao_;
  captura_ = std::make_unique<CaptureFileThread>(codigos_, porta_, [this, geracao](std::string linha) {
    // Queued, never waited for: the window may itself be waiting for this thread.
    QMetaObject::invokeMethod(this, [this, geracao, linha] { MostraLinha(geracao, linha); }, Qt::QueuedConnection);
  });
}

void TfmMain::btCancelarClick(bool finalizar) {
  // Cancelar asks first and keeps reading unless the answer is yes; Finalizar goes straight on.
  if (!finalizar &&
      platform::ShowMessageBox("Deseja cancelar a leitura?\r\nTodos os dados serão perdidos!\r\n\n",
                               "Leitura do Bitmap RZ", platform::kMbYesNo | platform::kMbIconQuestion) != platform::kIdYes)
    return;
  PosicionaNoFim();
  btIniciar_->setEnabled(true);
  btCancelar_->setEnabled(false);
  btFinalizar_->setEnabled(false);
  // The thread is joined before the slots are read, so no frame is written during the hand-over.
  TerminaCaptura();
  if (!finalizar) {
    memoStatus_->clear();
    return;
  }
  // With no callback stored, finishing only ends the capture, and the window stays open.
  if (callback_ == nullptr) return;
  const std::vector<uint8_t> codigos = codigos_.MontaCodigos();
  // The buffer holds all 300 slots, but only count × 900 bytes are passed, so two frames give
  // 1800. It lives until the callback returns.
  ultimoResultado_ = callback_(codigos.data(), codigos_.Contagem() * static_cast<int>(kTamanhoQuadro));
  // Closes the modal window. The result is read through UltimoResultado, not from the dialog code.
  done(QDialog::Rejected);
}

void TfmMain::btSairClick() {
  // While a capture object exists the window stays open, so Cancelar or Finalizar must end it
  // first.
  if (captura_) {
    platform::ShowMessageBox("Finalize a leitura primeiro.", "Aviso!", platform::kMbOk | platform::kMbIconWarning);
    return;
  }
  done(QDialog::Rejected);
}

void TfmMain::reject() { btSairClick(); }

void TfmMain::MostraLinha(unsigned geracao, const std::string& linha) {
  // A line that arrives after its capture ended, or one from an earlier capture, is dropped.
  if (geracao != geracao_ || !captura_) return;
  // Text is inserted at the cursor, which a click in the memo may have moved.
  PosicionaNoFim();
  memoStatus_->insertPlainText(Tela(linha));
  memoStatus_->ensureCursorVisible();
}

void TfmMain::PosicionaNoFim() { memoStatus_->moveCursor(QTextCursor::End); }

void TfmMain::TerminaCaptura() {
  // Termina joins the thread before the object is freed, so the destructor's own call to Termina
  // does nothing.
  if (!captura_) return;
  captura_->Termina();
  captura_.reset();
}

}  // namespace brevix
