// libFuzzer entry: the target is chosen at build time (GTV_FUZZ_TARGET).
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzTarget target = [] {
    FuzzTarget t = FindFuzzTarget(GTV_FUZZ_TARGET);
    if (t == nullptr) {
      std::fprintf(stderr, "no fuzz target %s\n", GTV_FUZZ_TARGET);
      std::abort();
    }
    return t;
  }();
  target(data, size);
  return 0;
}
