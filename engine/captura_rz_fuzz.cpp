// libFuzzer target of Z-report captures: an input (testing/fuzz_inputs.h) whose first byte
// has bit 0 set is a scanned frames file, decompressed by KestroDec into the two streams as
// Ordalix's step VII does; otherwise it carries the two streams. They go through the run of
// DecodificaRZ: the Z-report decoder on KestroDec's thread, the builder into a copy of the
// real template, the record files and their join. Nothing may crash, hang, touch memory out
// of bounds or end the run with a result other than -1, 0 or 1.
#include "engine/captura_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  testkit::fuzz::PrepareProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int16_t r = captura_fuzz::DecodificaRZ(data, size);
  if (r < -1 || r > 1) __builtin_trap();
  return 0;
}
