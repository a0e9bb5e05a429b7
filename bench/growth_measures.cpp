// What should not grow with the table, measured on 1,000, 10,000 and
// 99,999 deposits: the table view's open (beside less showing the same
// rows as text), the manager's start to its main menu after the password
// (beside a minimal ncurses prompt), the open of the table and its indexes
// that the "Opening Files" box hides (beside the box's time) and 40 small
// imports of names in rising order (beside the same imports in random order).
#include <curses.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "bench/bench_table.h"
#include "bench/deposit_data.h"
#include "bench/process.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/import.h"
#include "manager/records/deposit_browse.h"
#include "platform/toolkit/keys.h"

namespace bench {

namespace {

constexpr int kImports = 40;
constexpr int kNamesPerImport = 50;
// The manager's "Opening Files" box stays half a second by design (the
// files are opened while it shows); the start is measured without it.
constexpr double kOpeningPause = 0.5;
const char* const kMainMenuHelp = "Append user data from UPW.DAT to database";

std::string WithCommas(long n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// A closed table of `count` deposits with both indexes.
std::string TableOf(const Options& options, long count) {
  if (count == BigTableCount(options)) return BigTableDirectory(options);
  const std::string directory = FreshDirectory(options.dir, "table" + std::to_string(count));
  OpenManagerTable(directory, " ");  // the key that closes the import's result box
  WriteHandOverFile(directory, MakeDeposits(count, false, 7));
  ImportDeposits();
  CloseManagerTable();
  return directory;
}

std::string CopyOfTable(const Options& options, const std::string& from, const std::string& name) {
  const std::string directory = FreshDirectory(options.dir, name);
  for (const char* file : {"GTV.DBF", "PNAME.IND", "PMAID.IND"})
    std::filesystem::copy_file(from + file, directory + file);
  return directory;
}

// The open the "Opening Files" box hides: the table, both indexes read and
// their trees checked, the first record of the name order.
double TableOpen(const std::string& directory, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    best = std::min(best, Seconds([&] { OpenManagerTable(directory); }));
    CloseManagerTable();
  }
  return best;
}

double TableViewOpen(const std::string& directory, int runs) {
  OpenManagerTable(directory);
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    toolkit::AddKeys("<Esc>");  // the view's first screen, then out
    best = std::min(best, Seconds([] { BrowseDeposits(); }));
  }
  CloseManagerTable();
  return best;
}

// less on the same rows as text, to its first screen.
double LessOpen(const Options& options, long count, int runs) {
  const std::vector<DepositFields> deposits = MakeDeposits(count, false, 7);
  std::string text;
  for (const DepositFields& d : deposits)
    text += d.name + "  " + d.voice + "  " + d.maiden + "  " + d.password + "\n";
  const std::string path = options.dir + "/rows.txt";
  WriteFile(path, text);
  const std::string first = deposits.front().name;
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    best = std::min(best, TimeToOutput({"/usr/bin/less", path}, options.dir,
                                       {"PATH=/usr/bin:/bin", "TERM=xterm", "LESS="}, true, first));
  }
  std::filesystem::remove(path);
  return best;
}

double StartToMainMenu(const Options& options, const std::string& directory, int runs) {
  const std::vector<std::string> env = PrepareManagerStart(directory);
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const double seconds =
        RunToOutput({options.gtv}, directory, env, true, kMainMenuHelp, {{"Password:", "BENCH\r"}})
            .seconds;
    best = std::min(best, seconds - kOpeningPause);
  }
  return best;
}

double PromptToMenu(const Options& options, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    best = std::min(best, RunToOutput({options.self, "--curses-prompt"}, options.dir,
                                      {"PATH=/usr/bin:/bin", "TERM=xterm-256color"}, true,
                                      kMainMenuHelp, {{"Password:", "BENCH\r"}})
                              .seconds);
  }
  return best;
}

struct ImportSeries {
  double first = 0, last = 0, slowest = 0;
};

// 40 imports of 50 new names each into a copy of the table: in rising name
// order (each import's names after the last's), or the same names shuffled.
ImportSeries SmallImports(const Options& options, const std::string& table, bool rising) {
  const std::string directory = CopyOfTable(options, table, "imports");
  std::vector<DepositFields> deposits = MakeDeposits(kImports * kNamesPerImport, true, 11);
  if (!rising) std::shuffle(deposits.begin(), deposits.end(), std::mt19937(5));
  OpenManagerTable(directory, std::string(kImports, ' '));  // a key for each result box
  ImportSeries series;
  for (int i = 0; i < kImports; ++i) {
    const auto from = deposits.begin() + i * kNamesPerImport;
    WriteHandOverFile(directory, std::vector<DepositFields>(from, from + kNamesPerImport));
    const double seconds = Seconds([] { ImportDeposits(); });
    if (i == 0) series.first = seconds;
    series.last = seconds;
    series.slowest = std::max(series.slowest, seconds);
  }
  CloseManagerTable();
  std::filesystem::remove_all(directory);
  return series;
}

}  // namespace

void CursesPrompt() {
  initscr();
  cbreak();
  noecho();
  mvaddstr(12, 20, "Password: ");
  refresh();
  char typed[32];
  getnstr(typed, sizeof typed - 1);
  clear();
  mvaddstr(25 - 1, 1, kMainMenuHelp);
  refresh();
  getch();
  endwin();
}

void GrowthMeasures(const Options& options, std::vector<Row>& rows) {
  const int runs = options.smoke ? 1 : std::max(options.runs, 5);
  const std::vector<long> sizes =
      options.smoke ? std::vector<long>{1000, 10000} : std::vector<long>{1000, 10000, 99999};
  const double prompt = PromptToMenu(options, runs);
  std::vector<double> view_open, start;
  std::vector<ImportSeries> rising;
  for (long count : sizes) {
    const std::string table = TableOf(options, count);
    const std::string n = WithCommas(count);
    Row view;
    view.measure = "table view: open on " + n + " deposits";
    view.ours = TableViewOpen(table, runs);
    view.reference = "less, first screen of the rows";
    view.theirs = LessOpen(options, count, runs);
    view_open.push_back(view.ours);
    rows.push_back(view);

    Row started;
    started.measure = "start to main menu, " + n + " deposits";
    started.ours = StartToMainMenu(options, CopyOfTable(options, table, "start"), runs);
    started.reference = "minimal ncurses prompt";
    started.theirs = prompt;
    start.push_back(started.ours);
    rows.push_back(started);

    // Its part behind the box: the start above grows once it passes that.
    Row opened;
    opened.measure = "  of it hidden: open table + indexes, " + n;
    opened.ours = TableOpen(table, runs);
    opened.reference = "the box's half second";
    opened.theirs = kOpeningPause;
    opened.goal_ratio = 1.0;
    rows.push_back(opened);

    Row imports;
    const ImportSeries up = SmallImports(options, table, true);
    const ImportSeries random = SmallImports(options, table, false);
    imports.measure = "40 imports, rising names, " + n + ": slowest";
    imports.ours = up.slowest;
    imports.reference = "the same in random order";
    imports.theirs = random.slowest;
    char extra[96];
    std::snprintf(extra, sizeof extra, "first %.1f ms, last %.1f ms (random: %.1f, %.1f)",
                  up.first * 1000, up.last * 1000, random.first * 1000, random.last * 1000);
    imports.extra = extra;
    rising.push_back(up);
    if (count == sizes.back()) imports.goal_ratio = 2.0;  // flat: as cheap as random order
    rows.push_back(imports);
    std::fflush(stdout);
  }
  const std::string big = WithCommas(sizes.back());
  Row view_growth;
  view_growth.measure = "table view: open on " + big + " less on 1,000";
  view_growth.ours = std::max(view_open.back() - view_open.front(), 1e-6);
  view_growth.reference = "-";
  view_growth.goal_seconds = 0.005;
  rows.push_back(view_growth);
  Row start_growth;
  start_growth.measure = "start to main menu: " + big + " beside 1,000";
  start_growth.ours = start.back();
  start_growth.reference = "the same on 1,000 deposits";
  start_growth.theirs = start.front();
  start_growth.goal_ratio = 1.5;
  rows.push_back(start_growth);
}

}  // namespace bench
