// The sealed bank's hand-over file at its limits: cron's move of a huge
// UPW.SEA (a flood of zeros from a member of the BBS's group, a sparse
// file) to the sysop's directory, whose peak memory must not grow with the
// file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_table.h"
#include "bench/deposit_data.h"
#include "bench/process.h"

namespace bench {

int PeakOf(int argc, char** argv) {
  // argv: the file to write the peak to, NAME=VALUE settings, "--", the
  // program and its arguments.
  const std::string out = argv[0];
  std::vector<char*> env, command;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) env.push_back(argv[i]);
  for (++i; i < argc; ++i) command.push_back(argv[i]);
  env.push_back(nullptr);
  command.push_back(nullptr);
  if (command.size() < 2) return 2;
  // fork, not posix_spawn: the child starts on a copy of this small process,
  // so its peak is the program's own.
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execve(command[0], command.data(), env.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 1;
  std::ofstream(out) << usage.ru_maxrss << " " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}

namespace {

constexpr size_t kSealedSize = 204;

// A sealed bank's program directory for cron's --import: GTV.VLT (only its
// presence counts for the move), the key directory, and UPW.SEA of `bytes`
// bytes, sparse, a record at each end.
std::string SparseSealedBank(const Options& options, long long bytes) {
  const std::string home = FreshDirectory(options.dir, "sparse-sealed-bank");
  std::filesystem::create_directories(home + "keys");
  chmod((home + "keys").c_str(), 0700);
  WriteFile(home + "GTV.VLT", "stand-in");
  const std::string record(kSealedSize, 'S');
  std::fstream upw(home + "UPW.SEA", std::ios::binary | std::ios::out | std::ios::trunc);
  upw.write(record.data(), static_cast<std::streamsize>(record.size()));
  upw.seekp(bytes - static_cast<long long>(kSealedSize));
  upw.write(record.data(), static_cast<std::streamsize>(record.size()));
  if (!upw) {
    std::fprintf(stderr, "cannot write %sUPW.SEA\n", home.c_str());
    std::exit(1);
  }
  return home;
}

Row SparseMoveRow(const Options& options) {
  const long long bytes = (options.smoke ? 64LL : 1024LL) << 20;
  const std::string out = options.dir + "/peak";
  long peak_kb = 0;
  double ours = 1e9;
  for (int run = 0; run < options.runs; ++run) {
    const std::string home = SparseSealedBank(options, bytes);
    const double seconds = Seconds([&] {
      RunToEnd({options.self, "--peak-of", out, "PATH=/usr/bin:/bin", "LANG=C", "HOME=" + home,
                "GTV_HOME=" + home, "GTV_VAULT_DIR=" + home + "keys", "--", options.gtv,
                "--import"});
    });
    long kb = 0;
    int status = -1;
    std::ifstream(out) >> kb >> status;
    if (status != 0 || std::filesystem::file_size(home + "keys/PENDING.SEA") != 2 * kSealedSize) {
      std::fprintf(stderr, "vault: gtv --import did not move the 2 sealed records (status %d)\n",
                   status);
      std::exit(1);
    }
    ours = std::min(ours, seconds);
    peak_kb = std::max(peak_kb, kb);
    std::filesystem::remove_all(home);
  }
  const double peak_mb = peak_kb / 1024.0;
  char extra[112];
  std::snprintf(extra, sizeof extra, "peak %.1f MB for a %lld MB UPW.SEA (goal <= 32 MB)", peak_mb,
                bytes >> 20);
  Row row;
  row.measure = "cron: move of a sparse " + std::to_string(bytes >> 20) + " MB UPW.SEA";
  row.ours = ours;
  row.goal_seconds = 10.0;  // loose: the peak memory is the goal here
  row.extra = extra;
  row.extra_ok = peak_mb <= 32.0;
  return row;
}

}  // namespace

void SealedFileMeasures(const Options& options, std::vector<Row>& rows) {
  rows.push_back(SparseMoveRow(options));
}

}  // namespace bench
