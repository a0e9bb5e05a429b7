/*
 * Times work on the steady clock and turns the collected rows into a printed table and one overall
 * verdict. Measures fill their rows in seconds, and printing converts to milliseconds. The "met"
 * column and the overall result use the same goal test, so a printed "NO" there is exactly what
 * makes the verdict false.
 */
#include "bench/bench_table.h"

#include <chrono>
#include <cstdio>

namespace bench {

namespace {

// A ratio goal without a reference time counts as missed, which also avoids dividing by zero. An
// absolute goal, when set, decides in place of the ratio; extra_ok can still fail either.
bool GoalMet(const Row& r) {
  bool met = true;
  if (r.goal_ratio > 0) met = r.theirs > 0 && r.ours / r.theirs <= r.goal_ratio;
  if (r.goal_seconds > 0) met = r.ours < r.goal_seconds;
  return met && r.extra_ok;
}

bool HasGoal(const Row& r) { return r.goal_ratio > 0 || r.goal_seconds > 0; }

}  // namespace

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// With runs at 0 the loop is skipped and 1e9 comes back.
double Best(int runs, const std::function<void()>& work, const std::function<void()>& prepare) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    if (prepare) prepare();
    best = std::min(best, Seconds(work));
  }
  return best;
}

void PrintTable(const std::vector<Row>& rows) {
  std::printf("%-48s %9s  %-32s %9s %6s  %-9s %s\n", "measure", "ours ms", "reference", "ref ms",
              "ratio", "goal", "met");
  for (const Row& r : rows) {
    char goal[16] = "-";
    if (r.goal_ratio > 0) std::snprintf(goal, sizeof goal, "<= %.1fx", r.goal_ratio);
    if (r.goal_seconds > 0) std::snprintf(goal, sizeof goal, "< %.0f ms", r.goal_seconds * 1000);
    const char* met = !HasGoal(r) ? "" : GoalMet(r) ? "yes" : "NO";
    char theirs[16] = "-", ratio[16] = "-";
    if (r.theirs > 0) {
      std::snprintf(theirs, sizeof theirs, "%.1f", r.theirs * 1000);
      std::snprintf(ratio, sizeof ratio, "%.2f", r.ours / r.theirs);
    }
    std::printf("%-48s %9.1f  %-32s %9s %6s  %-9s %s\n", r.measure.c_str(), r.ours * 1000,
                r.reference.c_str(), theirs, ratio, goal, met);
    if (!r.extra.empty())
      std::printf("%-48s %s%s\n", "", r.extra.c_str(), r.extra_ok ? "" : "  NOT MET");
  }
}

bool AllGoalsMet(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    if (HasGoal(r) && !GoalMet(r)) return false;
  }
  return true;
}

}  // namespace bench
