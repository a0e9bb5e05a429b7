// The date order: which dates a field may be left with, and the order the
// COUNTRY variable gives.
#include "platform/base/date_order.h"

#include <gtest/gtest.h>

#include "platform/base/settings.h"
#include "tests/unit/support/scoped_env.h"

TEST(DateOrder, OnlyARealDayOrTheBlankTemplateIsValid) {
  const DateOrder month_first = DateOrder::ForCountry(1);
  const DateOrder day_first_dot = DateOrder::ForCountry(49);
  const DateOrder day_first_dash = DateOrder::ForCountry(39);
  struct DateCase {
    DateOrder order;
    const char* text;
    bool valid;
  };
  // The century cases show the Gregorian rule: 1900 divides by 100 but not by 400, so 02/29/1900
  // fails, while 2000 divides by 400 and passes. A template blank in all three parts counts as an
  // empty field, but a half-filled one such as "12/31/  " is refused. "12.31.99" fails day first
  // because 31 is read as the month.
  const DateCase cases[] = {
      {month_first, "  /  /  ", true},    {month_first, "        ", true},
      {month_first, "12/31/99", true},    {month_first, "02/29/24", true},
      {month_first, "02/29/23", false},   {month_first, "02/30/24", false},
      {month_first, "13/01/99", false},   {month_first, "00/10/99", false},
      {month_first, "04/31/99", false},   {month_first, "12/00/99", false},
      {month_first, " 2/31/99", false},   {month_first, "12/31/  ", false},
      {month_first, "12/31/1999", true},  {month_first, "02/29/1900", false},
      {month_first, "02/29/2000", true},  {month_first, "he/lo/  ", false},
      {day_first_dot, "31.12.99", true},  {day_first_dot, "12.31.99", false},
      {day_first_dash, "29-02-24", true}, {day_first_dot, "  .  .  ", true},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(c.order.Valid(c.text), c.valid)
        << c.text << (c.order.day_first() ? " day first" : "");
  }
}

TEST(DateOrder, CountryVariableGivesTheOrder) {
  struct Case {
    const char* value;
    const char* shown;
  } cases[] = {{"049", "31.12.94"}, {" 44", "31/12/94"},  {"039", "31-12-94"},
               {"1", "12/31/94"},   {"0490", "31.12.94"}, {"abc", "12/31/94"}};
  for (const Case& c : cases) {
    ScopedEnv country("COUNTRY", c.value);
    // Format takes year, month and day without separators, so the country decides both order and
    // separator: 49 gives dots, 44 slashes, 39 dashes. "0490" comes out like 49, and "abc" falls
    // back to the month-first form of country 1.
    EXPECT_EQ(DateOrder::ForCountry(settings::CountryCode()).Format("19941231"), c.shown)
        << "COUNTRY=" << c.value;
  }
}
