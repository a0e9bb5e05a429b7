/*
 * Supplies the local time from the first source that has one: the value given to
 * SetClockForTesting, then the environment's setting, then the system clock. The formatters work
 * on the LocalTime passed in and never read the clock, so a date and a time made from one Now()
 * result belong to the same moment.
 */
#include "platform/base/clock.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <optional>

#include "platform/base/settings.h"

namespace {

bool g_fixed = false;
LocalTime g_fixed_time;

bool ClockFromEnvironment(LocalTime& t) {
  std::optional<settings::ClockSetting> fixed = settings::FixedClock();
  if (!fixed) return false;
  t = LocalTime{fixed->year,   fixed->month,  fixed->day, fixed->hour,
                fixed->minute, fixed->second, 0};
  return true;
}

// Each number keeps its last two digits, so the year 1994 prints as 94.
std::string TwoDigits(int a, char sep, int b, int c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d%c%02d%c%02d", a % 100, sep, b % 100, sep, c % 100);
  return buffer;
}

}  // namespace

LocalTime Now() {
  if (g_fixed) return g_fixed_time;
  LocalTime t;
  if (ClockFromEnvironment(t)) return t;
  timeval tv;
  gettimeofday(&tv, nullptr);
  tm parts;
  localtime_r(&tv.tv_sec, &parts);
  // tm counts years from 1900 and months from 0.
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  // Microseconds are rounded down to hundredths: 78900 gives 7, printed as ".07".
  t.hundredths = static_cast<int>(tv.tv_usec / 10000);
  return t;
}

void SetClockForTesting(const LocalTime* fixed) {
  g_fixed = fixed != nullptr;
  if (fixed != nullptr) g_fixed_time = *fixed;
}

std::string DateMmDdYy(const LocalTime& t) { return TwoDigits(t.month, '-', t.day, t.year); }

std::string TimeHhMmSs(const LocalTime& t) { return TwoDigits(t.hour, ':', t.minute, t.second); }

std::string TimeHhMmSsHh(const LocalTime& t) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, ".%02d", t.hundredths % 100);
  return TimeHhMmSs(t) + buffer;
}
