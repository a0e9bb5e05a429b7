// Doors arriving at once: 8 and 32 doors, each a caller making a deposit on
// a node of its own, started at the same moment into one program directory.
// Beside them the same doors one after another, and a small C program
// doing only the file work of a deposit (blocking flock, append 96 bytes,
// fdatasync) in a burst of as many processes. Every burst is checked: each
// deposit once in UPW.DAT and logged once in GTVDUSE.LOG.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_table.h"
#include "bench/deposit_data.h"
#include "shared/deposit_file.h"

namespace bench {

namespace {

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A program started with its input read from `input` (a file), its output
// discarded, in `directory` with `env` as its whole environment.
struct Start {
  std::vector<std::string> argv, env;
  std::string directory, input;
};

pid_t Launch(Start& start) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, start.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, start.directory.c_str());
  std::vector<char*> args = Pointers(start.argv), env = Pointers(start.env);
  pid_t child = 0;
  const int err = posix_spawn(&child, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    std::fprintf(stderr, "%s: cannot start (%d)\n", args[0], err);
    std::exit(1);
  }
  return child;
}

void AwaitSuccess(pid_t child, const std::string& name) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", name.c_str(), status);
    std::exit(1);
  }
}

// All at once: every process started, then every one awaited.
double Burst(std::vector<Start>& starts) {
  return Seconds([&] {
    std::vector<pid_t> children;
    for (Start& s : starts) children.push_back(Launch(s));
    for (size_t i = 0; i < children.size(); ++i) AwaitSuccess(children[i], starts[i].argv[0]);
  });
}

double OneAfterAnother(std::vector<Start>& starts) {
  return Seconds([&] {
    for (Start& s : starts) AwaitSuccess(Launch(s), s.argv[0]);
  });
}

// N01 to N99: the last name of the caller on that node.
std::string NodeName(int node) {
  return std::string("N") + static_cast<char>('0' + node / 10 % 10) +
         static_cast<char>('0' + node % 10);
}

std::string CallerName(int node) { return "Caller " + NodeName(node); }

// The doors' program directory and one node directory per door, each with
// the drop files of its caller and the keys he types: a deposit, or (with
// `decline`) no deposit and no note, the visit without the deposit's work.
std::vector<Start> DoorStarts(const Options& options, const std::string& door, int doors,
                              bool decline = false) {
  WriteFile(door + "GTVD.CFG", "BOARD=1\r\n");
  std::vector<Start> starts;
  for (int node = 1; node <= doors; ++node) {
    const std::string dir = FreshDirectory(options.dir, "node" + std::to_string(node));
    WriteFile(dir + "DORINFO1.DEF",
              "GRANDTUSK BBS\r\nEllis\r\nTusk\r\nCOM0\r\n0\r\n0\r\nCALLER\r\n" + NodeName(node) +
                  "\r\nSpringfield\r\n0\r\n100\r\n60\r\n-1\r\n");
    WriteFile(dir + "EXITINFO.BBS", ExitInfo(CallerName(node), "SECRET"));
    // Wants to deposit, the notice, the greeting; his name as recorded, a
    // phone at home, maiden name, password, confirmed; no note.
    WriteFile(dir + "KEYS", "Y  YN5551234567\rSMITH\rSECRET\rYN");
    WriteFile(dir + "DECLINE", "NN");
    starts.push_back({{options.gtvd, "/S", "/N" + std::to_string(node)},
                      {"PATH=/usr/bin:/bin", "GTV_HOME=" + door, "RA=" + dir, "GTVD_WAIT_SCALE=0",
                       "LANG=C", "TERM=xterm"},
                      dir,
                      dir + (decline ? "DECLINE" : "KEYS")});
  }
  return starts;
}

// After a burst of `doors`: each caller's deposit once in UPW.DAT, and
// each logged once; a miss ends the benchmark.
void CheckEveryDepositOnce(const std::string& door, int doors) {
  DepositFile upw;
  std::vector<DepositFields> deposits;
  if (upw.Open(door + "UPW.DAT", -1) != 0 || upw.ReadAll(deposits) != 0) {
    std::fprintf(stderr, "door burst: cannot read %sUPW.DAT\n", door.c_str());
    std::exit(1);
  }
  std::map<std::string, int> kept;
  for (const DepositFields& d : deposits) ++kept[d.name];
  bool once = deposits.size() == static_cast<size_t>(doors);
  for (int node = 1; node <= doors; ++node) once = once && kept[CallerName(node)] == 1;
  FILE* log = std::fopen((door + "GTVDUSE.LOG").c_str(), "rb");
  int logged = 0;
  char line[512];
  while (log != nullptr && std::fgets(line, sizeof line, log) != nullptr)
    logged += std::string(line).find("User made a successful Bank Deposit!") != std::string::npos;
  if (log != nullptr) std::fclose(log);
  if (!once || logged != doors) {
    std::fprintf(stderr, "door burst of %d: %zu deposits kept, %d logged\n", doors, deposits.size(),
                 logged);
    std::exit(1);
  }
}

}  // namespace

void DoorBurstMeasures(const Options& options, std::vector<Row>& rows) {
  const std::vector<int> sizes = options.smoke ? std::vector<int>{4} : std::vector<int>{8, 32};
  const int runs = std::max(options.runs, 5);
  const std::string reference_program =
      (std::filesystem::path(options.self).parent_path() / "append_reference").string();
  for (int doors : sizes) {
    const std::string door = FreshDirectory(options.dir, "burst");
    std::vector<Start> starts = DoorStarts(options, door, doors);
    std::vector<Start> declines = DoorStarts(options, door, doors, true);
    auto fresh = [&] {
      std::filesystem::remove(door + "UPW.DAT");
      std::filesystem::remove(door + "GTVDUSE.LOG");
    };
    double burst = 1e9, sequence = 1e9, declined = 1e9, reference = 1e9;
    for (int run = 0; run < runs; ++run) {
      fresh();
      burst = std::min(burst, Burst(starts));
      CheckEveryDepositOnce(door, doors);
      fresh();
      sequence = std::min(sequence, OneAfterAnother(starts));
      CheckEveryDepositOnce(door, doors);
      fresh();
      declined = std::min(declined, Burst(declines));
    }
    std::vector<Start> appends(static_cast<size_t>(doors),
                               Start{{reference_program, door + "REFERENCE.DAT"},
                                     {"PATH=/usr/bin:/bin"},
                                     door,
                                     "/dev/null"});
    for (int run = 0; run < runs; ++run) {
      std::filesystem::remove(door + "REFERENCE.DAT");
      reference = std::min(reference, Burst(appends));
    }
    const std::string count = std::to_string(doors);
    Row row;
    row.measure = "doors: " + count + " deposits at once";
    row.ours = burst;
    row.reference = "the same " + count + " one after another";
    row.theirs = sequence;
    row.goal_ratio = 1.0;
    rows.push_back(row);
    row.measure = "doors: " + count + " at once beside the file work";
    row.reference = "C burst + the doors declining";
    row.theirs = reference + declined;
    row.goal_ratio = 2.0;
    char extra[192];
    std::snprintf(extra, sizeof extra,
                  "C flock+append+fdatasync burst %.1f ms, the same doors declining at once "
                  "%.1f ms; %d bursts, each deposit kept once and logged once",
                  reference * 1000, declined * 1000, runs);
    row.extra = extra;
    rows.push_back(row);
    std::fflush(stdout);
  }
}

}  // namespace bench
