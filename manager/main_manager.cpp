// gtv: the sysop's password bank manager.
#include <csignal>

#include "manager/command_line.h"

int main(int argc, char** argv) {
  // A file grown past the size limit (ulimit -f) is a write error the
  // manager reports and takes back, not a signal that kills it mid-write.
  std::signal(SIGXFSZ, SIG_IGN);
  return RunManagerCommandLine(argc, argv);
}
