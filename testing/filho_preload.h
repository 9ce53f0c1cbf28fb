// A test that runs one of its own cases again in a child process under the test kit's
// file preload (disco_cheio: a full disk, a writer killed at a file), in the parent's
// working folder, so that the parent looks at the files the child left. Header-only; the
// test binary defines KESTRO_DISCO_CHEIO_LIB.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/files.h"
#include "testing/preload.h"

namespace testkit {

// The folder the child works in: set only in the child.
inline const char* PastaDoFilho() { return std::getenv("KESTRO_FILHO_PASTA"); }

// In the child: goes to the parent's folder; the child's own test folders are left to the
// parent to remove (a killed child cannot).
inline bool EntraNaPastaDoPai() {
  const char* pasta = PastaDoFilho();
  if (pasta == nullptr) return false;
  const std::filesystem::path raiz = std::filesystem::current_path().parent_path().parent_path();
  WriteFile(std::string(pasta) + "/raiz_filho.txt", raiz.string());
  return ::chdir(pasta) == 0;
}

// In the parent: this binary again, only `filtro`, with the preload and `ambiente` (assignments
// for the shell, e.g. "KESTRO_DISCO_CHEIO=RETORNO.TXT:2"); its wait status. Its output goes to
// filho.out in the working folder.
inline int RodaFilho(const std::string& filtro, const std::string& ambiente) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string comando = "KESTRO_FILHO_PASTA='" + std::filesystem::current_path().string() + "' " +
                              PreloadNoComando() + ambiente + " '" + self + "' --gtest_filter='" + filtro +
                              "' >filho.out 2>&1";
  const int estado = std::system(comando.c_str());
  const std::string raiz = std::filesystem::exists("raiz_filho.txt") ? ReadFile("raiz_filho.txt") : std::string();
  if (raiz.rfind("/tmp/kestro-test-", 0) == 0) {
    std::error_code ec;
    std::filesystem::remove_all(raiz, ec);
  }
  std::filesystem::remove("raiz_filho.txt");
  return estado;
}

// Killed by SIGKILL: by the signal, or as the shell that ran it tells it.
inline bool MortoPorKill(int estado) {
  return (WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) ||
         (WIFEXITED(estado) && WEXITSTATUS(estado) == 128 + SIGKILL);
}

}  // namespace testkit
