/*
 * Runs child programs and times them on the steady clock, either to their exit or to the moment a
 * text shows in their output. Both ways take the start time just before posix_spawn, so the start
 * of the process counts. The first waits in wait4 and takes the peak memory from there; the second
 * polls the child's output, types replies on the way, reads the peak while the child still lives,
 * then kills and reaps it. A failed start or wait ends the benchmark with status 1, so callers get
 * no error value to check.
 */
#include "bench/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The result points into the strings of `texts`, which must stay alive and unchanged until the
// spawn; the null at the end closes the list, as exec expects.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& t : texts) pointers.push_back(const_cast<char*>(t.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

ChildRun Reap(pid_t child, Clock::time_point start, bool must_succeed, const std::string& name) {
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) Fail("wait4");
  ChildRun run{Since(start), usage.ru_maxrss};
  // Exit status 1 passes too: grep ends with it when no line matches, as in the Find measure.
  // Status 2 or death by a signal ends the benchmark.
  if (must_succeed && !(WIFEXITED(status) && WEXITSTATUS(status) <= 1)) {
    std::fprintf(stderr, "%s failed (status %d)\n", name.c_str(), status);
    std::exit(1);
  }
  return run;
}

// The peak resident memory of the running child's own program (VmHWM of
// its memory since its exec), 0 when it cannot be read. Not wait4's
// ru_maxrss: a child started by posix_spawn ran on the benchmark's memory
// until its exec, and its maximum counts the benchmark's size.
long OwnPeakKb(pid_t child) {
  FILE* status = std::fopen(("/proc/" + std::to_string(child) + "/status").c_str(), "r");
  if (status == nullptr) return 0;
  long kb = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  std::fclose(status);
  return kb;
}

}  // namespace

ChildRun RunToEnd(const std::vector<std::string>& argv) {
  std::vector<char*> args = Pointers(argv);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t child = 0;
  // posix_spawn, not fork: the benchmark's own size must not slow the start.
  if (posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ) != 0) Fail(argv[0]);
  posix_spawn_file_actions_destroy(&actions);
  return Reap(child, start, true, argv[0]);
}

double TimeToOutput(const std::vector<std::string>& argv, const std::string& directory,
                    const std::vector<std::string>& env, bool pty, const std::string& awaited) {
  return RunToOutput(argv, directory, env, pty, awaited).seconds;
}

ChildRun RunToOutput(const std::vector<std::string>& argv, const std::string& directory,
                     const std::vector<std::string>& env, bool pty, const std::string& awaited,
                     const std::vector<Reply>& replies) {
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> environment = Pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  int from = -1, to = -1;  // our ends: the child's output and input
  int input[2] = {-1, -1}, output[2] = {-1, -1};
  if (pty) {
    // The child in a session of its own with the terminal's slave side as
    // its controlling terminal and its standard files.
    from = to = posix_openpt(O_RDWR | O_NOCTTY);
    if (from < 0 || grantpt(from) != 0 || unlockpt(from) != 0) Fail("posix_openpt");
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(from, TIOCSWINSZ, &size);
    const char* slave = ptsname(from);
    // The new session has no controlling terminal, so the slave opened next, without O_NOCTTY,
    // becomes it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions, 0, slave, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawn_file_actions_addclose(&actions, from);
  } else {
    if (pipe(input) != 0 || pipe(output) != 0) Fail("pipe");
    from = output[0];
    to = input[1];
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A child that kept input[1] would hold its own input open and never read its end.
    for (int fd : {input[0], input[1], output[0], output[1]})
      posix_spawn_file_actions_addclose(&actions, fd);
  }
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  const auto start = Clock::now();
  pid_t child = 0;
  // No search in PATH here, and a relative program path counts from `directory`, as the change of
  // directory comes before the exec.
  if (posix_spawn(&child, args[0], &actions, &attributes, args.data(), environment.data()) != 0)
    Fail(argv[0]);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (!pty) {
    // With output[1] still open here, the child's exit would not show as the end of its output.
    close(input[0]);
    close(output[1]);
  }
  std::string seen;
  size_t next_reply = 0;
  double seconds = -1;
  Clock::time_point typed_at = start;
  double answer = 0;
  char buffer[4096];
  while (seconds < 0) {
    pollfd p{from, POLLIN, 0};
    // The 10 seconds count anew for each wait, not for the whole run.
    if (poll(&p, 1, 10000) <= 0) {
      std::fprintf(stderr, "%s: no output within 10 seconds\n", argv[0].c_str());
      kill(child, SIGKILL);
      std::exit(1);
    }
    ssize_t n = read(from, buffer, sizeof buffer);
    // On Linux a pseudo-terminal reports its closed slave side as a read error, a pipe as 0 bytes;
    // both mean the output has ended.
    if (n <= 0) {
      std::fprintf(stderr, "%s: output ended before \"%s\"\n", argv[0].c_str(), awaited.c_str());
      kill(child, SIGKILL);
      std::exit(1);
    }
    // Output is gathered, so a text split over two reads is still found.
    seen.append(buffer, static_cast<size_t>(n));
    if (next_reply < replies.size()) {
      if (seen.find(replies[next_reply].awaited) == std::string::npos) continue;
      const std::string& typed = replies[next_reply++].typed;
      typed_at = Clock::now();
      if (write(to, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
        Fail("write");
      // Output from before the typing must not count as the answer: after "Type a key" is seen and
      // Escape typed, the search for "Escape seen 1" starts from nothing.
      seen.clear();
      continue;
    }
    if (awaited.empty() || seen.find(awaited) != std::string::npos) {
      seconds = Since(start);
      // Without replies `typed_at` is still the start, so this about equals `seconds`.
      answer = Since(typed_at);
    }
  }
  // Read before the kill, since a dead process has no VmHWM line left and would give 0.
  const long peak_kb = OwnPeakKb(child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(from);
  // On a pseudo-terminal `to` is the same descriptor as `from`, already closed.
  if (!pty) close(to);
  return {seconds, peak_kb, answer};
}

}  // namespace bench
