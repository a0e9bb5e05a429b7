// FIND, REINDEX and Search on the big table, beside SQLite's index, an
// in-memory sort plus a write of as many bytes, and grep over the fields
// exported as plain text.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "bench/bench_table.h"
#include "bench/deposit_data.h"
#include "bench/process.h"
#include "bench/sqlite_reference.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_table.h"
#include "manager/records/deposit_search.h"
#include "platform/toolkit/screen.h"

namespace bench {

namespace {

constexpr const char* kAbsentText = "QXZJW";  // in no field of any deposit

// The cast to unsigned char matters for bytes above 127, as toupper is undefined for negative
// values other than EOF.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Prefixes of 2 to 12 characters of the names of random deposits.
std::vector<std::string> Prefixes(const std::vector<DepositFields>& deposits, long count) {
  // The fixed seed gives the same prefixes on every run of the benchmark. `deposits` must not be
  // empty, as its size is the divisor below.
  std::mt19937 random(11);
  std::vector<std::string> prefixes;
  for (long i = 0; i < count; ++i) {
    const std::string& name = deposits[random() % deposits.size()].name;
    prefixes.push_back(name.substr(0, 2 + random() % 11));
  }
  return prefixes;
}

// Times the same prefixes through the manager's index and through SQLite's. Each prefix is cut
// from a deposit's name, so both sides must find all of them.
Row FindRow(const Options& options, const std::vector<DepositFields>& deposits) {
  const long lookups = 10000;
  const std::vector<std::string> prefixes = Prefixes(deposits, lookups);
  OpenManagerTable(BigTableDirectory(options));
  long found = 0;
  double ours = Best(options.runs, [&] {
    // Starts over in each run, so that the check below sees the finds of one run; three runs added
    // up would give 30,000 instead of 10,000.
    found = 0;
    for (const std::string& p : prefixes) {
      // The name index holds upper-case keys, as ReindexRow builds them, while SQLite stores the
      // names as given and gets the prefix unchanged.
      dbf::FIND(Upper(p));
      found += dbf::Found() ? 1 : 0;
    }
  });
  CloseManagerTable();
  SqliteDeposits reference(options.dir + "/find.sqlite");
  reference.InsertAll(deposits);
  long their_found = 0;
  double theirs = Best(options.runs, [&] {
    their_found = 0;
    for (const std::string& p : prefixes) their_found += reference.FindPrefix(p) != 0 ? 1 : 0;
  });
  // A miss on either side would mean that the two times stand for different work, so no row is
  // reported.
  if (found != lookups || their_found != lookups) {
    std::fprintf(stderr, "find: %ld and %ld of %ld prefixes found\n", found, their_found, lookups);
    std::exit(1);
  }
  Row row;
  row.measure = "FIND 10,000 name prefixes";
  row.ours = ours;
  row.reference = "SQLite index lookups";
  row.theirs = theirs;
  row.goal_ratio = 1.0;
  return row;
}

Row ReindexRow(const Options& options, const std::vector<DepositFields>& deposits) {
  const std::string directory = BigTableDirectory(options);
  OpenManagerTable(directory);
  double ours = Best(options.runs, [] { RebuildIndexes(); });
  CloseManagerTable();
  const uintmax_t bytes = std::filesystem::file_size(directory + "PNAME.IND") +
                          std::filesystem::file_size(directory + "PMAID.IND");
  const std::vector<std::string> name_keys = IndexKeys(deposits, false);
  const std::vector<std::string> maiden_keys = IndexKeys(deposits, true);
  std::vector<std::string> a, b;
  const std::string out_path = options.dir + "/reference.ind";
  const std::string block(static_cast<size_t>(bytes), 'x');
  double theirs = Best(
      options.runs,
      [&] {
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        FILE* out = std::fopen(out_path.c_str(), "wb");
        std::fwrite(block.data(), 1, block.size(), out);
        std::fclose(out);
      },
      [&] {
        a = name_keys;
        b = maiden_keys;
      });
  std::filesystem::remove(out_path);
  Row row;
  row.measure = "REINDEX (both indexes)";
  row.ours = ours;
  row.reference = "std::sort + write as many bytes";
  row.theirs = theirs;
  row.goal_ratio = 2.0;
  return row;
}

Row SearchRow(const Options& options, const std::vector<DepositFields>& deposits) {
  OpenManagerTable(BigTableDirectory(options));
  // The record screen's search, with its Escape check between records.
  bool matched = false;
  double ours = Best(options.runs, [&matched] {
    // The callback notes a hit and stops the search. `matched` has to stay false, because a search
    // that stopped early would have been timed over only part of the table.
    dbf::Search(
        kAbsentText, [&matched](bool& stop) { matched = stop = true; }, SearchEscapePressed);
  });
  CloseManagerTable();
  if (matched) {
    std::fprintf(stderr, "search: a record holds %s\n", kAbsentText);
    std::exit(1);
  }
  // The same fields as plain text lines; the table shows dates as MM/DD/YY.
  const std::string text_path = options.dir + "/fields.txt";
  FILE* out = std::fopen(text_path.c_str(), "wb");
  for (const DepositFields& d : deposits) {
    std::string date = d.date;
    std::replace(date.begin(), date.end(), '-', '/');
    // The tabs keep the text from matching across the end of one field and the start of the next.
    std::fprintf(out, "%s\t%s\t%s\t%s\t%s\n", d.name.c_str(), d.voice.c_str(), d.maiden.c_str(),
                 d.password.c_str(), date.c_str());
  }
  // Closing writes out the buffered lines, so that grep reads the complete file.
  std::fclose(out);
  double theirs = Best(options.runs, [&] {
    // With no match grep ends with status 1, which RunToEnd accepts. The time includes starting
    // the process.
    RunToEnd({"grep", "-c", "-i", "-F", kAbsentText, text_path});
  });
  std::filesystem::remove(text_path);
  Row row;
  row.measure = "Search, text in no record";
  row.ours = ours;
  row.reference = "grep -i -F over the fields";
  row.theirs = theirs;
  row.goal_ratio = 1.0;
  return row;
}

}  // namespace

// The deposits must be the ones the big table holds: FindRow looks up their names there and ends
// the benchmark if one is missing.
void TableMeasures(const Options& options, std::vector<Row>& rows) {
  const std::vector<DepositFields> deposits = MakeDeposits(BigTableCount(options), false, 7);
  rows.push_back(FindRow(options, deposits));
  rows.push_back(ReindexRow(options, deposits));
  rows.push_back(SearchRow(options, deposits));
}

}  // namespace bench
