// The scanner capture library Brevix: its two exports. The scan window runs modally on the
// caller's thread, which must be the thread of the process's Qt widget application.
#include <atomic>
#include <cstdio>

#include "scanner/brevix.h"

#ifdef KESTRO_BREVIX_JANELAS
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include "scanner/janela_scanner.h"
#endif

namespace {

std::atomic<brevix::CallbackScanner> callbackScanner{nullptr};

#ifdef KESTRO_BREVIX_JANELAS
std::atomic<bool> janelaAberta{false};

// Why the scan window cannot be shown from here, or null when it can.
const char* Impedimento() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return "no Qt application object in this process";
  if (QThread::currentThread() != app->thread()) return "not called on the thread of the Qt application";
  if (qobject_cast<QApplication*>(app) == nullptr || QGuiApplication::primaryScreen() == nullptr)
    return "no display: the Qt application of this process is not a widget application with a screen";
  return nullptr;
}
#endif

}  // namespace

KESTRO_EXPORT int Brevix_SetCallbackFunction(brevix::CallbackScanner callback) {
  callbackScanner = callback;
  return 0;
}

KESTRO_EXPORT int Brevix_ExecuteScan() {
#ifdef KESTRO_BREVIX_JANELAS
  if (const char* motivo = Impedimento()) {
    std::fprintf(stderr, "Brevix: the scan window cannot be shown: %s.\n", motivo);
    return 0;
  }
  if (janelaAberta.exchange(true)) {
    std::fputs("Brevix: the scan window cannot be shown: it is already open.\n", stderr);
    return 0;
  }
  int resultado = 0;
  {
    brevix::TfmMain janela(callbackScanner.load());
    janela.exec();
    resultado = janela.UltimoResultado();
  }
  janelaAberta = false;
  return resultado;
#else
  std::fputs("Brevix: the scan window cannot be shown: this build has no windows (built without Qt).\n", stderr);
  return 0;
#endif
}
