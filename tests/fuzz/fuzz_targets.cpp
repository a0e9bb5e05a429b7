/*
 * Looks targets up by name and gives their bodies the shared tools: scratch files, a check that
 * aborts, and a way to survive code that ends the program. File helpers build their paths on one
 * directory per process, created at first use and removed at exit. The end-of-program catch rests
 * on a depth counter shared by RunUntilEndProgram and the step it adds to the exit chain.
 */
#include "tests/fuzz/fuzz_targets.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/doorkit/exit_chain.h"

namespace {

const FuzzTargetEntry kTargets[] = {
    {"dorinfo", FuzzDorinfo},        {"exitinfo", FuzzExitInfo},    {"gtvd_cfg", FuzzDoorConfig},
    {"hudson", FuzzHudsonBase},      {"upw_dat", FuzzUpwDat},       {"gtv_cfg", FuzzManagerConfig},
    {"dbf_table", FuzzDbfTable},     {"index_file", FuzzIndexFile}, {"gtv_dbf", FuzzDepositTable},
    {"gtv_index", FuzzDepositIndex}, {"usage_log", FuzzUsageLog},   {"upw_sea", FuzzSealedDeposits},
    {"gtv_vlt", FuzzSealedTable},    {"vault_keys", FuzzVaultKeys}, {nullptr, nullptr},
};

// Thrown by the last step of the exit chain while a body runs under
// RunUntilEndProgram, so that the chain ends there instead of the process.
struct ProgramEnded {
  int code;
};
int g_end_depth = 0;

// At depth 0 this returns, so an exit outside RunUntilEndProgram goes on as usual.
void ThrowWhileCaught(int code) {
  if (g_end_depth > 0) throw ProgramEnded{code};
}

}  // namespace

FuzzTarget FindFuzzTarget(const std::string& name) {
  for (const FuzzTargetEntry* t = kTargets; t->name != nullptr; ++t) {
    if (name == t->name) return t->run;
  }
  return nullptr;
}

const FuzzTargetEntry* AllFuzzTargets() { return kTargets; }

const std::string& FuzzScratchDir() {
  // Never destroyed: the removal at exit runs after static destructors.
  static const std::string& dir = *[] {
    // GTV_FUZZ_SCRATCH (tools/fuzz.sh) names the place; else shared memory.
    const char* chosen = std::getenv("GTV_FUZZ_SCRATCH");
    // An empty variable counts as unset. With /dev/shm present and process id 4242 the result is
    // "/dev/shm/gtvfuzz.4242/", so fuzzers running side by side don't overwrite each other's
    // files.
    std::string base = chosen != nullptr && *chosen != '\0'  ? chosen
                       : std::filesystem::exists("/dev/shm") ? "/dev/shm"
                                                             : "/tmp";
    auto* d = new std::string(base + "/gtvfuzz." + std::to_string(getpid()) + "/");
    std::filesystem::create_directories(*d);
    std::atexit([] { std::filesystem::remove_all(FuzzScratchDir()); });
    return d;
  }();
  return dir;
}

std::string WriteFuzzInput(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = FuzzScratchDir() + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    // An empty input may come with a null pointer, so nothing is written, but the file still
    // exists with length 0.
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

std::string FreshFuzzDir(const std::string& name) {
  std::string dir = FuzzScratchDir() + name + "/";
  // Clears what the previous input left, since targets compare the directory's names afterwards.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void WriteFuzzFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFuzzFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

std::set<std::string> FuzzDirNames(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void FuzzCheck(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

int RunUntilEndProgram(const std::function<void()>& body) {
  // The static makes the step join the chain once, however many inputs run.
  static const bool installed = [] {
    doorkit::AddFinalExitStep(ThrowWhileCaught);
    return true;
  }();
  (void)installed;
  // A count rather than a flag lets calls nest: at depth 2 the inner call catches the throw and
  // drops to 1, and the outer body is still covered.
  ++g_end_depth;
  int code = -1;
  try {
    body();
  } catch (const ProgramEnded& ended) {
    code = ended.code;
  }
  --g_end_depth;
  return code;
}
