// EMULADOR.TXT, the file that stands in for the printer in emulator mode.
#include "link/emulator_file.h"

#include <string>

#include "link/config.h"
#include "platform/output_file.h"
#include "platform/work_folder.h"

namespace kestro {
namespace {
platform::OutputFile g_emulador;
}  // namespace

bool AbreArquivoEmulador() {
  // Emptied on opening: a run must not keep the previous run's bytes after its own.
  const std::string nome = std::string(Config().Path) + "EMULADOR.TXT";
  return platform::FolderOfFileIsClosed(nome) && g_emulador.Open(nome, platform::OutputFile::Mode::Truncate);
}

bool ArquivoEmuladorAberto() { return g_emulador.IsOpen(); }

bool EscreveEmulador(const void* bytes, std::size_t length) { return g_emulador.Write(bytes, length); }

void FechaArquivoEmulador() { g_emulador.Close(); }

}  // namespace kestro
