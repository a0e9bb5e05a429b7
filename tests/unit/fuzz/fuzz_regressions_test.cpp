// Inputs the fuzzers once found troublesome, kept as fixtures: each must
// pass through its parser without a crash, a hang or an unbounded
// allocation (the sanitizer build checks the rest).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/fuzz_targets.h"

TEST(FuzzRegressions, EveryKeptInputPassesItsParser) {
  std::filesystem::path root = std::filesystem::path(GTV_SOURCE_DIR) / "tests/fuzz/regressions";
  for (const FuzzTargetEntry* t = AllFuzzTargets(); t->name != nullptr; ++t) {
    std::filesystem::path dir = root / t->name;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      t->run(bytes.data(), bytes.size());
    }
  }
}

TEST(FuzzRegressions, TargetsRunOnEmptyAndTinyInputs) {
  const uint8_t tiny[3] = {0xFF, 0x00, 0x1A};
  for (const FuzzTargetEntry* t = AllFuzzTargets(); t->name != nullptr; ++t) {
    SCOPED_TRACE(t->name);
    t->run(nullptr, 0);
    t->run(tiny, sizeof tiny);
  }
}
