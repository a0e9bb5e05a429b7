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
// Writes them to directory/UPW.DAT as the door would have appended them.
void WriteHandOverFile(const std::string& directory, const std::vector<DepositFields>& deposits);
// An empty program directory (made anew) for the manager.
std::string FreshDirectory(const std::string& parent, const std::string& name);
// Opens (creating) GTV.DBF and its indexes in work area 1 for `directory`,
// on the headless screen with `keys` queued.
void OpenManagerTable(const std::string& directory, const std::string& keys = "");
void CloseManagerTable();

}  // namespace bench
