// The benchmark of both programs: every measure beside its reference, timed
// in the same run on the same data, printed as one table.
//
//   gtv_bench [--smoke] [--runs N] [--dir DIR] [--check] [--only GROUP]
//
// --smoke: small sizes and one run each, a quick proof that every measure
// works (its figures are not the goals' sizes). --check: exit status 1 when
// a goal is missed. --only runs one group of measures (import, table,
// viewer, startup, growth, operations, door, doors, keys, vault, vaultfiles), for profiling. The
// built gtvd and gtv are taken from beside the benchmark's own directory unless GTVD and GTV name
// them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_table.h"

extern char** environ;

namespace {

// The measures set what the programs they start read; a sysop's shell may
// hold settings of its own (GTV_DEPOSIT_KEY, COUNTRY, COLUMNS ...) that would
// change what they measure, or make them fail: those are taken away first.
// GTV and GTVD, the programs to measure, stay.
void ClearTheShellsSettings() {
  std::vector<std::string> names;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    const bool setting = name.starts_with("GTV_") || name.starts_with("GTVD_");
    for (const char* other : {"COUNTRY", "RA", "QUICK", "SBBS", "COLUMNS", "LINES", "ESCDELAY"}) {
      if (setting || name == other) {
        names.push_back(name);
        break;
      }
    }
  }
  for (const std::string& name : names) unsetenv(name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--view") == 0) {
    bench::View(argv[2], argv[3]);
    return 0;
  }
  if (argc >= 5 && std::strcmp(argv[1], "--peak-of") == 0) return bench::PeakOf(argc - 2, argv + 2);
  if (argc == 2 && std::strcmp(argv[1], "--curses-prompt") == 0) {
    bench::CursesPrompt();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--key-answer") == 0) {
    bench::KeyAnswer();
    return 0;
  }
  ClearTheShellsSettings();
  bench::Options options;
  bool check = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--smoke") {
      options.smoke = true;
      options.runs = 1;
    } else if (arg == "--runs" && i + 1 < argc) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--dir" && i + 1 < argc) {
      options.dir = argv[++i];
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--check") {
      check = true;
    } else {
      std::fprintf(stderr, "usage: %s [--smoke] [--runs N] [--dir DIR] [--check] [--only GROUP]\n",
                   argv[0]);
      return 2;
    }
  }
  const bool own_dir = options.dir.empty();
  if (own_dir) {
    options.dir =
        (std::filesystem::temp_directory_path() / ("gtv_bench." + std::to_string(getpid())))
            .string();
  }
  std::filesystem::create_directories(options.dir);
  options.self = std::filesystem::canonical("/proc/self/exe").string();
  const std::filesystem::path build =
      std::filesystem::path(options.self).parent_path().parent_path();
  options.gtvd = std::getenv("GTVD") ? std::getenv("GTVD") : (build / "gtvd").string();
  options.gtv = std::getenv("GTV") ? std::getenv("GTV") : (build / "gtv").string();

  std::vector<bench::Row> rows;
  const struct {
    const char* name;
    void (*measure)(const bench::Options&, std::vector<bench::Row>&);
  } groups[] = {{"import", bench::ImportMeasures},        {"table", bench::TableMeasures},
                {"viewer", bench::LogViewerMeasures},     {"startup", bench::StartupMeasures},
                {"growth", bench::GrowthMeasures},        {"operations", bench::TableOperations},
                {"door", bench::DoorInputMeasures},       {"doors", bench::DoorBurstMeasures},
                {"keys", bench::KeyAnswerMeasures},       {"vault", bench::VaultMeasures},
                {"vaultfiles", bench::SealedFileMeasures}};
  for (const auto& group : groups) {
    if (only.empty() || only == group.name) group.measure(options, rows);
  }
  std::printf("%s, best of %d runs per measure\n",
              options.smoke ? "smoke run (small sizes)" : "full run", options.runs);
  bench::PrintTable(rows);
  if (own_dir) std::filesystem::remove_all(options.dir);
  return check && !bench::AllGoalsMet(rows) ? 1 : 0;
}
