// Ordalix, the window program: binds its four libraries (a missing one is shown in a box
// and ends the program), creates its windows and runs them. Run from the installation
// folder, as the libraries and the folders ".\mfd\", ".\temp\" and ".\Saida\" lie there.
// The program's body, run by its starter once the installation was checked
// (platform/starter.cpp): the window toolkit reads its settings and plugins from the
// program's folder only after that.
#include <QApplication>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "main/bibliotecas.h"
#include "main/decode_run.h"
#include "main/janelas/caixas_qt.h"
#include "main/janelas/formularios.h"
#include "main/janelas/janela_principal.h"
#include "main/janelas/tela.h"
#include "platform/export.h"
#include "platform/msgbox.h"

namespace {

using namespace kestro::ordalix;

void MostraErro(const std::string& texto) { janelas::Caixa(texto, platform::kMbOk | platform::kMbIconError); }

// An exception that leaves a window's handler is shown and the program goes on.
class AplicacaoOrdalix : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receptor, QEvent* evento) override {
    try {
      return QApplication::notify(receptor, evento);
    } catch (const std::exception& e) {
      MostraErro(std::string("Erro no aplicativo: ") + e.what());
    } catch (...) {
      MostraErro("Falha no aplicativo");
    }
    return false;
  }
};

}  // namespace

KESTRO_EXPORT int ProgramMain(int argc, char** argv) {
  EncerraEmInterrupcao();
  AplicacaoOrdalix app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestro Ordalix"));
  janelas::InstalaCaixasQt();
  janelas::InstalaTraducaoQt();
  int resultado = 0;
  try {
    std::vector<std::string> argumentos(argv + 1, argv + argc);
    const std::string programa = QCoreApplication::applicationFilePath().toStdString();
    Programa p = IniciaPrograma(argumentos, programa, &DecodeRun::CallbackLeitura, &DecodeRun::CallbackScanner);
    if (!p.erro.empty()) {
      MostraErro(p.erro);
    } else {
      janelas::Ambiente ambiente{Componentes{*p.leitor, *p.driver, *p.motor, *p.threadMotor, *p.scanner},
                                 p.tornelCarregado, p.linha, {}, {}};
      ambiente.ajustes.versoes = p.versoes;
      {
        janelas::Formularios formularios(ambiente);
        formularios.fmMain->show();
        resultado = QApplication::exec();
      }
      // The reader, the scanner and the driver are released in this order; the engine
      // stays loaded until the process ends.
      p.leitor.reset();
      p.scanner.reset();
      p.driver.reset();
    }
  } catch (const std::exception& e) {
    MostraErro(std::string("Erro no aplicativo: ") + e.what());
  } catch (...) {
    MostraErro("Falha no aplicativo");
  }
  janelas::RemoveCaixasQt();
  return resultado;
}
