// gtvd: the password bank door, started by the BBS for one caller.
#include <csignal>
#include <cstdio>

#include "door/command_line.h"
#include "door/visit.h"
#include "platform/base/secret_memory.h"
#include "platform/base/settings.h"

int main(int argc, char** argv) {
  // The door holds the caller's password: no core file, and its memory
  // not readable through /proc by other programs of the BBS's user.
  secret::ForbidDumps();
  // A file size limit makes a write fail (and the door report it) instead
  // of killing the door with the caller's terminal left raw.
  std::signal(SIGXFSZ, SIG_IGN);
  // --help and --version answer whatever the settings are.
  AnswerShellOptions(argc, argv);
  // Every setting checked before the door touches a file or the terminal.
  if (std::optional<std::string> wrong = settings::FirstWrongSetting(settings::kDoor)) {
    std::fprintf(stderr, "gtvd: %s\n", wrong->c_str());
    return settings::kWrongSettingExitCode;
  }
  RunDoor(argc, argv);
}
