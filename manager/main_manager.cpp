// gtv: the sysop's password bank manager.
#include <cstdio>

#include "manager/startup.h"
#include "platform/base/settings.h"

int main(int argc, char** argv) {
  // Every setting checked before the manager touches a file or the terminal.
  if (std::optional<std::string> wrong = settings::FirstWrongSetting(settings::kManager)) {
    std::fprintf(stderr, "gtv: %s\n", wrong->c_str());
    return settings::kWrongSettingExitCode;
  }
  return RunManager(argc, argv);
}
