// ArquivoFzip, the window program's compressed file (history records of the decode runs):
// "Fzip", the uncompressed size big-endian, then an LZ77 stream whose symbols are coded
// with two adaptive Huffman codes that both sides rebuild in lockstep from symbol counts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestro::fzip {

// Codes of CompactaFzip and DescompactaFzip.
enum Codigo : int {
  kOk = 0,
  kSemMagica = 1,     // the source does not begin with "Fzip"
  kFonte = 2,         // the source cannot be opened or read
  kDestino = 3,       // the target cannot be created or written
  kFluxoDanificado = 4,  // the stream ends before the header's size, or refers to data never produced
  kMemoria = 5,
};

// A byte source: Le gives up to n bytes, 0 at the end; falha() tells a read error.
class Entrada {
 public:
  virtual ~Entrada() = default;
  virtual size_t Le(uint8_t* destino, size_t n) = 0;
  virtual bool falha() const { return false; }
};

// A byte sink.
class Saida {
 public:
  virtual ~Saida() = default;
  virtual bool Grava(const uint8_t* dados, size_t n) = 0;
};

// Compresses exactly `tamanho` bytes of the source (fewer is kFonte).
int CompactaFzip(Entrada& fonte, uint64_t tamanho, Saida& destino);
int DescompactaFzip(Entrada& fonte, Saida& destino);

// The same on bytes in memory.
std::string Compacta(std::string_view dados);
std::optional<std::string> Descompacta(std::string_view dados, int* codigo = nullptr);

}  // namespace kestro::fzip

namespace kestro {

// Mode 'c' compresses the source file into the target, 'd' decompresses it; the target is
// created or overwritten. 1 on success, 0 on any failure or another mode character.
int FzipArquivo(const std::string& fonte, const std::string& destino, char modo);

}  // namespace kestro
