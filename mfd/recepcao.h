// What the detail-tape download and the Z command share: reading what has arrived on the
// driver's port within a bound, the return file they write, and the copy of its body into
// the work folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestro::mfd {

// One byte from the driver's port, waiting at most `polls` poll units; false when none came.
bool LeByteSerial(uint8_t& byte, int polls);
// What has arrived, at most `maximo` bytes, waiting at most `polls` poll units for the
// first; 0 when nothing came.
size_t LePedacoSerial(uint8_t* destino, size_t maximo, int polls);

// RETORNO.TXT in the configured Path: the file the receptions write and then read back.
std::string CaminhoRetorno();
// Size of a file (a system path); -1 when it cannot be read.
int64_t TamanhoArquivo(const std::string& caminho);
// Re-creates `destino` holding `n` bytes of `origem` from offset `de`; false on any file error.
bool CopiaTrecho(const std::string& origem, const std::string& destino, uint64_t de, uint64_t n);

}  // namespace kestro::mfd
