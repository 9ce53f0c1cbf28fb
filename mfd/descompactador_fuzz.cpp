// libFuzzer target of the record decompressor: the input is taken as one block and as a
// clean stream of headed blocks (nothing may crash or touch memory out of bounds), and as
// a flag byte and data that the reference encoder codes and the decoder must give back.
#include <cstring>
#include <memory>

#include "link/driver_log.h"
#include "mfd/descompactador.h"
#include "testing/pfd_encoder.h"

// The fuzz build links the decompressor alone: the driver log stays off.
KESTRO_EXPORT int Kestro_Util_Log(const char*) { return 1; }
namespace kestro {
bool LogAtivo() { return false; }
}  // namespace kestro

namespace {

class MemorySource : public kestro::pfd::Fonte {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Le(std::uint8_t* destino, std::size_t n, std::size_t& lidos) override {
    lidos = n < size_ - pos_ ? n : size_ - pos_;
    if (lidos) std::memcpy(destino, data_ + pos_, lidos);
    pos_ += lidos;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_, pos_ = 0;
};

class CountingSink : public kestro::pfd::Destino {
 public:
  bool Grava(int fluxo, const std::uint8_t* dados, std::size_t n) override {
    if (fluxo != 1 && fluxo != 2) __builtin_trap();
    if (n > kestro::pfd::kTamanhoEstagio) __builtin_trap();
    for (std::size_t i = 0; i < n; ++i) soma_ += dados[i];  // touch every output byte
    return true;
  }

 private:
  unsigned soma_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto descompactador = std::make_unique<kestro::pfd::DescompactadorPFD>();
  if (descompactador->DecodificaBloco(data, size)) {
    if (descompactador->TamanhoSaida() > kestro::pfd::kTamanhoEstagio) __builtin_trap();
  } else if (descompactador->Erro().empty()) {
    __builtin_trap();  // a failure always says why
  }
  MemorySource fonte(data, size);
  CountingSink destino;
  descompactador->DescompactaFluxo(fonte, destino);

  if (size >= 1) {
    const std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
    if (const auto bloco = testkit::pfd::EncodeBlock(data[0], payload, 1 + size % 97)) {
      const auto* b = reinterpret_cast<const std::uint8_t*>(bloco->data());
      if (!descompactador->DecodificaBloco(b, bloco->size())) __builtin_trap();
      if (descompactador->TamanhoSaida() != payload.size() ||
          std::memcmp(descompactador->Saida(), payload.data(), payload.size()) != 0)
        __builtin_trap();
    }
  }
  return 0;
}
