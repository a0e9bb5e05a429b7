/*
 * Checks the environment settings from the inside out: single values against single settings, the
 * table's consistency, the number parsers, then the typed readers and the one-line report on a
 * wrong setting. The readers take their values from the process environment, so the later tests
 * put variables in place with ScopedEnv before calling them, and a null value there means unset.
 * Checked settings are strict about their whole text, while the country code follows a more
 * lenient rule of its own.
 */
#include "platform/base/settings.h"
#include "tests/unit/support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace {

const settings::Setting& Find(std::string_view name) {
  for (const settings::Setting& s : settings::Table()) {
    if (s.name == name) return s;
  }
  // The failure is recorded without ending the test, and since a reference has to be returned, the
  // first entry stands in. Checks that follow a failed lookup therefore speak about the wrong
  // setting.
  ADD_FAILURE() << name << " is not in the table";
  return settings::Table()[0];
}

// Every checked setting with good values, its boundaries, octal- and
// hex-looking numbers, trailing text, values out of range and empty.
TEST(Settings, EachSettingTakesExactlyItsValues) {
  // Boundaries come in pairs, the last good value and the first bad one: 255 and 256 for a key,
  // 86400 and 86401 for a timeout of one day in seconds. 18446744073709551615 is the largest
  // 64-bit number, so one more must be refused instead of wrapping to 0. Decimal settings need a
  // digit on both sides of the point, which rules out ".5" and "5.". The clock's years run from
  // 1980 to 2107, the range of a DOS file date with its seven-bit year.
  struct Case {
    const char* setting;
    const char* value;
    bool good;
  } cases[] = {
      {"GTV_DEPOSIT_KEY", "0", true},
      {"GTV_DEPOSIT_KEY", "77", true},
      {"GTV_DEPOSIT_KEY", "255", true},
      {"GTV_DEPOSIT_KEY", "010", true},  // decimal ten, never octal
      {"GTV_DEPOSIT_KEY", "256", false},
      {"GTV_DEPOSIT_KEY", "300", false},
      {"GTV_DEPOSIT_KEY", "-1", false},
      {"GTV_DEPOSIT_KEY", "+5", false},
      {"GTV_DEPOSIT_KEY", "0x10", false},
      {"GTV_DEPOSIT_KEY", "5abc", false},
      {"GTV_DEPOSIT_KEY", "1e2", false},
      {"GTV_DEPOSIT_KEY", " 5", false},
      {"GTV_DEPOSIT_KEY", "5 ", false},
      {"GTV_DEPOSIT_KEY", "", false},
      {"GTV_TABLE_KEY", "1", true},
      {"GTV_TABLE_KEY", "255", true},
      {"GTV_TABLE_KEY", "0", false},
      {"GTV_TABLE_KEY", "256", false},
      {"GTV_TABLE_KEY", "0377", false},  // 377, not octal 255
      {"GTV_TABLE_KEY", "", false},
      {"GTV_VIEWER_MEMORY", "0", true},
      {"GTV_VIEWER_MEMORY", "536870912", true},
      {"GTV_VIEWER_MEMORY", "18446744073709551615", true},
      {"GTV_VIEWER_MEMORY", "18446744073709551616", false},
      {"GTV_VIEWER_MEMORY", "99999999999999999999999", false},
      {"GTV_VIEWER_MEMORY", "512k", false},
      {"GTV_VIEWER_MEMORY", "", false},
      {"GTVD_IDLE_TIMEOUT", "0", true},
      {"GTVD_IDLE_TIMEOUT", "1", true},
      {"GTVD_IDLE_TIMEOUT", "86400", true},
      {"GTVD_IDLE_TIMEOUT", "86401", false},
      {"GTVD_IDLE_TIMEOUT", "1.5", false},
      {"GTVD_IDLE_TIMEOUT", "010", true},
      {"GTVD_IDLE_TIMEOUT", "5abc", false},
      {"GTVD_IDLE_TIMEOUT", "", false},
      {"GTVD_SEND_TIMEOUT", "60", true},
      {"GTVD_SEND_TIMEOUT", "86401", false},
      {"GTVD_SEND_TIMEOUT", "-1", false},
      {"GTVD_SEND_TIMEOUT", "", false},
      {"GTVD_LOCK_TIMEOUT", "0", true},
      {"GTVD_LOCK_TIMEOUT", "1", true},
      {"GTVD_LOCK_TIMEOUT", "0.5", true},
      {"GTVD_LOCK_TIMEOUT", "3600", true},
      {"GTVD_LOCK_TIMEOUT", "3600.0", true},
      {"GTVD_LOCK_TIMEOUT", "3600.001", false},
      {"GTVD_LOCK_TIMEOUT", ".5", false},
      {"GTVD_LOCK_TIMEOUT", "5.", false},
      {"GTVD_LOCK_TIMEOUT", "1e3", false},
      {"GTVD_LOCK_TIMEOUT", "1,5", false},
      {"GTVD_LOCK_TIMEOUT", "inf", false},
      {"GTVD_LOCK_TIMEOUT", "", false},
      {"GTVD_WAIT_SCALE", "0", true},
      {"GTVD_WAIT_SCALE", "0.02", true},
      {"GTVD_WAIT_SCALE", "1000", true},
      {"GTVD_WAIT_SCALE", "1000.5", false},
      {"GTVD_WAIT_SCALE", "-0.1", false},
      {"GTVD_WAIT_SCALE", "nan", false},
      {"GTVD_WAIT_SCALE", "0.1x", false},
      {"GTVD_WAIT_SCALE", "", false},
      {"GTV_CLOCK", "1994-06-15 14:03:22", true},
      {"GTV_CLOCK", "1980-01-01 00:00:00", true},
      {"GTV_CLOCK", "2107-12-31 23:59:59", true},
      {"GTV_CLOCK", "2024-02-29 10:00:00", true},
      {"GTV_CLOCK", "2023-02-29 10:00:00", false},
      {"GTV_CLOCK", "1900-02-29 10:00:00", false},
      {"GTV_CLOCK", "1979-12-31 23:59:59", false},
      {"GTV_CLOCK", "2108-01-01 00:00:00", false},
      {"GTV_CLOCK", "1994-13-01 00:00:00", false},
      {"GTV_CLOCK", "1994-04-31 00:00:00", false},
      {"GTV_CLOCK", "1994-06-15 24:00:00", false},
      {"GTV_CLOCK", "1994-06-15 14:60:00", false},
      {"GTV_CLOCK", "1994-06-15 14:03:60", false},
      {"GTV_CLOCK", "1994-6-15 14:03:22", false},
      {"GTV_CLOCK", "1994-06-15T14:03:22", false},
      {"GTV_CLOCK", "1994-06-15 14:03:22 ", false},
      {"GTV_CLOCK", "1994-06-15", false},
      {"GTV_CLOCK", "", false},
      {"GTVD_FAULT", "segv", true},
      {"GTVD_FAULT", "fpe", true},
      {"GTVD_FAULT", "stack", true},
      {"GTVD_FAULT", "alloc", true},
      {"GTVD_FAULT", "throw", true},
      {"GTVD_FAULT", "io101", true},
      {"GTVD_FAULT", "exit:0", true},
      {"GTVD_FAULT", "exit:9", true},
      {"GTVD_FAULT", "exit:255", true},
      {"GTVD_FAULT", "exit:256", false},
      {"GTVD_FAULT", "exit:", false},
      {"GTVD_FAULT", "exit:9x", false},
      {"GTVD_FAULT", "SEGV", false},
      {"GTVD_FAULT", "segv ", false},
      {"GTVD_FAULT", "", false},
  };
  for (const Case& c : cases) {
    const settings::Setting& s = Find(c.setting);
    // An unchecked setting ends the test here, because a verdict from Valid is only meaningful for
    // a setting that has a rule. A wrong verdict below lets the remaining cases run.
    ASSERT_TRUE(s.Checked()) << c.setting;
    EXPECT_EQ(s.Valid(c.value), c.good) << c.setting << "=\"" << c.value << "\"";
  }
}

TEST(Settings, FreeTextsTakeAnyValue) {
  // GTVD_COMn is the literal name in the table: one entry stands for the numbered variables such
  // as GTVD_COM2, which SerialDevice reads by port number.
  for (const char* name : {"GTV_HOME", "RA", "QUICK", "SBBS", "GTVD_COMn", "COUNTRY"}) {
    EXPECT_FALSE(Find(name).Checked()) << name;
  }
}

TEST(Settings, TableNamesEachSettingOnceWithItsReaders) {
  std::set<std::string> names;
  for (const settings::Setting& s : settings::Table()) {
    // insert reports false in second when the name is already in the set, which is how a duplicate
    // entry is caught.
    EXPECT_TRUE(names.insert(s.name).second) << s.name;
    // programs is a set of bits, and an entry with neither bit would be a setting that no program
    // reads.
    EXPECT_NE(s.programs & (settings::kDoor | settings::kManager), 0u) << s.name;
    EXPECT_NE(s.Allowed(), "");
    EXPECT_NE(s.Unset(), "");
    EXPECT_NE(*s.meaning, '\0');
  }
  // These compare the whole mask, not single bits, so giving a setting another reader means
  // changing the expectation here. FirstWrongSetting depends on the mask to choose what it looks
  // at for a program.
  EXPECT_EQ(Find("GTV_DEPOSIT_KEY").programs, settings::kDoor | settings::kManager);
  EXPECT_EQ(Find("GTV_TABLE_KEY").programs, settings::kManager);
  EXPECT_EQ(Find("GTVD_FAULT").programs, settings::kDoor);
}

TEST(Settings, WholeAndDecimalNumbers) {
  // Leading zeros carry no meaning: "010" is ten and "0000" is zero. The two limits are inclusive,
  // as the largest 64-bit value passes when it is also the upper limit.
  EXPECT_EQ(settings::WholeNumber("010", 0, 255), 10u);
  EXPECT_EQ(settings::WholeNumber("0000", 0, 255), 0u);
  EXPECT_EQ(settings::WholeNumber("18446744073709551615", 0, UINT64_MAX), UINT64_MAX);
  EXPECT_FALSE(settings::WholeNumber("18446744073709551616", 0, UINT64_MAX));
  // A well-formed number outside the limits gives an empty result, just like malformed text; it is
  // not moved to the nearest limit.
  EXPECT_FALSE(settings::WholeNumber("4", 5, 9));
  EXPECT_DOUBLE_EQ(*settings::DecimalNumber("0.02", 0, 1), 0.02);
  EXPECT_DOUBLE_EQ(*settings::DecimalNumber("007.50", 0, 10), 7.5);
  EXPECT_FALSE(settings::DecimalNumber(".", 0, 10));
  EXPECT_FALSE(settings::DecimalNumber("1.2.3", 0, 10));
}

TEST(Settings, CountryKeepsItsOwnRule) {
  struct Case {
    const char* value;
    int code;
  } cases[] = {{"049", 49}, {" 44", 44}, {"4 4", 44}, {"0490", 49}, {"1", 1},
               {"abc", 1},  {"", 1},     {"4a", 1},   {"-44", 1},   {"\t39", 39}};
  // "0490" gives 49, so the fourth digit has no effect, and blanks or a tab are passed over even
  // between digits, as in "4 4". A letter, a minus sign or an empty text gives country 1 rather
  // than an error, and "4a" does not keep its leading 4.
  for (const Case& c : cases) EXPECT_EQ(settings::CountryFromText(c.value), c.code) << c.value;
}

TEST(Settings, ReadersGiveTheValueOrTheDefault) {
  {
    // The block first removes the variables so that the defaults show whatever the calling
    // environment holds. It closes before the same names get values below.
    ScopedEnv unset_key("GTV_DEPOSIT_KEY", nullptr);
    ScopedEnv unset_table("GTV_TABLE_KEY", nullptr);
    ScopedEnv unset_lock("GTVD_LOCK_TIMEOUT", nullptr);
    ScopedEnv unset_scale("GTVD_WAIT_SCALE", nullptr);
    ScopedEnv unset_clock("GTV_CLOCK", nullptr);
    ScopedEnv unset_memory("GTV_VIEWER_MEMORY", nullptr);
    EXPECT_EQ(settings::DepositKey(), 90);
    EXPECT_EQ(settings::TableKey(), 183);
    // The variable is in seconds but the reader answers in milliseconds: the default is 30
    // seconds, and "0.25" further down gives 250.
    EXPECT_EQ(settings::LockTimeoutMs(), 30000);
    EXPECT_EQ(settings::IdleTimeoutSeconds(), 300);
    EXPECT_EQ(settings::SendTimeoutSeconds(), 60);
    EXPECT_DOUBLE_EQ(settings::WaitScale(), 1.0);
    EXPECT_FALSE(settings::FixedClock());
    // 512 shifted left by 20 is 536870912 bytes, the same figure the value cases above accept.
    EXPECT_EQ(settings::ViewerMemoryBytes(), uint64_t{512} << 20);
  }
  ScopedEnv key("GTV_DEPOSIT_KEY", "010");
  ScopedEnv lock("GTVD_LOCK_TIMEOUT", "0.25");
  ScopedEnv clock("GTV_CLOCK", "1994-06-15 14:03:22");
  ScopedEnv com("GTVD_COM2", "/dev/ttyUSB0");
  ScopedEnv empty_com("GTVD_COM3", "");
  ScopedEnv quick("QUICK", "");
  ScopedEnv sbbs("SBBS", "yes");
  EXPECT_EQ(settings::DepositKey(), 10);
  EXPECT_EQ(settings::LockTimeoutMs(), 250);
  // This has to stop the test on an empty result, because the next line dereferences it.
  ASSERT_TRUE(settings::FixedClock());
  EXPECT_EQ(settings::FixedClock()->second, 22);
  EXPECT_EQ(settings::SerialDevice(2), "/dev/ttyUSB0");
  EXPECT_EQ(settings::SerialDevice(3), "");
  EXPECT_FALSE(settings::QuickBbs());  // set but empty is as unset
  EXPECT_TRUE(settings::SuperBbs());
}

TEST(Settings, TheFirstWrongSettingOfAProgramIsOneLine) {
  ScopedEnv key("GTV_DEPOSIT_KEY", "300");
  EXPECT_EQ(settings::FirstWrongSetting(settings::kDoor),
            "GTV_DEPOSIT_KEY=300: must be a whole number from 0 to 255");
  // The second object for the same variable overrides the 300 while the first is still alive; they
  // are destroyed in reverse order. Both programs read this key, so it must be good again before
  // the checks below can reach the other settings.
  ScopedEnv fixed_key("GTV_DEPOSIT_KEY", "7");
  // The line feed must come out as ^J, or the report would no longer be one line.
  ScopedEnv fault("GTVD_FAULT", "nonsense\n");
  ScopedEnv table("GTV_TABLE_KEY", "0");
  // Each program looks only at the settings it reads.
  EXPECT_EQ(settings::FirstWrongSetting(settings::kDoor),
            "GTVD_FAULT=nonsense^J: must be one of segv, fpe, stack, alloc, throw, io101, or "
            "exit:N with N from 0 to 255");
  // GTVD_FAULT is still wrong at this point but belongs to the door alone, so the manager's report
  // passes it by and names its own table key.
  EXPECT_EQ(settings::FirstWrongSetting(settings::kManager),
            "GTV_TABLE_KEY=0: must be a whole number from 1 to 255");
  // A C1 control (CSI), raw or in UTF-8, never reaches the terminal as such.
  ScopedEnv c1_key("GTV_TABLE_KEY",
                   "\x9b"
                   "2J\xc2\x9b");
  // High bytes are written as hex one at a time, so the UTF-8 pair C2 9B becomes two escapes and
  // is not decoded first.
  EXPECT_EQ(settings::FirstWrongSetting(settings::kManager),
            "GTV_TABLE_KEY=\\x9B2J\\xC2\\x9B: must be a whole number from 1 to 255");
  ScopedEnv good_fault("GTVD_FAULT", nullptr);
  ScopedEnv good_table("GTV_TABLE_KEY", nullptr);
  // A free text has no rule to break, so even a country that cannot be read leaves both programs
  // with nothing to report.
  ScopedEnv free_text("COUNTRY", "abc");
  EXPECT_EQ(settings::FirstWrongSetting(settings::kDoor), std::nullopt);
  EXPECT_EQ(settings::FirstWrongSetting(settings::kManager), std::nullopt);
}

}  // namespace
