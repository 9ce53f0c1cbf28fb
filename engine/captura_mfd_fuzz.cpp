// libFuzzer target of whole detail-tape capture sets: the two streams of an input
// (testing/fuzz_inputs.h) go through the run of DecodificaMFD as a front end makes it:
// KestroDec's decoder on its thread, the database builder into a copy of the real
// template, the Ato COTEPE writers and the join. Nothing may crash, hang, touch memory out
// of bounds or end the run with a result other than 0, 1 or 2.
#include "engine/captura_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  testkit::fuzz::PrepareProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int32_t r = captura_fuzz::DecodificaMFD(data, size);
  if (r < 0 || r > 2) __builtin_trap();
  return 0;
}
