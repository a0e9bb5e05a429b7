// Date texts of the record variable and the last-update date, in the order
// the program's start-up handed in; the century of two-digit years from the
// year the program started in.
#include <string>

#include "manager/dbf/dbf.h"
#include "platform/base/clock.h"

namespace dbf {

namespace {

struct DateSettings {
  DateOrder order;
  bool year_set = false;
  int start_year = 1994;
};

DateSettings& Settings() {
  static DateSettings settings;
  return settings;
}

int StartYear() {
  DateSettings& s = Settings();
  if (!s.year_set) {
    s.start_year = Now().year;
    s.year_set = true;
  }
  return s.start_year;
}

}  // namespace

void SetDateOrder(DateOrder order) { Settings().order = order; }

DateOrder CurrentDateOrder() { return Settings().order; }

void SetStartYear(int year) {
  Settings().start_year = year;
  Settings().year_set = true;
}

std::string DateText(const std::string& stored) { return Settings().order.Format(stored); }

std::string StoredDate(const std::string& text) {
  return Settings().order.Parse(text, StartYear() / 100);
}

}  // namespace dbf
