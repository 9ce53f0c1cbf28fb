// libFuzzer target of the history records: the input is decompressed as an ArquivoFzip
// file (also behind a good header, so the stream itself is explored), compressed and read
// back byte for byte, and read as a record's text. Nothing may crash, read outside its
// tables, or take a failure for a success.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "main/fzip.h"
#include "main/resultado_decodificacao.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view entrada(reinterpret_cast<const char*>(data), size);
  namespace fzip = kestro::fzip;

  int codigo = -1;
  if (const auto saida = fzip::Descompacta(entrada, &codigo)) {
    if (codigo != fzip::kOk) __builtin_trap();
    const auto* h = reinterpret_cast<const unsigned char*>(entrada.data());
    const std::uint64_t tamanho = (std::uint64_t{h[4]} << 24) | (h[5] << 16) | (h[6] << 8) | h[7];
    if (saida->size() != tamanho) __builtin_trap();
  } else if (codigo == fzip::kOk) {
    __builtin_trap();
  }
  if (size >= 2) {
    // The first two bytes give a size; the rest is taken as the stream.
    std::string comCabecalho = "Fzip";
    comCabecalho += '\0';
    comCabecalho += '\0';
    comCabecalho += entrada.substr(0, 2);
    comCabecalho += entrada.substr(2);
    fzip::Descompacta(comCabecalho);
  }

  const std::string comprimido = fzip::Compacta(entrada);
  const auto volta = fzip::Descompacta(comprimido);
  if (!volta || *volta != entrada) __builtin_trap();

  kestro::ordalix::LeTextoResultado(entrada);
  return 0;
}
