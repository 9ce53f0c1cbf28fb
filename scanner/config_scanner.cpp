// The scanner's settings window.
#include "scanner/config_scanner.h"

#include <array>
#include <string>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/msgbox.h"

namespace brevix {
namespace {

// Indexed by cbSpeed_'s position, in the list's order; position 2, the default, gives 9600.
constexpr std::array<uint32_t, 5> kVelocidades{2400, 4800, 9600, 19200, 38400};
// Maps each list position to the line's parity code, so "Par" at position 1 gives 2, which the
// line sets as even, and "Ímpar" gives 1, which it sets as odd.
constexpr std::array<int, 3> kParidades{0, 2, 1};    // "Sem", "Par", "Ímpar"
constexpr std::array<int, 3> kBitsParada{0, 1, 2};   // "1", "1.5", "2"

// Creates a combo owned by pai; a padrao of -1 leaves it with no item chosen.
QComboBox* Lista(QWidget* pai, const char* nome, const QStringList& itens, int padrao) {
  auto* cb = new QComboBox(pai);
  cb->setObjectName(QString::fromLatin1(nome));
  cb->addItems(itens);
  cb->setCurrentIndex(padrao);
  return cb;
}

}  // namespace

TfmConfigScanner::TfmConfigScanner(PortaScanner& porta, std::function<void(bool)> habilitaIniciar,
                                   QWidget* parent)
    : QDialog(parent), porta_(porta), habilitaIniciar_(std::move(habilitaIniciar)) {
  setObjectName(QStringLiteral("fmConfigScanner"));
  setWindowTitle(QStringLiteral("Configuração do Scanner"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  cbModelo_ = Lista(this, "cbModelo",
                    {QStringLiteral("Micrologic MS9524/44 VoyagerPDF"), QStringLiteral("Micrologic MS1690 Focus")}, -1);
  cbModelo_->setEditable(true);  // informative only: its text is never read
  cbModelo_->setEditText(QStringLiteral("Micrologic VoyagerPDF MS9524"));

  QStringList portas;
  // Each port is only probed, which leaves it closed. Only ports that open at this moment are
  // listed, and none is chosen, so OK refuses until one is picked.
  for (int n = 1; n <= 8; ++n) {
    const std::string nome = "COM" + std::to_string(n);
    if (porta_.AbrePorta(nome, ConfigSerial{}, true)) portas << QString::fromStdString(nome);
  }
  cbPorta_ = Lista(this, "cbPorta", portas, -1);
  cbSpeed_ = Lista(this, "cbSpeed", {"2400", "4800", "9600", "19200", "38400"}, 2);
  cbDatabits_ = Lista(this, "cbDatabits", {"7", "8"}, 1);
  cbParidade_ = Lista(this, "cbParidade", {QStringLiteral("Sem"), QStringLiteral("Par"), QStringLiteral("Ímpar")}, 0);
  cbStopbits_ = Lista(this, "cbStopbits", {"1", "1.5", "2"}, 0);

  auto* grade = new QGridLayout;
  const struct {
    const char16_t* rotulo;
    QComboBox* lista;
  } campos[] = {{u"Marca / Modelo:", cbModelo_}, {u"Porta Serial:", cbPorta_},  {u"Velocidade:", cbSpeed_},
                {u"Data bits:", cbDatabits_},    {u"Paridade:", cbParidade_}, {u"Stop bits:", cbStopbits_}};
  int linha = 0;
  // Each label and its list take one row each in a single column, so the six fields fill twelve
  // rows.
  for (const auto& c : campos) {
    grade->addWidget(new QLabel(QString::fromUtf16(c.rotulo), this), linha++, 0);
    grade->addWidget(c.lista, linha++, 0);
  }

  auto* btCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  btCancelar->setObjectName(QStringLiteral("btCancelar"));
  auto* btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  btOK->setDefault(true);
  // Cancelar closes the dialog without touching the port or the scan window's start button.
  connect(btCancelar, &QPushButton::clicked, this, &QDialog::reject);
  connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });

  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(btCancelar);
  botoes->addWidget(btOK);
  auto* tudo = new QVBoxLayout(this);
  tudo->addLayout(grade);
  tudo->addLayout(botoes);
  // Fixed at its natural size, but at least 260 pixels wide.
  setFixedSize(sizeHint().expandedTo(QSize(260, 0)));
}

void TfmConfigScanner::btOKClick() {
  // Releases the open port first, so the port can be reopened with the new settings.
  porta_.FechaPorta();
  if (cbPorta_->currentIndex() < 0) {
    platform::ShowMessageBox("Porta de Comunicação não definida!", "Erro", platform::kMbOk | platform::kMbIconError);
    return;
  }
  ConfigSerial config;
  // Every combo but the model is not editable and starts with an item chosen, so these indexes
  // stay within the tables' range.
  config.velocidade = kVelocidades.at(static_cast<size_t>(cbSpeed_->currentIndex()));
  // Data bits come from the item's text, 7 or 8.
  config.bitsDados = static_cast<uint8_t>(cbDatabits_->currentText().toInt());
  config.paridade = kParidades.at(static_cast<size_t>(cbParidade_->currentIndex()));
  config.bitsParada = kBitsParada.at(static_cast<size_t>(cbStopbits_->currentIndex()));
  const std::string nome = cbPorta_->currentText().toStdString();
  // On success the scan window may start reading. On failure its start button is disabled and the
  // dialog stays open for another try.
  if (porta_.AbrePorta(nome, config, false)) {
    habilitaIniciar_(true);
    accept();
    return;
  }
  habilitaIniciar_(false);
  platform::ShowMessageBox("Erro ao abrir porta " + nome + ".", "Erro", platform::kMbOk | platform::kMbIconError);
}

}  // namespace brevix
