/*
 * Takes the configured directory or, without one, the path behind /proc/self/exe cut after its
 * last slash; "./" if that link is unreadable.
 */
#include "platform/base/program_dir.h"

#include <unistd.h>

#include "platform/base/settings.h"

std::string ProgramDirectory() {
  std::string dir = settings::ProgramHome();
  if (dir.empty()) {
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
