// libFuzzer target of the fiscal-memory image readers, newer and older models
// (images/imagem_fuzz.h): nothing may crash, touch memory out of bounds or read outside the
// image, whatever the image holds.
#include "images/imagem_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  testkit::fuzz::PrepareProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  imagem_fuzz::LeImagem(data, size);
  return 0;
}
