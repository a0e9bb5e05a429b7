#include "platform/base/date_order.h"

namespace {

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string::npos; }

// The blank templates of every order, with two- and four-digit years: a
// table written under another country's order still reads as empty.
bool IsBlankTemplate(std::string_view text) {
  static constexpr std::string_view kTemplates[] = {"  /  /  ",   "  /  /    ", "  -  -  ",
                                                    "  -  -    ", "  .  .  ",   "  .  .    "};
  if (IsBlank(text)) return true;
  for (std::string_view t : kTemplates) {
    if (text == t) return true;
  }
  return false;
}

// Two digits of a date text at a position, or -1.
int TwoDigits(std::string_view text, size_t pos) {
  if (pos + 1 >= text.size()) return -1;
  char a = text[pos], b = text[pos + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

DateOrder DateOrder::ForCountry(int country) {
  switch (country) {
    case 44: return DateOrder(true, '/');
    case 39: return DateOrder(true, '-');
    case 2:
    case 7:
    case 33:
    case 34:
    case 49: return DateOrder(true, '.');
    default: return DateOrder(false, '/');
  }
}

std::string DateOrder::Blank() const {
  return std::string("  ") + separator_ + "  " + separator_ + "  ";
}

std::string DateOrder::Format(std::string_view stored) const {
  if (stored.size() < 8 || IsBlank(stored.substr(0, 8))) return Blank();
  // Built in place: every record read converts its dates.
  const size_t first = day_first_ ? 6 : 4, second = day_first_ ? 4 : 6;
  const char text[8] = {stored[first],      stored[first + 1], separator_, stored[second],
                        stored[second + 1], separator_,        stored[2],  stored[3]};
  return std::string(text, 8);
}

std::string DateOrder::Parse(std::string_view text, int century) const {
  if (IsBlankTemplate(text)) return std::string(8, ' ');
  std::string t(text);
  if (t.size() < 10) t.resize(10, ' ');
  std::string mm = day_first_ ? t.substr(3, 2) : t.substr(0, 2);
  std::string dd = day_first_ ? t.substr(0, 2) : t.substr(3, 2);
  std::string year;
  if (t[8] != ' ' && t[9] != ' ') {
    year = t.substr(6, 4);  // a text with a four-digit year keeps it
  } else {
    year = std::to_string(century) + t.substr(6, 2);
  }
  return year + mm + dd;
}

bool DateOrder::Valid(std::string_view text) const {
  bool blank = true;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != 2 && i != 5 && text[i] != ' ') blank = false;
  }
  if (blank) return true;
  int first = TwoDigits(text, 0), second = TwoDigits(text, 3), year = TwoDigits(text, 6);
  if (first < 0 || second < 0 || year < 0) return false;
  int century = TwoDigits(text, 8);
  bool four_digits = century >= 0;
  for (size_t i = four_digits ? 10 : 8; i < text.size(); ++i) {
    if (text[i] != ' ') return false;
  }
  int full_year = four_digits ? year * 100 + century : year;
  int month = day_first_ ? second : first;
  int day = day_first_ ? first : second;
  if (month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kDays[month - 1]) return false;
  // A two-digit year: every fourth is a leap year (so it is from 1901 to 2099).
  bool leap = full_year % 4 == 0 && (!four_digits || full_year % 100 != 0 || full_year % 400 == 0);
  return month != 2 || day <= 28 || leap;
}
