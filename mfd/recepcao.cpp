// Port reads and file copies of the download and the Z command.
#include "mfd/recepcao.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "link/config_view.h"
#include "link/serial_link.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace kestro::mfd {
namespace {

// Lets each Arquivo close its stream on every return path, early failures included.
struct FechaArquivo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FechaArquivo>;

}  // namespace

// Each poll first takes a byte already queued, then waits one poll unit and tries once more. A
// polls value of 0 or less returns false without reading.
bool LeByteSerial(uint8_t& byte, int polls) {
  for (int i = 0; i < polls; ++i) {
    if (TiraByteRecepcao(byte)) return true;
    if (AguardaRecepcao(Temporizacao().poll) && TiraByteRecepcao(byte)) return true;
  }
  return false;
}

size_t LePedacoSerial(uint8_t* destino, size_t maximo, int polls) {
  // Only the first byte waits. The rest are whatever is already queued, so a short count does not
  // mean the answer ended.
  if (maximo == 0 || !LeByteSerial(destino[0], polls)) return 0;
  size_t n = 1;
  while (n < maximo && TiraByteRecepcao(destino[n])) ++n;
  return n;
}

std::string CaminhoRetorno() { return std::string(cfg::Path()) + "RETORNO.TXT"; }

int64_t TamanhoArquivo(const std::string& caminho) {
  Arquivo f(std::fopen(platform::ResolvePath(caminho).c_str(), "rb"));
  if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return -1;
  // The end offset after seeking to SEEK_END is the size.
  return static_cast<int64_t>(std::ftell(f.get()));
}

bool CopiaTrecho(const std::string& origem, const std::string& destino, uint64_t de, uint64_t n) {
  Arquivo saida(platform::CreateWorkStream(destino, "wb"));
  Arquivo entrada(std::fopen(platform::ResolvePath(origem).c_str(), "rb"));
  // The offset passes through long for fseek, and a short read fails the copy.
  if (!saida || !entrada || std::fseek(entrada.get(), static_cast<long>(de), SEEK_SET) != 0) return false;
  std::vector<char> pedaco(65536);
  while (n > 0) {
    const size_t quer = static_cast<size_t>(std::min<uint64_t>(n, pedaco.size()));
    if (std::fread(pedaco.data(), 1, quer, entrada.get()) != quer) return false;
    if (std::fwrite(pedaco.data(), 1, quer, saida.get()) != quer) return false;
    n -= quer;
  }
  // Closing here rather than through the deleter lets a failed final flush make the copy fail.
  return std::fclose(saida.release()) == 0;
}

}  // namespace kestro::mfd
