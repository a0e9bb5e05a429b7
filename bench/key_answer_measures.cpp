// Keys on a real terminal: the screen toolkit on a pseudo-terminal answers
// a lone Escape (which may begin a key's sequence, so curses waits its
// escape delay of 25 ms for more) beside a plain key.
#include <cstdio>
#include <string>

#include "bench/bench_table.h"
#include "bench/process.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"

namespace bench {

void KeyAnswer() {
  toolkit::StartTerminalScreen();
  toolkit::ScreenSession session;
  toolkit::WriteAt(1, 1, "Type a key");
  for (int n = 1;; ++n) {
    const toolkit::KeyPress k = toolkit::ReadKey();
    const std::string name = k.key == toolkit::Key::kEsc ? "Escape" : "a key";
    toolkit::WriteAt(1, 2, name + " seen " + std::to_string(n) + "   ");
    toolkit::Refresh();
  }
}

namespace {

// The best time from typing `typed` to the screen's answer.
double BestAnswer(const Options& options, int runs, const std::string& typed,
                  const std::string& answer) {
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                        "TERM=xterm-256color"};
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const ChildRun run = RunToOutput({options.self, "--key-answer"}, options.dir, env, true,
                                     answer + " seen 1", {{"Type a key", typed}});
    best = std::min(best, run.answer_seconds);
  }
  return best;
}

}  // namespace

void KeyAnswerMeasures(const Options& options, std::vector<Row>& rows) {
  const int runs = options.smoke ? 1 : std::max(options.runs, 5);
  constexpr double kEscapeDelay = 0.025;
  Row row;
  row.measure = "terminal: a lone Escape answered";
  row.ours = BestAnswer(options, runs, "\x1b", "Escape");
  row.reference = "a plain key + the 25 ms delay";
  const double plain = BestAnswer(options, runs, "x", "a key");
  row.theirs = plain + kEscapeDelay;
  row.goal_ratio = 1.2;
  char extra[64];
  std::snprintf(extra, sizeof extra, "a plain key answered in %.1f ms", plain * 1000);
  row.extra = extra;
  rows.push_back(row);
}

}  // namespace bench
