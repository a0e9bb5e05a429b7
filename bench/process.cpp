#include "bench/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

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
  if (must_succeed && !(WIFEXITED(status) && WEXITSTATUS(status) <= 1)) {
    std::fprintf(stderr, "%s failed (status %d)\n", name.c_str(), status);
    std::exit(1);
  }
  return run;
}

}  // namespace

ChildRun RunToEnd(const std::vector<std::string>& argv) {
  std::vector<char*> args = Pointers(argv);
  const auto start = Clock::now();
  pid_t child = fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  return Reap(child, start, true, argv[0]);
}

ChildRun InChild(void (*work)(const std::string&), const std::string& argument) {
  const auto start = Clock::now();
  pid_t child = fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    work(argument);
    _exit(0);
  }
  return Reap(child, start, true, "measurement");
}

double TimeToOutput(const std::vector<std::string>& argv, const std::string& directory,
                    const std::vector<std::string>& env, bool pty, const std::string& awaited) {
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> environment = Pointers(env);
  int input[2] = {-1, -1}, output[2] = {-1, -1};
  int master = -1;
  const auto start = Clock::now();
  pid_t child;
  if (pty) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    child = forkpty(&master, nullptr, nullptr, &size);
  } else {
    if (pipe(input) != 0 || pipe(output) != 0) Fail("pipe");
    child = fork();
  }
  if (child < 0) Fail("fork");
  if (child == 0) {
    if (!pty) {
      dup2(input[0], 0);
      dup2(output[1], 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      close(input[1]);
      close(output[0]);
    }
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), environment.data());
    _exit(127);
  }
  int from = pty ? master : output[0];
  if (!pty) {
    close(input[0]);
    close(output[1]);
  }
  std::string seen;
  double seconds = -1;
  char buffer[4096];
  while (seconds < 0) {
    pollfd p{from, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) {
      std::fprintf(stderr, "%s: no output within 10 seconds\n", argv[0].c_str());
      kill(child, SIGKILL);
      std::exit(1);
    }
    ssize_t n = read(from, buffer, sizeof buffer);
    if (n <= 0) {
      std::fprintf(stderr, "%s: output ended before \"%s\"\n", argv[0].c_str(), awaited.c_str());
      kill(child, SIGKILL);
      std::exit(1);
    }
    seen.append(buffer, static_cast<size_t>(n));
    if (awaited.empty() || seen.find(awaited) != std::string::npos) seconds = Since(start);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(from);
  if (!pty) close(input[1]);
  return seconds;
}

}  // namespace bench
