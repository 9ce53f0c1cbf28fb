// For the window tests: one application on Qt's offscreen platform for the whole process,
// message boxes through a recording handler that answers as the test says, and the forms
// built over stand-ins for the four libraries (or the real driver and engine).
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "main/bibliotecas.h"
#include "main/janelas/formularios.h"
#include "main/janelas/janela_principal.h"
#include "main/janelas/roteiro.h"
#include "main/janelas/tela.h"
#include "main/thread_motor.h"
#include "platform/msgbox.h"
#include "testing/ordalix_falsos.h"

namespace kestro::ordalix::janelas::teste {

inline void Aplicacao() {
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char nome[] = "janelas_tests";
    static char* argv[] = {nome, nullptr};
    return new QApplication(argc, argv);  // lives to the end of the process, as a program's does
  }();
  (void)app;
}

struct Caixa {
  std::string texto, legenda;
  unsigned estilo;
};

// Records every box and answers with the queued answers, then with Yes (or OK).
class Caixas {
 public:
  Caixas() {
    platform::SetMessageBoxHandler([this](std::string_view texto, std::string_view legenda, unsigned estilo) {
      std::lock_guard<std::mutex> lock(m_);
      caixas_.push_back({std::string(texto), std::string(legenda), estilo});
      if (respostas_.empty()) return (estilo & 0x0F) == platform::kMbOk ? platform::kIdOk : platform::kIdYes;
      const int r = respostas_.front();
      respostas_.pop_front();
      return r;
    });
  }
  ~Caixas() { platform::SetMessageBoxHandler({}); }
  void Responde(int resposta) {
    std::lock_guard<std::mutex> lock(m_);
    respostas_.push_back(resposta);
  }
  std::vector<Caixa> Todas() const {
    std::lock_guard<std::mutex> lock(m_);
    return caixas_;
  }
  std::vector<std::string> Textos() const {
    std::vector<std::string> t;
    for (const Caixa& c : Todas()) t.push_back(c.texto);
    return t;
  }
  bool Contem(const std::string& texto) const {
    for (const Caixa& c : Todas())
      if (c.texto == texto) return true;
    return false;
  }
  void Limpa() {
    std::lock_guard<std::mutex> lock(m_);
    caixas_.clear();
  }

 private:
  mutable std::mutex m_;
  std::vector<Caixa> caixas_;
  std::deque<int> respostas_;
};

// The forms over stand-ins for the reader, driver, engine and scanner; the engine's thread
// made its SetupDecoder call as at start. What the desktop was asked to open is kept.
class Janelas : public testing::Test {
 protected:
  void SetUp() override {
    Aplicacao();
    for (const char* p : {"mfd", "temp", "Saida"}) std::filesystem::create_directories(p);
    testkit::PreparaMotor(thread_, motorFalso_);
    leitor_.SetCallbackFuncion(&DecodeRun::CallbackLeitura);
    scanner_.SetCallbackFunction(&DecodeRun::CallbackScanner);
  }
  void TearDown() override {
    if (formularios_) {
      Fecha();
      formularios_.reset();
    }
  }

  // Builds the forms (not shown) over the driver and engine given, or the stand-ins.
  Formularios& Cria(LinhaComando linha = {}, Driver* driver = nullptr, Motor* motor = nullptr) {
    Ambiente a{Componentes{leitor_, driver != nullptr ? *driver : driverFalso_, motor != nullptr ? *motor : motorFalso_,
                           thread_, scanner_},
               true, std::move(linha), {}, [this](const std::string& caminho) {
                 abertos_.push_back(caminho);
                 return abreResponde_;
               }};
    a.ajustes.versoes = MontaVersoes("/opt/kestro/Ordalix");
    a.ajustes.pulsoMFD = a.ajustes.pulsoRZ = std::chrono::milliseconds(20);
    formularios_ = std::make_unique<Formularios>(a);
    return *formularios_;
  }
  // Shows the main window and lets it settle.
  Formularios& Mostra(LinhaComando linha = {}, Driver* driver = nullptr, Motor* motor = nullptr) {
    Formularios& f = Cria(std::move(linha), driver, motor);
    ShowPrincipal();
    return f;
  }
  void ShowPrincipal() {
    formularios_->fmMain->show();
    QCoreApplication::processEvents();
  }
  // Closes the main window (it writes its settings) and lets the events settle.
  void Fecha() {
    formularios_->fmMain->close();
    QCoreApplication::processEvents();
  }

  ThreadMotor thread_;
  testkit::LeitorFalso leitor_;
  testkit::DriverFalso driverFalso_;
  testkit::MotorFalso motorFalso_;
  testkit::ScannerFalso scanner_;
  Caixas caixas_;
  std::vector<std::string> abertos_;
  bool abreResponde_ = true;
  std::unique_ptr<Formularios> formularios_;
};

// The texts of a grid's rows as Windows-1252 bytes, columns joined by "|" (empty rows too).
inline std::vector<std::string> Linhas(const QTableWidget* g) {
  std::vector<std::string> linhas;
  for (int r = 0; g != nullptr && r < g->rowCount(); ++r) {
    std::string l;
    for (int c = 0; c < g->columnCount(); ++c) {
      if (c > 0) l += "|";
      if (const QTableWidgetItem* item = g->item(r, c)) l += B(item->text());
    }
    linhas.push_back(l);
  }
  return linhas;
}

}  // namespace kestro::ordalix::janelas::teste
