// The emulator file EMULADOR.TXT: with Emulador "1" the bytes meant for the printer are
// written here instead of the port. Opened at start-up, closed at shut-down.
#pragma once
#include <cstddef>

namespace kestro {

// Opens Path followed by "EMULADOR.TXT" for a new run: created when missing, emptied.
bool AbreArquivoEmulador();
bool ArquivoEmuladorAberto();
// Appends the bytes; false when no file is open or the write failed.
bool EscreveEmulador(const void* bytes, std::size_t length);
void FechaArquivoEmulador();

}  // namespace kestro
