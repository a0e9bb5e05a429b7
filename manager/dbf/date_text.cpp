// Date texts of the record variable and the last-update date: the date
// order comes from the country code, the century of two-digit years from the
// year the program started in.
#include <string>

#include "manager/dbf/dbf.h"
#include "platform/base/clock.h"
#include "platform/base/settings.h"

namespace dbf {

namespace {

// Each value has a flag telling whether it has been read or set; until then the initial number
// beside it is not used.
struct DateSettings {
  bool country_set = false;
  int country = 1;
  bool year_set = false;
  int start_year = 1994;
};

DateSettings& Settings() {
  static DateSettings settings;
  return settings;
}

// Asks the settings once and keeps the answer, so the date order stays the same between calls
// unless SetCountryCode changes it.
int Country() {
  DateSettings& s = Settings();
  if (!s.country_set) {
    s.country = settings::CountryCode();
    s.country_set = true;
  }
  return s.country;
}

int StartYear() {
  DateSettings& s = Settings();
  if (!s.year_set) {
    s.start_year = Now().year;
    s.year_set = true;
  }
  return s.start_year;
}

char Separator(DateOrder order) {
  switch (order) {
    case DateOrder::kDmyDash: return '-';
    case DateOrder::kDmyDot: return '.';
    default: return '/';
  }
}

// True for an empty text as well.
bool IsBlank(const std::string& text) {
  for (char c : text) {
    if (c != ' ') return false;
  }
  return true;
}

// The blank templates of every order, with two- and four-digit years.
bool IsBlankTemplate(const std::string& text) {
  static const char* const kTemplates[] = {"  /  /  ",   "  /  /    ", "  -  -  ",
                                           "  -  -    ", "  .  .  ",   "  .  .    "};
  if (IsBlank(text)) return true;
  for (const char* t : kTemplates) {
    if (text == t) return true;
  }
  return false;
}

}  // namespace

// A code without a case of its own, such as 1, gives month-day-year with slashes.
DateOrder DateOrderForCountry(int country) {
  switch (country) {
    case 44: return DateOrder::kDmySlash;
    case 39: return DateOrder::kDmyDash;
    case 2:
    case 7:
    case 33:
    case 34:
    case 49: return DateOrder::kDmyDot;
    default: return DateOrder::kMdy;
  }
}

// A negative code clears the flag, so the next use reads the country from the settings again.
void SetCountryCode(int country) {
  Settings().country = country;
  Settings().country_set = country >= 0;
}

void SetStartYear(int year) {
  Settings().start_year = year;
  Settings().year_set = true;
}

DateOrder CurrentDateOrder() { return DateOrderForCountry(Country()); }

std::string BlankDateText() {
  char sep = Separator(CurrentDateOrder());
  return std::string("  ") + sep + "  " + sep + "  ";
}

// Turns a stored YYYYMMDD into display order with a two-digit year: "19940325" gives "03/25/94"
// month first and "25.03.94" with dots. A short or blank value gives the blank template.
std::string DateText(const std::string& stored) {
  if (stored.size() < 8 || IsBlank(stored.substr(0, 8))) return BlankDateText();
  DateOrder order = CurrentDateOrder();
  const char sep = Separator(order);
  // Built in place: every record read converts its dates.
  const size_t first = order == DateOrder::kMdy ? 4 : 6, second = order == DateOrder::kMdy ? 6 : 4;
  const char text[8] = {stored[first],  stored[first + 1],  sep,
                        stored[second], stored[second + 1], sep,
                        stored[2],      stored[3]};
  return std::string(text, 8);
}

// The way back from DateText. Parts are cut from fixed positions, whatever the separator, so the
// text must already be a valid date or blank.
std::string StoredDate(const std::string& text) {
  if (IsBlankTemplate(text)) return std::string(8, ' ');
  std::string t = text;
  // Padding makes positions 8 and 9 readable for the year test below; an eight-character text has
  // blanks there.
  if (t.size() < 10) t.resize(10, ' ');
  bool month_first = CurrentDateOrder() == DateOrder::kMdy;
  std::string mm = month_first ? t.substr(0, 2) : t.substr(3, 2);
  std::string dd = month_first ? t.substr(3, 2) : t.substr(0, 2);
  std::string year;
  if (t[8] != ' ' && t[9] != ' ') {
    year = t.substr(6, 4);  // a text with a four-digit year keeps it
  } else {
    // With a start year of 1994 the century is 19, so "03/25/94" is stored as "19940325".
    int century = StartYear() / 100;
    year = std::to_string(century) + t.substr(6, 2);
  }
  return year + mm + dd;
}

}  // namespace dbf
