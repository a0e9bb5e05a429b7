// Importing UPW.DAT into an empty table with both indexes, names in random
// and in sorted order, beside SQLite inserting the same rows into a table
// with two indexes in one transaction, synchronous on.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/bench_table.h"
#include "bench/deposit_data.h"
#include "bench/sqlite_reference.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/import.h"

namespace bench {

namespace {

std::string WithCommas(long n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// One import into an empty table of `directory`; the table is left closed.
double TimedImport(const std::string& directory, const std::vector<DepositFields>& deposits) {
  OpenManagerTable(directory, " ");  // the key that closes the result box
  WriteHandOverFile(directory, deposits);
  double seconds = Seconds([] { ImportDeposits(); });
  if (dbf::RecCount() != static_cast<long>(deposits.size())) {
    std::fprintf(stderr, "import: %ld records in the table, %zu deposits\n", dbf::RecCount(),
                 deposits.size());
    std::exit(1);
  }
  CloseManagerTable();
  return seconds;
}

}  // namespace

long BigTableCount(const Options& options) { return options.smoke ? 10000 : 99999; }

std::string BigTableDirectory(const Options& options) {
  static std::string directory;
  if (directory.empty()) {
    directory = FreshDirectory(options.dir, "big");
    TimedImport(directory, MakeDeposits(BigTableCount(options), false, 7));
  }
  return directory;
}

void ImportMeasures(const Options& options, std::vector<Row>& rows) {
  const std::vector<long> sizes =
      options.smoke ? std::vector<long>{2000, 10000} : std::vector<long>{10000, 99999};
  for (long n : sizes) {
    for (bool sorted : {false, true}) {
      const std::vector<DepositFields> deposits = MakeDeposits(n, sorted);
      double ours = 1e9;
      for (int run = 0; run < options.runs; ++run) {
        ours = std::min(ours, TimedImport(FreshDirectory(options.dir, "import"), deposits));
      }
      const std::string db = options.dir + "/reference.sqlite";
      double theirs = 1e9;
      for (int run = 0; run < options.runs; ++run) {
        SqliteDeposits reference(db);
        theirs = std::min(theirs, Seconds([&] { reference.InsertAll(deposits); }));
      }
      std::filesystem::remove(db);
      Row row;
      row.measure = "import " + WithCommas(n) + (sorted ? ", sorted names" : ", random names");
      row.ours = ours;
      row.reference = "SQLite insert, 2 indexes";
      row.theirs = theirs;
      row.goal_ratio = 1.0;
      rows.push_back(row);
      std::fflush(stdout);
    }
  }
}

}  // namespace bench
