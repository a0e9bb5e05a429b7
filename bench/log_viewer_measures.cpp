// The log viewer on a big usage log: opened to its first screen (and
// scrolled, and searched through) beside reading the file once with wc -l.
// Each run is a child process of its own, so its peak memory is its own.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/bench_table.h"
#include "bench/process.h"
#include "manager/log/log_viewer.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"

extern char** environ;

namespace bench {

namespace {

// A log shaped like the door's: dated event lines of varied length, a few
// with tabs, one sysop note now and then.
void WriteLog(const std::string& path, long lines) {
  static const char* const kEvents[] = {
      "User made a successful Bank Deposit!",
      "Carrier Lost",
      "User declined to make a deposit",
      "Password did not match the user record, deposit refused",
      "Time limit reached",
      "*NOTE* Checked the bank tonight\twith the new index files",
  };
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    std::perror(path.c_str());
    std::exit(1);
  }
  for (long i = 0; i < lines; ++i)
    std::fprintf(out, "12-%02ld-26 %02ld:%02ld:%02ld Node %ld  Caller %06ld  %s\r\n", 1 + i % 28,
                 i / 3600 % 24, i / 60 % 60, i % 60, 1 + i % 4, i, kEvents[i % 6]);
  std::fclose(out);
}

std::string Repeat(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key;
  return keys;
}

// Each viewing in a fresh process of the benchmark itself (see View), so
// that its peak memory is the viewer's own. Without keys the time is that
// to the first screen: the child reports when the viewer first waits for a
// key, and ends there.
ChildRun BestView(const Options& options, int runs, const std::string& path,
                  const std::string& keys) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  ChildRun best;
  for (int i = 0; i < runs; ++i) {
    ChildRun r = keys.empty()
                     ? RunToOutput({options.self, "--view", path, ""}, options.dir, env, false, "")
                     : RunToEnd({options.self, "--view", path, keys});
    best.seconds = i == 0 ? r.seconds : std::min(best.seconds, r.seconds);
    best.peak_kb = std::max(best.peak_kb, r.peak_kb);
  }
  return best;
}

}  // namespace

void ReadWhole(const std::string& path) {
  std::string whole(std::filesystem::file_size(path), '\0');
  int fd = open(path.c_str(), O_RDONLY);
  size_t at = 0;
  for (ssize_t n; at < whole.size() && (n = read(fd, whole.data() + at, whole.size() - at)) > 0;) {
    at += static_cast<size_t>(n);
  }
  close(fd);
  if (write(1, "F", 1) != 1) _exit(1);
  _exit(0);
}

void View(const std::string& path, const std::string& keys) {
  toolkit::StartHeadlessScreen(keys);
  SetUpLogViewer();
  try {
    ViewLog(path);
  } catch (const toolkit::NoMoreKeys&) {
    // The first screen is up and the viewer waits for a key.
    if (write(1, "F", 1) != 1) _exit(1);
    _exit(0);
  }
  toolkit::StopScreen();
}

void LogViewerMeasures(const Options& options, std::vector<Row>& rows) {
  const long lines = options.smoke ? 100000 : 1000000;
  const std::string path = options.dir + "/GTVDUSE.LOG";
  WriteLog(path, lines);
  const double file_mb = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  const int runs = std::max(options.runs, 5);  // cheap, and the least disturbed run counts

  RunToEnd({"wc", "-l", path});  // the file in the page cache for every run alike
  double read_once = 1e9;
  for (int i = 0; i < runs; ++i)
    read_once = std::min(read_once, RunToEnd({"wc", "-l", path}).seconds);

  const ChildRun open = BestView(options, runs, path, "");
  char extra[96];
  std::snprintf(extra, sizeof extra, "peak %.0f MB for a %.0f MB file (%.2fx, goal < 1.5x)",
                open.peak_kb / 1024.0, file_mb, open.peak_kb / 1024.0 / file_mb);
  const std::string count = lines >= 1000000 ? "1,000,000" : std::to_string(lines / 1000) + ",000";
  Row row;
  row.measure = "log viewer: open " + count + "-line log";
  row.ours = open.seconds;
  row.reference = "wc -l (read the file once)";
  row.theirs = read_once;
  row.goal_ratio = 3.0;
  row.extra = extra;
  row.extra_ok = open.peak_kb / 1024.0 < 1.5 * file_mb;
  rows.push_back(row);

  // The floor of any viewer that holds the file in memory: reading it into
  // fresh memory of its size, in a process of its own like the viewer.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  double whole = 1e9;
  for (int i = 0; i < runs; ++i) {
    whole = std::min(
        whole,
        RunToOutput({options.self, "--read-whole", path}, options.dir, env, false, "").seconds);
  }
  Row floor = row;
  floor.measure = "  read the log into memory (for comparison)";
  floor.ours = whole;
  floor.goal_ratio = 0;
  floor.extra.clear();
  rows.push_back(floor);

  // Beyond the goals: a thousand pages up, lines down and up, sideways; and
  // a find that reads every line.
  const std::string scroll = "<End>" + Repeat("<PgUp>", 1000) + Repeat("<Down>", 1000) +
                             Repeat("<Up>", 1000) + Repeat("<CtrlRight><CtrlLeft>", 100) +
                             "<Home><Esc>";
  Row scrolled = row;
  scrolled.measure = "log viewer: open, 3,100 scroll keys";
  scrolled.ours = BestView(options, runs, path, scroll).seconds;
  scrolled.goal_ratio = 0;
  scrolled.extra.clear();
  rows.push_back(scrolled);
  Row find = scrolled;
  find.measure = "log viewer: open, find through all";
  find.ours = BestView(options, runs, path, "Fno such text<Enter> <Esc>").seconds;
  rows.push_back(find);
  std::filesystem::remove(path);
}

}  // namespace bench
