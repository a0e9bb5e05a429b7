#pragma once
#include <string>
#include <vector>

// Child processes for the references and the start-up measures.
namespace bench {

struct ChildRun {
  double seconds = 0;         // from the start to the end (or the awaited output)
  long peak_kb = 0;           // the child's maximum resident set (see each function)
  double answer_seconds = 0;  // from the last reply typed to the awaited output
};

// Runs a program (searched in PATH) with its output discarded; its time and
// wait4's peak memory (which counts the benchmark's own size). Started with
// posix_spawn, so that the benchmark's own size does not slow the start.
ChildRun RunToEnd(const std::vector<std::string>& argv);

// Starts a program with its standard input and output on pipes (or, with
// `pty`, on a pseudo-terminal of 80 x 25), `directory` as its working
// directory and `env` as its whole environment, and returns the time until
// `awaited` appears in its output (until its first byte when empty). The
// program is ended afterwards. Exits with a message after 10 seconds.
double TimeToOutput(const std::vector<std::string>& argv, const std::string& directory,
                    const std::vector<std::string>& env, bool pty, const std::string& awaited);
// A text to wait for in the child's output, then what to type at it.
struct Reply {
  std::string awaited, typed;
};
// The same, with the child's own peak memory up to then (its program's,
// from its exec on); `replies` are typed in
// turn, each once its text has appeared, before `awaited` is looked for.
ChildRun RunToOutput(const std::vector<std::string>& argv, const std::string& directory,
                     const std::vector<std::string>& env, bool pty, const std::string& awaited,
                     const std::vector<Reply>& replies = {});

}  // namespace bench
