// The real programs started as a BBS and a sysop start them: the door on
// pipes up to the first byte of its opening screen, the manager on a
// pseudo-terminal up to its password prompt with the big table beside it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_table.h"
#include "bench/deposit_data.h"
#include "bench/process.h"

namespace bench {

namespace {

double BestOf(int runs, const std::function<double()>& once) {
  double best = once();
  for (int i = 1; i < runs; ++i) best = std::min(best, once());
  return best;
}

}  // namespace

void StartupMeasures(const Options& options, std::vector<Row>& rows) {
  const int runs = std::max(options.runs, 5);
  const std::string reference = "/bin/echo to its first byte";
  const double echo = BestOf(runs, [&] {
    return TimeToOutput({"/bin/echo", "x"}, options.dir, {"PATH=/usr/bin:/bin"}, false, "");
  });

  const std::string door = FreshDirectory(options.dir, "door");
  const std::string node = FreshDirectory(options.dir, "node1");
  WriteFile(door + "GTVD.CFG", "BOARD=1\r\n");
  WriteFile(node + "DORINFO1.DEF",
            "GRANDTUSK BBS\r\nEllis\r\nTusk\r\nCOM0\r\n0\r\n0\r\nJOHN\r\nDOE\r\nSpringfield\r\n"
            "1\r\n100\r\n60\r\n-1\r\n");
  WriteFile(node + "EXITINFO.BBS", ExitInfo("John Doe", "SECRET"));
  const std::vector<std::string> door_env = {
      "PATH=/usr/bin:/bin", "GTV_HOME=" + door, "RA=" + node,
      "GTVD_WAIT_SCALE=0",  "LANG=C",           "TERM=xterm"};
  Row row;
  row.measure = "door: start to opening screen";
  row.ours = BestOf(runs, [&] {
    return TimeToOutput({options.gtvd, "/S"}, node, door_env, false, "");
  });
  row.reference = reference;
  row.theirs = echo;
  row.goal_seconds = 0.020;
  rows.push_back(row);

  const std::string home = BigTableDirectory(options);
  const std::vector<std::string> manager_env = PrepareManagerStart(home);
  row.measure = "manager: start to password prompt, " +
                std::string(BigTableCount(options) == 99999 ? "99,999" : "10,000") + " records";
  row.ours = BestOf(
      runs, [&] { return TimeToOutput({options.gtv}, home, manager_env, true, "Password:"); });
  rows.push_back(row);
}

}  // namespace bench
