// Prints the README's table of settings from the settings module, so the
// two cannot drift apart (tools/check_settings_table.py compares them).
#include <cstdio>
#include <string>

#include "platform/base/settings.h"

int main() {
  std::printf("| Setting | Read by | Allowed values | Unset | Meaning |\n");
  std::printf("|---|---|---|---|---|\n");
  for (const settings::Setting& s : settings::Table()) {
    std::string readers;
    if (s.programs & settings::kDoor) readers = "`gtvd`";
    if (s.programs & settings::kManager)
      readers += std::string(readers.empty() ? "" : ", ") + "`gtv`";
    std::printf("| `%s` | %s | %s | %s | %s |\n", s.name, readers.c_str(), s.Allowed().c_str(),
                s.Unset().c_str(), s.meaning);
  }
}
