#pragma once
#include <string>
#include <string_view>

// How the sysop's country writes a date on the screen: day or month first,
// and the separator ("12/31/94", "31/12/94", "31-12-94", "31.12.94"). The
// manager fixes it once at start-up from COUNTRY and hands it to the table
// layer (the date texts of the record variable) and to the input fields
// (which dates a field may be left with). Dates are stored as YYYYMMDD.
class DateOrder {
 public:
  constexpr DateOrder() = default;  // month first, with "/"
  constexpr DateOrder(bool day_first, char separator)
      : day_first_(day_first), separator_(separator) {}

  // 44: 31/12/94; 39: 31-12-94; 2, 7, 33, 34, 49: 31.12.94; others 12/31/94.
  static DateOrder ForCountry(int country);

  bool day_first() const { return day_first_; }
  char separator() const { return separator_; }

  // The empty date: "  /  /  " in this order's separator.
  std::string Blank() const;
  // A stored YYYYMMDD as eight characters in this order (two-digit year);
  // eight blanks, or anything shorter than eight, give Blank().
  std::string Format(std::string_view stored) const;
  // A text of this order back to YYYYMMDD: a four-digit year ("12/31/1987")
  // is kept, a two-digit one gets `century` (19: 94 is 1994). Empty texts
  // and the blank templates of every order give eight blanks.
  std::string Parse(std::string_view text, int century) const;
  // True for a text a date field may be left with: the blank template, or
  // a real day of a real month with a two- or four-digit year ("12/31/99",
  // "02/29/24"; not "02/30/24", "13/01/99", " 2/31/99"). The separators are
  // not looked at.
  bool Valid(std::string_view text) const;

  bool operator==(const DateOrder&) const = default;

 private:
  bool day_first_ = false;
  char separator_ = '/';
};
