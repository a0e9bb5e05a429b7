#include "platform/base/program_dir.h"

#include <unistd.h>

#include <cstdlib>

std::string ProgramDirectory() {
  std::string dir;
  if (const char* home = std::getenv("GTV_HOME"); home != nullptr && *home != '\0') {
    dir = home;
  } else {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
      dir.assign(buffer, static_cast<size_t>(n));
      dir.erase(dir.rfind('/') + 1);
    } else {
      dir = "./";
    }
  }
  if (dir.back() != '/') dir += '/';
  return dir;
}
