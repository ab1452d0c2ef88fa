// The libFuzzer entry of one fuzz program: the build names its target in
// VIRELO_FUZZ_TARGET.
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::check(fuzz::runTarget(VIRELO_FUZZ_TARGET, data, size), "no such fuzz target");
  return 0;
}
