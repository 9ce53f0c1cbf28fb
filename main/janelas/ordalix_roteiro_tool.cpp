// For the window program's end-to-end tests, not the program: run from an installation
// folder with the real libraries, it starts as Ordalix starts (its libraries, its end on an
// interrupting signal), plays an operator who decodes one stored capture set (for the state
// given, if any) and prints in UTF-8 what the operator sees: the step indicators, the log
// and, when it came, the result window's rows. Message boxes are answered at once and
// printed. Exit code: 0 when the result window came, 3 when the run ended in error, 1 when
// the play could not go on.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <chrono>
#include <cstdio>
#include <string>

#include "main/bibliotecas.h"
#include "main/decode_run.h"
#include "main/janelas/figuras.h"
#include "main/janelas/formularios.h"
#include "main/janelas/janela_principal.h"
#include "main/janelas/roteiro.h"
#include "main/linha_comando.h"
#include "platform/codepage.h"
#include "platform/msgbox.h"

namespace {

using namespace kestro::ordalix;
using namespace kestro::ordalix::janelas;
using namespace kestro::ordalix::janelas::roteiro;

bool Visivel(const char* janela) { return Janela(janela) != nullptr; }

const char* NomeLed(const QPixmap& figura) {
  const QImage imagem = figura.toImage();
  const struct {
    Led led;
    const char* nome;
  } leds[] = {{Led::Ocioso, "ocioso"}, {Led::Atual, "atual"}, {Led::Feito, "feito"}, {Led::Erro, "erro"},
              {Led::Aviso, "aviso"}};
  for (const auto& l : leds)
    if (FiguraEtapa(l.led).toImage() == imagem) return l.nome;
  return "?";
}

void ImprimeGrade(const char* rotulo, QTableWidget* g) {
  for (int r = 0; g != nullptr && r < g->rowCount(); ++r) {
    QStringList colunas;
    for (int c = 0; c < g->columnCount(); ++c) colunas << (g->item(r, c) ? g->item(r, c)->text() : QString());
    if (!colunas.join(QString()).isEmpty())
      std::printf("%s %s\n", rotulo, colunas.join(QLatin1Char('|')).toUtf8().constData());
  }
}

}  // namespace

int main(int argc, char** argv) {
  EncerraEmInterrupcao();
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <capture set> [state]  (run from the installation folder)\n", argv[0]);
    return 1;
  }
  const QString conjunto = QString::fromLocal8Bit(argv[1]);
  const int uf = argc > 2 ? IndiceUF(argv[2]) : -1;
  QApplication app(argc, argv);
  platform::SetMessageBoxHandler([](std::string_view texto, std::string_view, unsigned) {
    std::printf("CAIXA %s\n", platform::Cp1252ToUtf8(texto).c_str());
    std::fflush(stdout);
    return platform::kIdYes;
  });
  Programa p = IniciaPrograma({}, QCoreApplication::applicationFilePath().toStdString(), &DecodeRun::CallbackLeitura,
                              &DecodeRun::CallbackScanner);
  if (!p.erro.empty()) {
    std::printf("ERRO %s\n", platform::Cp1252ToUtf8(p.erro).c_str());
    return 1;
  }
  Ambiente ambiente{Componentes{*p.leitor, *p.driver, *p.motor, *p.threadMotor, *p.scanner}, p.tornelCarregado,
                    p.linha, {}, [](const std::string&) { return true; }};
  ambiente.ajustes.versoes = p.versoes;
  int resultado = 1;
  {
    Formularios f(ambiente);
    f.fmMain->show();
    bool mostrou = false;
    const auto iniciou = [] {
      auto* log = Controle<QPlainTextEdit>("fmMain", "mmMsg");
      return log != nullptr && log->toPlainText().contains(QStringLiteral("INÍCIO DA DECODIFICAÇÃO"));
    };
    Roteiro r;
    r.Passo("main window", [] { return Visivel("fmMain"); }, [] { Clica("fmMain", "btFile"); });
    r.Passo("stored captures", [] { return Visivel("fmFiles"); }, [&conjunto] {
      auto* g = Controle<QTableWidget>("fmFiles", "sgFiles");
      for (int l = 0; g != nullptr && l < g->rowCount(); ++l)
        if (g->item(l, 0) && g->item(l, 0)->text() == conjunto) {
          g->setCurrentCell(l, 0);
          emit g->cellClicked(l, 0);
          break;
        }
      Clica("fmFiles", "btAbrir");
    });
    r.Passo("set chosen", [] { return !Visivel("fmFiles"); }, [uf] {
      if (uf >= 0) {
        Controle<QCheckBox>("fmMain", "ckNFP")->setChecked(true);
        Controle<QComboBox>("fmMain", "cbNFP")->setCurrentIndex(uf);
      }
      Clica("fmMain", "btRun");
    });
    r.Passo("run started", iniciou);
    r.Passo("run ended", [&] {
      if (Visivel("fmNFPfiles")) {
        if (!mostrou) {
          mostrou = true;
          ImprimeGrade("GERADO", Controle<QTableWidget>("fmNFPfiles", "sgFilesGer"));
          ImprimeGrade("NOTA", Controle<QTableWidget>("fmNFPfiles", "sgFilesNFP"));
          Clica("fmNFPfiles", "btSair");
        }
        return false;
      }
      return !f.fmMain->EmCurso();
    });
    if (r.Executa({}, std::chrono::minutes(5))) {
      for (int i = 1; i <= 10; ++i) {
        const QString nome = QStringLiteral("im%1").arg(i, 2, 10, QLatin1Char('0'));
        auto* im = f.fmMain->findChild<QLabel*>(nome);
        std::printf("LED %d %s\n", i, im != nullptr ? NomeLed(im->pixmap()) : "?");
      }
      auto* log = f.fmMain->findChild<QPlainTextEdit*>(QStringLiteral("mmMsg"));
      std::printf("LOG\n%s\nFIM DO LOG\n", log != nullptr ? log->toPlainText().toUtf8().constData() : "");
      resultado = mostrou ? 0 : 3;
    } else {
      std::printf("ERRO o passo nao veio: %s\n", r.falha.c_str());
    }
    if (QWidget* w = Janela("fmMain")) w->close();
  }
  platform::SetMessageBoxHandler({});
  return resultado;
}
