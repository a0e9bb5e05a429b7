// The benchmark of both programs: every measure beside its reference, timed
// in the same run on the same data, printed as one table.
//
//   gtv_bench [--smoke] [--runs N] [--dir DIR] [--check]
//
// --smoke: small sizes and one run each, a quick proof that every measure
// works (its figures are not the goals' sizes). --check: exit status 1 when
// a goal is missed. The built gtvd and gtv are taken from beside the
// benchmark's own directory unless GTVD and GTV name them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bench/bench_table.h"

int main(int argc, char** argv) {
  bench::Options options;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--smoke") {
      options.smoke = true;
      options.runs = 1;
    } else if (arg == "--runs" && i + 1 < argc) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--dir" && i + 1 < argc) {
      options.dir = argv[++i];
    } else if (arg == "--check") {
      check = true;
    } else {
      std::fprintf(stderr, "usage: %s [--smoke] [--runs N] [--dir DIR] [--check]\n", argv[0]);
      return 2;
    }
  }
  const bool own_dir = options.dir.empty();
  if (own_dir) {
    options.dir = (std::filesystem::temp_directory_path() / ("gtv_bench." + std::to_string(getpid()))).string();
  }
  std::filesystem::create_directories(options.dir);
  const std::filesystem::path build = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
  options.gtvd = std::getenv("GTVD") ? std::getenv("GTVD") : (build / "gtvd").string();
  options.gtv = std::getenv("GTV") ? std::getenv("GTV") : (build / "gtv").string();

  std::vector<bench::Row> rows;
  bench::ImportMeasures(options, rows);
  bench::TableMeasures(options, rows);
  bench::LogViewerMeasures(options, rows);
  bench::StartupMeasures(options, rows);
  bench::TableOperations(options, rows);
  std::printf("%s, best of %d runs per measure\n", options.smoke ? "smoke run (small sizes)" : "full run",
              options.runs);
  bench::PrintTable(rows);
  if (own_dir) std::filesystem::remove_all(options.dir);
  return check && !bench::AllGoalsMet(rows) ? 1 : 0;
}
