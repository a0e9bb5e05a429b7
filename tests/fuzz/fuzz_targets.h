#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// Parsers of files that someone else wrote or could damage, each fed one
// input at a time: by the fuzzers (tools/fuzz.sh) and, for the inputs kept
// under tests/fuzz/regressions/<target>/, by the unit tests.
//
// A target fails by aborting (FuzzCheck): a crash, a sanitizer report, a
// broken promise of the parser (a refused Hudson post that changed the
// base, an exit code no damaged file may give) all count the same.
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

// An empty directory of that name inside the scratch directory (ends in "/").
std::string FreshFuzzDir(const std::string& name);
void WriteFuzzFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFuzzFile(const std::string& path);
// The names of the files in a directory.
std::set<std::string> FuzzDirNames(const std::string& dir);

// Aborts with `what` when `ok` is false.
void FuzzCheck(bool ok, const std::string& what);

// Runs `body`. When the code inside ends the program (doorkit::EndProgram),
// the body is left instead of the process and the exit code returned;
// -1 when the body returned normally.
int RunUntilEndProgram(const std::function<void()>& body);

// The targets, by file family.
void FuzzDorinfo(const uint8_t* data, size_t size);
void FuzzExitInfo(const uint8_t* data, size_t size);
void FuzzDoorConfig(const uint8_t* data, size_t size);
void FuzzHudsonBase(const uint8_t* data, size_t size);
void FuzzUpwDat(const uint8_t* data, size_t size);
void FuzzManagerConfig(const uint8_t* data, size_t size);
void FuzzDepositTable(const uint8_t* data, size_t size);
void FuzzDepositIndex(const uint8_t* data, size_t size);
void FuzzUsageLog(const uint8_t* data, size_t size);
// The sealed vault: UPW.SEA's records, GTV.VLT, VAULT.PUB and VAULT.KEY.
void FuzzSealedDeposits(const uint8_t* data, size_t size);
void FuzzSealedTable(const uint8_t* data, size_t size);
void FuzzVaultKeys(const uint8_t* data, size_t size);
// A damaged or hostile table file, and a damaged index file beside a sound
// table: opened, walked, searched, written, packed and closed.
void FuzzDbfTable(const uint8_t* data, size_t size);
void FuzzIndexFile(const uint8_t* data, size_t size);
