#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Parsers of files that someone else wrote or could damage, each fed one
// input at a time: by the fuzzers (tools/fuzz.sh) and, for the inputs kept
// under tests/fuzz/regressions/<target>/, by the unit tests.
using FuzzTarget = void (*)(const uint8_t* data, size_t size);

struct FuzzTargetEntry {
  const char* name;
  FuzzTarget run;
};

// nullptr when no target has that name.
FuzzTarget FindFuzzTarget(const std::string& name);
// Every target, ending with {nullptr, nullptr}.
const FuzzTargetEntry* AllFuzzTargets();

// A scratch directory of this process (ends in "/") and a helper that puts
// the input there under a file name.
const std::string& FuzzScratchDir();
std::string WriteFuzzInput(const std::string& name, const uint8_t* data, size_t size);
