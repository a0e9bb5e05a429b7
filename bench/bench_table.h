#pragma once
#include <functional>
#include <string>
#include <vector>

// The benchmark's one table: per measure our time, the reference's time on
// the same data in the same run, their ratio and the goal.
namespace bench {

struct Row {
  std::string measure;
  double ours = 0;          // seconds
  std::string reference;    // what the reference is
  double theirs = 0;        // seconds; 0 when the goal is absolute
  double goal_ratio = 0;    // ratio at or below which the goal is met; 0: absolute
  double goal_seconds = 0;  // absolute goal in seconds, 0 when none
  std::string extra;        // e.g. peak memory beside the file size
  bool extra_ok = true;     // the extra figure's own goal
};

// Options of the run.
struct Options {
  bool smoke = false;     // small sizes, one run each: a check that it all works
  int runs = 3;           // best of this many
  std::string dir;        // scratch directory
  std::string gtvd, gtv;  // the built programs
  std::string self;       // this benchmark, for measures in a fresh process
};

void PrintTable(const std::vector<Row>& rows);
// True when every row meets its goal.
bool AllGoalsMet(const std::vector<Row>& rows);

// Wall time of one call, in seconds.
double Seconds(const std::function<void()>& work);
// The best of `runs` timed calls of `work`; `prepare` runs untimed before each.
double Best(int runs, const std::function<void()>& work, const std::function<void()>& prepare = {});

// Measures by group; each appends its rows.
void ImportMeasures(const Options& options, std::vector<Row>& rows);
void TableMeasures(const Options& options, std::vector<Row>& rows);
void LogViewerMeasures(const Options& options, std::vector<Row>& rows);
void StartupMeasures(const Options& options, std::vector<Row>& rows);
// The log viewer on `path` with the key script `keys`: the work of
// "gtv_bench --view PATH KEYS".
void View(const std::string& path, const std::string& keys);
// A minimal ncurses program: a password prompt, then a menu line
// ("gtv_bench --curses-prompt"), the reference of the manager's start.
void CursesPrompt();
// How the table view's open, the start to the main menu and small imports
// of rising names grow from 1,000 to 99,999 deposits.
void GrowthMeasures(const Options& options, std::vector<Row>& rows);
void TableOperations(const Options& options, std::vector<Row>& rows);  // no goals
void DoorInputMeasures(const Options& options, std::vector<Row>& rows);
// A lone Escape on a real terminal beside a plain key.
void KeyAnswerMeasures(const Options& options, std::vector<Row>& rows);
// The screen toolkit on the terminal, telling each key it reads
// ("gtv_bench --key-answer").
void KeyAnswer();
// Doors depositing at the same moment, beside one after another and the
// bare file work.
void DoorBurstMeasures(const Options& options, std::vector<Row>& rows);
// The sealed vault beside the plain bank.
void VaultMeasures(const Options& options, std::vector<Row>& rows);
// The manager's work on the big table sealed, beside the same on it plain.
void SealedBankMeasures(const Options& options, std::vector<Row>& rows);
// The sealed bank's hand-over file at its limits (peak memory of a move).
void SealedFileMeasures(const Options& options, std::vector<Row>& rows);
// "gtv_bench --peak-of FILE NAME=VALUE... -- PROGRAM ARGS...": runs the
// program in that environment from this small fresh process and writes its
// peak resident memory (kB) and exit status to FILE.
int PeakOf(int argc, char** argv);

// A directory holding GTV.DBF with `count` deposits and both indexes,
// closed (built once per run by the table measures, reused by start-up).
std::string BigTableDirectory(const Options& options);
long BigTableCount(const Options& options);

}  // namespace bench
