// The log viewer on a big usage log: time and peak memory to open it to its
// first screen, and to scroll through it, beside reading the file once.
//
//   log_viewer_bench [lines]   (default 1000000)
//
// Each measurement runs in a child process of its own, so its peak memory
// (maximum resident set) is its own; times are the best of five runs, peaks
// the highest. The goal: opening within three times
// the time of reading the file once, peak memory below 1.5 times the file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "manager/log_viewer.h"
#include "platform/base/text_file.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/screen.h"

namespace {

struct Run {
  double seconds = 0;
  long peak_kb = 0;
};

// Runs `work` in a child process; its time and its peak resident memory.
Run MeasureOnce(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "measurement failed (status %d)\n", status);
    std::exit(1);
  }
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

// The best of five runs: the least disturbed by the rest of the machine.
Run Measure(const std::function<void()>& work) {
  Run best = MeasureOnce(work);
  for (int i = 1; i < 5; ++i) {
    Run r = MeasureOnce(work);
    if (r.seconds < best.seconds) best.seconds = r.seconds;
    if (r.peak_kb > best.peak_kb) best.peak_kb = r.peak_kb;
  }
  return best;
}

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

void ReadOnce(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  static char buffer[1 << 20];
  unsigned long sum = 0;
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) sum += static_cast<unsigned char>(buffer[n - 1]);
  close(fd);
  if (sum == 1) std::puts("");
}

// The whole file into one buffer of its size, as a program that keeps it
// in memory must.
void ReadWhole(const std::string& path) {
  std::string whole(std::filesystem::file_size(path), '\0');
  int fd = open(path.c_str(), O_RDONLY);
  size_t at = 0;
  for (ssize_t n; at < whole.size() && (n = read(fd, whole.data() + at, whole.size() - at)) > 0;)
    at += static_cast<size_t>(n);
  close(fd);
  if (whole[at / 2] == 1) std::puts("");
}

void ReadLines(const std::string& path) {
  dos::TextReader reader;
  reader.Open(path);
  std::string line;
  size_t total = 0;
  while (reader.ReadLine(line)) total += line.size();
  if (total == 1) std::puts("");
}

void View(const std::string& path, const std::string& keys) {
  toolkit::StartHeadlessScreen(keys);
  SetUpLogViewer();
  ViewLog(path);
  toolkit::StopScreen();
}

std::string Repeat(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key;
  return keys;
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
  const std::string dir = (std::filesystem::temp_directory_path() /
                           ("gtv_log_bench." + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/GTVDUSE.LOG";
  WriteLog(path, lines);
  const double mb = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);

  ReadOnce(path);  // the file in the page cache for every run alike
  const Run raw = Measure([&] { ReadOnce(path); });
  const Run whole = Measure([&] { ReadWhole(path); });
  const Run by_line = Measure([&] { ReadLines(path); });
  const Run open = Measure([&] { View(path, "<Esc>"); });
  // End, a thousand pages up, a thousand lines down and up, sideways.
  const std::string scroll_keys = "<End>" + Repeat("<PgUp>", 1000) + Repeat("<Down>", 1000) +
                                  Repeat("<Up>", 1000) + Repeat("<CtrlRight><CtrlLeft>", 100) +
                                  "<Home><Esc>";
  const Run scroll = Measure([&] { View(path, scroll_keys); });
  const Run find = Measure([&] { View(path, "Fno such text<Enter> <Esc>"); });

  std::printf("log: %ld lines, %.1f MB\n", lines, mb);
  std::printf("%-38s %8s %10s %10s\n", "", "seconds", "peak MB", "x file");
  auto row = [&](const char* what, const Run& r) {
    std::printf("%-38s %8.3f %10.1f %10.2f\n", what, r.seconds, r.peak_kb / 1024.0,
                r.peak_kb / 1024.0 / mb);
  };
  row("read the file once (1 MB reads)", raw);
  row("read the file once into memory", whole);
  row("read the file once, line by line", by_line);
  row("viewer: open to the first screen", open);
  row("viewer: open, 3100 scroll keys", scroll);
  row("viewer: open, find through every line", find);
  std::printf("open / read once: %.2f into memory, %.2f line by line, %.2f in 1 MB reads;"
              " goal: within 3\n",
              open.seconds / whole.seconds, open.seconds / by_line.seconds,
              open.seconds / raw.seconds);
  std::printf("open peak memory / file size: %.2f; goal: below 1.5\n", open.peak_kb / 1024.0 / mb);
  std::filesystem::remove_all(dir);
  return 0;
}
