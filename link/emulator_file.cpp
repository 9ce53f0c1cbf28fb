// EMULADOR.TXT, the file that stands in for the printer in emulator mode.
#include "link/emulator_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "link/config.h"
#include "platform/paths.h"

namespace kestro {
namespace {
int g_emulador = -1;
}  // namespace

bool AbreArquivoEmulador() {
  FechaArquivoEmulador();
  const std::string nome = platform::ResolvePath(std::string(Config().Path) + "EMULADOR.TXT");
  // Emptied on opening: a run must not keep the previous run's bytes after its own.
  g_emulador = ::open(nome.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return g_emulador >= 0;
}

bool ArquivoEmuladorAberto() { return g_emulador >= 0; }

bool EscreveEmulador(const void* bytes, std::size_t length) {
  if (g_emulador < 0) return false;
  const char* p = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t n = ::write(g_emulador, p, length);
    if (n <= 0) return false;
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

void FechaArquivoEmulador() {
  if (g_emulador >= 0) ::close(g_emulador);
  g_emulador = -1;
}

}  // namespace kestro
