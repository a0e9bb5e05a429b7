// libFuzzer entry: the target is chosen at build time (GTV_FUZZ_TARGET).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_targets.h"

// The door's local screen and messages go to standard output; libFuzzer
// reports on standard error, which is kept.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDOUT_FILENO);
  return 0;
}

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
