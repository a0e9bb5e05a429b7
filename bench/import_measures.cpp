// Importing UPW.DAT into an empty table with both indexes, names in random
// and in sorted order, beside SQLite inserting the same rows into a table
// with two indexes in one transaction, synchronous on, and beside the least
// an import must do: sort both indexes' keys, write as many bytes as it
// leaves in the table and its indexes, and sync them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

// The bytes of the table and both indexes in `directory`.
uintmax_t TableBytes(const std::string& directory) {
  uintmax_t bytes = 0;
  for (const char* name : {"GTV.DBF", "PNAME.IND", "PMAID.IND"})
    bytes += std::filesystem::file_size(directory + name);
  return bytes;
}

// Both indexes' keys sorted, then `bytes` written to `path` in one go and
// synced.
double SortWriteSync(int runs, const std::vector<DepositFields>& deposits, uintmax_t bytes,
                     const std::string& path) {
  const std::vector<std::string> name_keys = IndexKeys(deposits, false);
  const std::vector<std::string> maiden_keys = IndexKeys(deposits, true);
  const std::string block(static_cast<size_t>(bytes), 'x');
  std::vector<std::string> a, b;
  const double seconds = Best(
      runs,
      [&] {
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()) ||
            fsync(fd) != 0 || close(fd) != 0) {
          std::perror(path.c_str());
          std::exit(1);
        }
      },
      [&] {
        a = name_keys;
        b = maiden_keys;
        std::filesystem::remove(path);
      });
  std::filesystem::remove(path);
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
      uintmax_t bytes = 0;
      for (int run = 0; run < options.runs; ++run) {
        const std::string directory = FreshDirectory(options.dir, "import");
        ours = std::min(ours, TimedImport(directory, deposits));
        bytes = TableBytes(directory);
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
      // At most half SQLite's time for the big import in random order; on
      // names in order SQLite's tree only appends.
      row.goal_ratio = n >= 99999 && !sorted ? 0.5 : 1.0;
      rows.push_back(row);
      if (sorted) continue;
      row.measure = "import " + WithCommas(n) + " beside sort, write, sync";
      row.reference = "sort keys, write, fsync";
      row.theirs = SortWriteSync(options.runs, deposits, bytes, options.dir + "/reference.dat");
      row.goal_ratio = n >= 99999 ? 1.5 : 0;
      rows.push_back(row);
      std::fflush(stdout);
    }
  }
}

}  // namespace bench
