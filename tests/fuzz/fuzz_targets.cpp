#include "tests/fuzz/fuzz_targets.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/deposit_file.h"
#include "tests/fuzz/dbf_fuzz_targets.h"

namespace {

void FuzzUpwDat(const uint8_t* data, size_t size) {
  std::string path = WriteFuzzInput("UPW.DAT", data, size);
  DepositFile file;
  if (file.Open(path) != 0) return;
  std::vector<DepositFields> deposits;
  file.ReadAll(deposits);
  file.Close();
}

const FuzzTargetEntry kTargets[] = {
    {"upw_dat", FuzzUpwDat},
    {"dbf_table", FuzzDbfTable},
    {"index_file", FuzzIndexFile},
    {nullptr, nullptr},
};

}  // namespace

FuzzTarget FindFuzzTarget(const std::string& name) {
  for (const FuzzTargetEntry* t = kTargets; t->name != nullptr; ++t) {
    if (name == t->name) return t->run;
  }
  return nullptr;
}

const FuzzTargetEntry* AllFuzzTargets() { return kTargets; }

const std::string& FuzzScratchDir() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string& dir = *new std::string([] {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string d = base + "/gtvfuzz." + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(d);
    std::atexit([] { std::filesystem::remove_all(FuzzScratchDir()); });
    return d;
  }());
  return dir;
}

std::string WriteFuzzInput(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = FuzzScratchDir() + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}
