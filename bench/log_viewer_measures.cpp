// The log viewer on usage logs of 0.1, 1 and 5 million lines: opened to its
// first screen (less the start of its process) beside reading the file once
// with wc -l (the whole command), its peak memory
// beside the file's size, and Find through all lines beside grep. Each run
// is a child process of its own, so its peak memory is its own.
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

// A log as the door writes it: its header, then visit after visit, each a
// dated line for the caller's entry and the events below it, timed only,
// and an empty line after the visit's end (about 41 bytes a line).
void WriteLog(const std::string& path, long lines) {
  static const char* const kNames[] = {"John Smith", "Mary-Ann O'Hara",
                                       "Bob Lee",    "Christopher Vandermeer",
                                       "Al Wu",      "Jennifer Lopez"};
  static const char* const kOutcomes[] = {
      "User made a successful Bank Deposit!", "User declined making a deposit!",
      "User made a successful Bank Deposit!", "User entered incorrect password...",
      "User aborted the Deposit <Ctl-Q>"};
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fprintf(out, "GTVDUSE.LOG created: 12-01-26 at 00:00:00 by GTVD 1.01\r\n%s\r\n\r\n",
               std::string(66, '-').c_str());
  long written = 3;
  for (long visit = 0; written < lines; ++visit) {
    const long s = visit * 97;  // seconds since midnight of the visit's start
    char time[16];
    auto event = [&](long after, const char* text) {
      if (written >= lines) return;
      std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", (s + after) / 3600 % 24,
                    (s + after) / 60 % 60, (s + after) % 60);
      std::fprintf(out, "         - %s -> %s\r\n", time, text);
      ++written;
    };
    std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", s / 3600 % 24, s / 60 % 60, s % 60);
    std::fprintf(out, "12-%02ld-26 - %s -> %s Entered the Bank, <Node %ld>\r\n",
                 1 + visit / 890 % 28, time, kNames[visit % 6], 1 + visit % 4);
    ++written;
    if (visit % 7 == 3) event(9, "User changed name => Jonathan Smythe");
    event(31, kOutcomes[visit % 5]);
    if (visit % 11 == 5) event(40, "User posted message");
    event(42, visit % 3 == 0 ? "User flag reset" : "Flag Reset is OFF...");
    event(44, "Door Exit....");
    if (written < lines) {
      std::fputs("\r\n", out);
      ++written;
    }
  }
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

void View(const std::string& path, const std::string& keys) {
  toolkit::StartHeadlessScreen(keys);
  SetUpLogViewer();
  try {
    ViewLog(path);
  } catch (const toolkit::NoMoreKeys&) {
    // The first screen is up and the viewer waits for a key; the
    // benchmark reads this process's peak memory, then ends it (or closes
    // its input).
    if (write(1, "F", 1) != 1) _exit(1);
    char byte;
    while (read(0, &byte, 1) > 0) {}
    _exit(0);
  }
  toolkit::StopScreen();
}

namespace {

std::string LinesText(long lines) {
  if (lines % 1000000 == 0) return std::to_string(lines / 1000000) + ",000,000";
  return std::to_string(lines / 1000) + ",000";
}

// Open, peak memory and Find through all lines on a log of `lines` lines,
// each beside its reference; goals on the sizes from a million lines on
// (below, the start of a process weighs more than the file).
void MeasuresOnLog(const Options& options, long lines, bool goals, std::vector<Row>& rows) {
  const std::string path = options.dir + "/GTVDUSE.LOG";
  WriteLog(path, lines);
  const double file_mb = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  const int runs = std::max(options.runs, 5);  // cheap, and the least disturbed run counts

  RunToEnd({"wc", "-l", path});  // the file in the page cache for every run alike
  double read_once = 1e9;
  for (int i = 0; i < runs; ++i)
    read_once = std::min(read_once, RunToEnd({"wc", "-l", path}).seconds);

  // The caller waits from the key that opens the viewer, in a manager long
  // started: the start of the benchmark's child (its own linking, larger
  // than gtv's) is taken off, as the open of an empty log measures it.
  const std::string empty = options.dir + "/EMPTY.LOG";
  std::fclose(std::fopen(empty.c_str(), "wb"));
  const double start = BestView(options, runs, empty, "").seconds;
  std::filesystem::remove(empty);
  const ChildRun open = BestView(options, runs, path, "");
  const double memory_ratio = open.peak_kb / 1024.0 / file_mb;
  char extra[112];
  std::snprintf(extra, sizeof extra, "peak %.1f MB for a %.0f MB file (%.3fx%s)",
                open.peak_kb / 1024.0, file_mb, memory_ratio, goals ? ", goal <= 0.15x" : "");
  const std::string count = LinesText(lines);
  Row row;
  row.measure = "log viewer: open " + count + "-line log";
  row.ours = std::max(open.seconds - start, 1e-6);
  row.reference = "wc -l (read the file once)";
  row.theirs = read_once;
  row.goal_ratio = goals ? 2.0 : 0;
  row.extra = extra;
  row.extra_ok = !goals || memory_ratio <= 0.15;
  rows.push_back(row);

  // Find through every line: the viewing with a find that matches nothing,
  // less the viewing alone.
  const std::string text = "no such text";
  const double found = BestView(options, runs, path, "F" + text + "<Enter> <Esc>").seconds;
  const double opened_and_left = BestView(options, runs, path, "<Esc>").seconds;
  double grep = 1e9;
  for (int i = 0; i < runs; ++i)
    grep = std::min(grep, RunToEnd({"grep", "-c", "-i", "-F", text, path}).seconds);
  Row find;
  find.measure = "log viewer: Find through " + count + " lines";
  find.ours = std::max(found - opened_and_left, 1e-6);
  find.reference = "grep -c -i -F";
  find.theirs = grep;
  find.goal_ratio = goals ? 1.0 : 0;
  rows.push_back(find);

  if (lines == 1000000) {
    // Beyond the goals: a thousand pages up, lines down and up, sideways.
    const std::string scroll = "<End>" + Repeat("<PgUp>", 1000) + Repeat("<Down>", 1000) +
                               Repeat("<Up>", 1000) + Repeat("<CtrlRight><CtrlLeft>", 100) +
                               "<Home><Esc>";
    Row scrolled;
    scrolled.measure = "log viewer: open, 3,100 scroll keys";
    scrolled.ours = BestView(options, runs, path, scroll).seconds;
    scrolled.reference = row.reference;
    scrolled.theirs = read_once;
    rows.push_back(scrolled);
  }
  std::filesystem::remove(path);
}

}  // namespace

void LogViewerMeasures(const Options& options, std::vector<Row>& rows) {
  const std::vector<long> sizes = options.smoke ? std::vector<long>{10000, 100000}
                                                : std::vector<long>{100000, 1000000, 5000000};
  for (long lines : sizes) {
    MeasuresOnLog(options, lines, lines >= 1000000, rows);
    std::fflush(stdout);
  }
}

}  // namespace bench
