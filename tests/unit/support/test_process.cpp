// The unit tests run in an environment of their own: whatever the shell that
// started them has set (a sysop's GTV_* settings, COUNTRY, COLUMNS, a locale)
// is taken away before the first test, and standard input is /dev/null so that
// no test, death tests' children included, can wait for a key on a terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Names the test run itself needs; everything else is cleared.
const char* const kKept[] = {"PATH",          "HOME",         "TMPDIR",        "USER",
                             "LOGNAME",       "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                             "GTV_SANITIZED", "GTEST_COLOR",  "GTEST_OUTPUT"};

bool CleanTestProcess() {
  std::vector<std::pair<std::string, std::string>> kept;
  for (const char* name : kKept) {
    if (const char* value = std::getenv(name)) kept.emplace_back(name, value);
  }
  clearenv();
  for (const auto& [name, value] : kept) setenv(name.c_str(), value.c_str(), 1);
  const int null = open("/dev/null", O_RDONLY);
  if (null >= 0 && null != STDIN_FILENO) {
    dup2(null, STDIN_FILENO);
    close(null);
  }
  return true;
}

[[maybe_unused]] const bool kCleaned = CleanTestProcess();

}  // namespace
