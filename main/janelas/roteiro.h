// For the window tests and the screenshot tool, not the program: an operator's script run
// from a timer inside whatever event loop is running (modal windows included), each step
// waiting (bounded) for its condition before it acts; and the windows and controls found
// by their object names.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace kestro::ordalix::janelas::roteiro {

// A visible top-level window by its object name, or null.
inline QWidget* Janela(const char* nome) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String(nome)) return w;
  return nullptr;
}

template <typename T = QPushButton>
T* Controle(const char* janela, const char* nome) {
  QWidget* j = Janela(janela);
  return j != nullptr ? j->findChild<T*>(QLatin1String(nome)) : nullptr;
}

// A mouse click, queued so that a window it opens modally runs in the event loop rather
// than inside the script's step. A disabled button ignores it.
inline bool Clica(QWidget* w) {
  if (w == nullptr) return false;
  QMetaObject::invokeMethod(w, [w] { QTest::mouseClick(w, Qt::LeftButton); }, Qt::QueuedConnection);
  return true;
}
inline bool Clica(const char* janela, const char* nome) { return Clica(Controle<QWidget>(janela, nome)); }

class Roteiro {
 public:
  Roteiro& Passo(std::string nome, std::function<bool()> quando, std::function<void()> faz = {}) {
    passos_.push_back({std::move(nome), std::move(quando), std::move(faz)});
    return *this;
  }
  Roteiro& Faz(std::string nome, std::function<void()> faz) {
    return Passo(std::move(nome), [] { return true; }, std::move(faz));
  }

  // Runs `inicio` (it may open a modal window) with the steps running, then the remaining
  // steps; false with the step that never came in `falha`. A step that never comes closes
  // every modal window, so `inicio` returns.
  bool Executa(const std::function<void()>& inicio = {}, std::chrono::milliseconds limite = std::chrono::seconds(30)) {
    QTimer timer;
    timer.setInterval(5);
    QElapsedTimer relogio;
    relogio.start();
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (atual_ >= passos_.size()) return;
      Passo_& p = passos_[atual_];
      if (p.quando()) {
        ++atual_;
        relogio.restart();
        if (p.faz) p.faz();
      } else if (relogio.elapsed() > limite.count()) {
        falha = p.nome;
        atual_ = passos_.size();
        FechaModais();
      }
    });
    timer.start();
    if (inicio) inicio();
    while (atual_ < passos_.size()) QTest::qWait(5);
    timer.stop();
    return falha.empty();
  }

  std::string falha;

 private:
  // Closes the modal windows one after the other, from the top.
  static void FechaModais(int restantes = 10) {
    if (restantes == 0) return;
    QTimer::singleShot(20, [restantes] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        d->done(QDialog::Rejected);
        FechaModais(restantes - 1);
      }
    });
  }
  struct Passo_ {
    std::string nome;
    std::function<bool()> quando;
    std::function<void()> faz;
  };
  std::vector<Passo_> passos_;
  size_t atual_ = 0;
};

}  // namespace kestro::ordalix::janelas::roteiro
