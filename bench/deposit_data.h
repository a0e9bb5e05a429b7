#pragma once
#include <string>
#include <vector>

#include "shared/deposit_record.h"

// Deposits as callers make them, for the benchmark: plausible names,
// phones, maiden names and passwords, the same for the same seed.
namespace bench {

// `count` deposits, names in random order, or sorted as the name index
// orders them.
std::vector<DepositFields> MakeDeposits(long count, bool sorted, unsigned seed = 1);
// The keys of the name index (or of the maiden name index) as the manager
// makes them for these deposits as records 1, 2, ...
std::vector<std::string> IndexKeys(const std::vector<DepositFields>& deposits, bool maiden);
// Writes them to directory/UPW.DAT as the door would have appended them.
void WriteHandOverFile(const std::string& directory, const std::vector<DepositFields>& deposits);
// An empty program directory (made anew) for the manager.
std::string FreshDirectory(const std::string& parent, const std::string& name);
// Opens (creating) GTV.DBF and its indexes in work area 1 for `directory`,
// on the headless screen with `keys` queued.
void OpenManagerTable(const std::string& directory, const std::string& keys = "");
void CloseManagerTable();

// Writes `bytes` to `path`; a failure ends the benchmark.
void WriteFile(const std::string& path, const std::string& bytes);
// A RemoteAccess 2.00 EXITINFO.BBS of the caller `name` whose BBS password
// is `password`, with an hour left.
std::string ExitInfo(const std::string& name, const std::string& password);
// The access password of the benchmark's banks.
inline constexpr const char* kBenchPassword = "BENCH";
// Writes directory/GTV.CFG with kBenchPassword set; returns the environment
// the real manager is started in on that directory.
std::vector<std::string> PrepareManagerStart(const std::string& directory);

}  // namespace bench
