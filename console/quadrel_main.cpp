// Quadrel, the console decoder: runs in its own installation folder. The program's body,
// run by its starter once the installation was checked (platform/starter.cpp).
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/quadrel.h"
#include "platform/console.h"
#include "platform/export.h"
#include "platform/interrupt.h"

namespace {

// Standard error where it is not where the console lines go already.
bool ErrosAParte() {
  struct stat saida {}, erros {};
  if (fstat(STDERR_FILENO, &erros) != 0) return false;
  if (fstat(STDOUT_FILENO, &saida) != 0) return true;
  return saida.st_dev != erros.st_dev || saida.st_ino != erros.st_ino;
}

// The run an interruption reaches, until it is over.
std::mutex mutexRun;
kestro::quadrel::Quadrel* runAtual = nullptr;
int codigoRun = -1;  // the exit code of a run that ended

// Ctrl-C, a service stop, a closed terminal or a reader that went away ends a run as a
// failure ends it: nothing left half-written, the installation free again, exit code 3, a
// line that says so (with the cause for the reader), and the run's log file with it.
void TerminaInterrompido(int sinal) {
  std::string texto = std::string("Processo interrompido (SIG") + sigabbrev_np(sinal) + ")";
  if (sinal == SIGPIPE) texto += std::string(": ") + strerror(EPIPE);
  // Held to the end of the process: the run is not taken down under the log's writing.
  mutexRun.lock();
  // The run's own log came first: the process ends as it says, without a word more.
  if (runAtual != nullptr ? !runAtual->Interrompido(texto) : codigoRun >= 0) {
    if (codigoRun >= 0) platform::EndInterruptedWith(codigoRun);
    return;
  }
  const std::string linha = texto + "\n";
  if (isatty(STDOUT_FILENO)) {
    const std::string cores = std::string(platform::AnsiReset()) + "\n";
    (void)!write(STDOUT_FILENO, cores.data(), cores.size());
  }
  (void)!write(STDERR_FILENO, linha.data(), linha.size());
  if (ErrosAParte()) (void)!write(STDOUT_FILENO, linha.data(), linha.size());
}

}  // namespace

KESTRO_EXPORT int ProgramMain(int argc, char** argv) {
  platform::EndOnInterrupt(TerminaInterrompido, kestro::quadrel::kErro);
  // A write to a reader that went away fails with EPIPE and ends the run as a signal does.
  signal(SIGPIPE, SIG_IGN);
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Every relative path of the system lies in the installation folder.
  if (!ec && chdir(exe.parent_path().c_str()) != 0) return kestro::quadrel::kErro;
  platform::Console console(stdout);
  std::unique_ptr<platform::Console> erros;
  if (ErrosAParte()) erros = std::make_unique<platform::Console>(stderr);
  kestro::quadrel::Quadrel quadrel(console, erros.get());
  const std::string programa = ec ? std::string("Quadrel") : platform::Cp1252FromLocale(exe.stem().string());
  {
    std::lock_guard<std::mutex> trava(mutexRun);
    runAtual = &quadrel;
  }
  const int resultado = quadrel.Executa(programa, std::vector<std::string>(argv + 1, argv + argc));
  // Told to stop as it ended: the run ends as the interruption ends it (with the run's own
  // code when its log came first). No success exit once an interruption began.
  std::unique_lock<std::mutex> trava(mutexRun);
  if (platform::Interrupted()) {
    trava.unlock();
    for (;;) pause();
  }
  runAtual = nullptr;
  codigoRun = resultado;
  return resultado;
}
