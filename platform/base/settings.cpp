/*
 * Reads the programs' environment variables through one table whose rows hold each variable's
 * name, form, range and default. The same rows feed the check in FirstWrongSetting, the Allowed
 * and Unset texts and the getters at the end, so a limit changed in a row changes for all of them.
 * The getters read the environment again at each call and keep nothing. They fall back quietly on
 * a number or clock text they cannot accept, so a wrong value is reported only through
 * FirstWrongSetting, which has to run before the settings are relied on.
 */
#include "platform/base/settings.h"

#include <charconv>
#include <cstdlib>
#include <iterator>

#include "platform/base/ascii.h"
#include "platform/base/text_file.h"

namespace settings {

namespace {

// The free texts (GTV_HOME, RA, QUICK, SBBS, GTVD_COMn) take any value and
// treat an empty one as unset, as they always have. Every setting with a
// form of its own refuses an empty value: "GTV_DEPOSIT_KEY=" is most likely a
// script whose variable came out empty, and reading it as the default would
// hide exactly the mistake this check is for.
constexpr Setting kTable[] = {
    {.id = Id::kHome,
     .name = "GTV_HOME",
     .programs = kDoor | kManager,
     .form = Form::kText,
     .meaning = "The program directory: every file of the bank is kept there.",
     .allowed_words = "a directory; empty is as unset",
     .unset_words = "the directory of the program"},
    {.id = Id::kDepositKey,
     .name = "GTV_DEPOSIT_KEY",
     .programs = kDoor | kManager,
     .form = Form::kWhole,
     .meaning = "The one-byte key with which the door scrambles deposits in `UPW.DAT`; door and "
                "manager must see the same value (0 leaves the deposits in plain text).",
     .whole_min = 0,
     .whole_max = 255,
     .whole_unset = 90,
     .unset_words = "(the built-in key)"},
    {.id = Id::kTableKey,
     .name = "GTV_TABLE_KEY",
     .programs = kManager,
     .form = Form::kWhole,
     .meaning = "The one-byte key with which the records of `GTV.DBF` are scrambled; set it "
                "before the first start and never change it after.",
     .whole_min = 1,
     .whole_max = 255,
     .whole_unset = 183,
     .unset_words = "(the built-in key)"},
    {.id = Id::kVaultPublicKey,
     .name = "GTV_VAULT_PUB",
     .programs = kDoor | kManager,
     .form = Form::kText,
     .meaning = "The sealed vault's public key, to which the door seals every deposit while the "
                "vault is on; it must be owned by root or the sysop, in directories neither the "
                "group nor others can write.",
     .allowed_words = "a file; empty is as unset",
     .unset_words = "`/etc/gtv/VAULT.PUB`"},
    {.id = Id::kVaultDirectory,
     .name = "GTV_VAULT_DIR",
     .programs = kManager,
     .form = Form::kText,
     .meaning = "The sysop's own directory for the vault's `VAULT.KEY` and `VAULT.REC` and for "
                "the sealed deposits that `gtv --import` takes out of the program directory.",
     .allowed_words = "a directory; empty is as unset",
     .unset_words = "`$XDG_CONFIG_HOME/gtv`, else `~/.config/gtv`"},
    {.id = Id::kViewerMemory,
     .name = "GTV_VIEWER_MEMORY",
     .programs = kManager,
     .form = Form::kWhole,
     .meaning = "Bytes of memory the log viewer may take for `GTVDUSE.LOG`.",
     .whole_min = 0,
     .whole_max = UINT64_MAX,
     .whole_unset = uint64_t{512} << 20},
    {.id = Id::kCountry,
     .name = "COUNTRY",
     .programs = kManager,
     .form = Form::kCountry,
     .meaning = "The date order of the table and the record screen: 44 DD/MM/YY, 39 DD-MM-YY, "
                "2 7 33 34 49 DD.MM.YY, any other MM/DD/YY.",
     .allowed_words =
         "any text: a number in its first three characters (blanks left out) is the country code",
     .unset_words = "1 (MM/DD/YY)"},
    {.id = Id::kRemoteAccess,
     .name = "RA",
     .programs = kDoor,
     .form = Form::kText,
     .meaning = "The RemoteAccess system directory (the door looks for `RAXIT.<nnn>` there "
                "too); any non-empty value says the BBS is RemoteAccess.",
     .allowed_words = "any text; empty is as unset",
     .unset_words = "the BBS is not RemoteAccess 2.xx"},
    {.id = Id::kQuick,
     .name = "QUICK",
     .programs = kDoor,
     .form = Form::kText,
     .meaning = "Set, a 644-byte `EXITINFO.BBS` is QuickBBS 2.75.",
     .allowed_words = "any text; empty is as unset",
     .unset_words = "off"},
    {.id = Id::kSuperBbs,
     .name = "SBBS",
     .programs = kDoor,
     .form = Form::kText,
     .meaning = "Set (and `QUICK` not), a 644-byte `EXITINFO.BBS` is SuperBBS 1.17.",
     .allowed_words = "any text; empty is as unset",
     .unset_words = "off"},
    {.id = Id::kSerialDevice,
     .name = "GTVD_COMn",
     .programs = kDoor,
     .form = Form::kText,
     .meaning = "The device of serial port COMn (for example `GTVD_COM1=/dev/ttyUSB0`).",
     .allowed_words = "a device file; empty is as unset",
     .unset_words = "`/dev/ttyS<n-1>`"},
    {.id = Id::kLockTimeout,
     .name = "GTVD_LOCK_TIMEOUT",
     .programs = kDoor | kManager,
     .form = Form::kDecimal,
     .meaning = "Seconds a deposit waits for an import's lock on `UPW.DAT`, and `gtv --import` "
                "and the manager's Append for a deposit's.",
     .decimal_min = 0,
     .decimal_max = 3600,
     .decimal_unset = 30},
    {.id = Id::kIdleTimeout,
     .name = "GTVD_IDLE_TIMEOUT",
     .programs = kDoor,
     .form = Form::kWhole,
     .meaning = "Seconds without a key before the door ends the visit (exit code 3).",
     .whole_min = 0,
     .whole_max = 86400,
     .whole_unset = 300},
    {.id = Id::kSendTimeout,
     .name = "GTVD_SEND_TIMEOUT",
     .programs = kDoor,
     .form = Form::kWhole,
     .meaning = "Seconds of blocked output before the door ends the visit (exit code 7).",
     .whole_min = 0,
     .whole_max = 86400,
     .whole_unset = 60},
    {.id = Id::kWaitScale,
     .name = "GTVD_WAIT_SCALE",
     .programs = kDoor,
     .form = Form::kDecimal,
     .meaning = "For tests: multiplies every specified wait of the door (0 no waits, 0.1 a tenth).",
     .decimal_min = 0,
     .decimal_max = 1000,
     .decimal_unset = 1},
    {.id = Id::kManagerWaitScale,
     .name = "GTV_WAIT_SCALE",
     .programs = kManager,
     .form = Form::kDecimal,
     .meaning = "For tests: multiplies every fixed pause of the manager (the boxes that stay a "
                "moment, the wait after a wrong password; 0 no pauses).",
     .decimal_min = 0,
     .decimal_max = 1000,
     .decimal_unset = 1},
    {.id = Id::kClock,
     .name = "GTV_CLOCK",
     .programs = kDoor | kManager,
     .form = Form::kClock,
     .meaning = "For tests: fixes the clock of both programs.",
     .allowed_words = "a date and time YYYY-MM-DD HH:MM:SS from 1980 to 2107",
     .unset_words = "the system clock"},
    {.id = Id::kFault,
     .name = "GTVD_FAULT",
     .programs = kDoor,
     .form = Form::kFault,
     .meaning = "For tests: makes the door fail on purpose right after it has read the drop "
                "files.",
     .allowed_words =
         "one of segv, fpe, stack, alloc, throw, io101, or exit:N with N from 0 to 255",
     .unset_words = "no fault"},
};

// Each row stands at its Id, so a reader finds its row at once.
constexpr bool RowsInIdOrder() {
  // Runs at compile time through the static_assert below, so a misplaced row stops the build. It
  // walks the rows, not the ids: an Id added at the end without a row is not noticed here, and Row
  // would then index past the table.
  for (size_t i = 0; i < std::size(kTable); ++i) {
    if (static_cast<size_t>(kTable[i].id) != i) return false;
  }
  return true;
}
static_assert(RowsInIdOrder(), "the rows of kTable stand in the order of settings::Id");

// There is no bounds check; the id serves directly as the index, which holds only while the rows
// keep the order asserted above.
const Setting& Row(Id id) { return kTable[static_cast<size_t>(id)]; }

// A number as the README writes it: 30, 0.5, 18446744073709551615.
std::string NumberText(double value) {
  char text[32];
  // Without a format argument to_chars writes the shortest text that reads back as the same
  // double, at most 24 characters, so the buffer is large enough. It adds no terminating null,
  // which is why the string is built from the end pointer.
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string();
}

// The value as set, or nothing when the variable is not in the environment.
std::optional<std::string_view> Raw(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // The view points into the environment itself and holds only until that variable is changed. A
  // variable set to nothing gives an empty view, which is different from nullopt: the number forms
  // refuse it instead of taking it as unset.
  return std::string_view(value);
}

// A number setting's value; the row's value when unset (a wrong value has
// been refused at start already, and reads as unset).
uint64_t Whole(Id id) {
  const Setting& s = Row(id);
  std::optional<std::string_view> v = Raw(s.name);
  // An absent variable and a refused text both end at value_or. GTVD_IDLE_TIMEOUT=90000 is above
  // the row's 86400, so the result is 300, not 86400: values are not clamped to the nearest limit.
  // Use this only with rows of form kWhole, since the others do not fill in the whole_ fields.
  return (v ? WholeNumber(*v, s.whole_min, s.whole_max) : std::nullopt).value_or(s.whole_unset);
}
double Decimal(Id id) {
  const Setting& s = Row(id);
  std::optional<std::string_view> v = Raw(s.name);
  return (v ? DecimalNumber(*v, s.decimal_min, s.decimal_max) : std::nullopt)
      .value_or(s.decimal_unset);
}

std::string NonEmptyText(const char* name) {
  const char* value = std::getenv(name);
  // Unset and empty give the same empty string, which is how the free texts come to treat both
  // alike; callers test empty() to choose their default.
  return value != nullptr ? std::string(value) : std::string();
}

// The value in the error line: control characters as ^ and a letter, and
// every byte above 126 as \xHH (a C1 control, raw or in UTF-8, would drive an
// 8-bit terminal; no setting that can be wrong takes such bytes), so the
// message stays one line of plain text.
std::string Shown(std::string_view value) { return dos::LogSafe(value, dos::HighBytes::kAsHex); }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The century rule matters within the years ClockText accepts: 2000 has a 29 February, 2100 does
  // not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month must already be known to be 1 to 12, because it indexes the array unchecked.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::span<const Setting> Table() { return kTable; }

// The two number forms build their wording from the limits that Valid tests, so the message cannot
// drift from the check. The other forms use the row's own words, which must be kept in step with
// their parsers by hand.
std::string Setting::Allowed() const {
  switch (form) {
    case Form::kWhole:
      return "a whole number from " + std::to_string(whole_min) + " to " +
             std::to_string(whole_max);
    case Form::kDecimal:
      return "a decimal number from " + NumberText(decimal_min) + " to " + NumberText(decimal_max);
    default: return allowed_words;
  }
}

std::string Setting::Unset() const {
  std::string value;
  if (form == Form::kWhole) value = std::to_string(whole_unset);
  if (form == Form::kDecimal) value = NumberText(decimal_unset);
  // The value is still empty for every form but the two numeric ones, so those rows are described
  // by their words alone. A numeric row puts its default first and adds the words, if there are
  // any, after a space.
  if (value.empty()) return unset_words;
  return *unset_words != '\0' ? value + " " + unset_words : value;
}

bool Setting::Valid(std::string_view value) const {
  // Refusing an empty value is left to the parsers: each of those called here returns failure for
  // it. The switch has no default label, so a compiler can warn when a new form is not handled; at
  // run time such a form would be invalid.
  switch (form) {
    case Form::kText:
    case Form::kCountry: return true;
    case Form::kWhole: return WholeNumber(value, whole_min, whole_max).has_value();
    case Form::kDecimal: return DecimalNumber(value, decimal_min, decimal_max).has_value();
    case Form::kClock: return ClockText(value).has_value();
    case Form::kFault: return TestFaultValid(value);
  }
  return false;
}

std::optional<std::string> FirstWrongSetting(Program program) {
  // Rows are tried in table order and the first wrong one ends the search, so a user with two
  // mistakes sees them one at a time. Absent variables pass. GTVD_IDLE_TIMEOUT=90000 gives
  // "GTVD_IDLE_TIMEOUT=90000: must be a whole number from 0 to 86400".
  for (const Setting& s : kTable) {
    if ((s.programs & program) == 0 || !s.Checked()) continue;
    std::optional<std::string_view> value = Raw(s.name);
    if (value && !s.Valid(*value)) {
      return std::string(s.name) + "=" + Shown(*value) + ": must be " + s.Allowed();
    }
  }
  return std::nullopt;
}

std::optional<uint64_t> WholeNumber(std::string_view text, uint64_t min, uint64_t max) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    // Digits only: a sign, a blank or a trailing letter refuses the whole text, while leading
    // zeros are accepted, so 007 is 7.
    if (!ascii::IsDigit(c)) return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying, as the product would otherwise wrap unnoticed. With
    // 1844674407370955161 read so far, a next digit 5 gives exactly UINT64_MAX and passes; for a 6
    // the bound drops to 1844674407370955160 and the text is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<double> DecimalNumber(std::string_view text, double min, double max) {
  size_t point = text.find('.');
  // Without a point, find returns npos and this takes the whole text.
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  auto digits = [](std::string_view part) {
    if (part.empty()) return false;
    for (char c : part) {
      if (!ascii::IsDigit(c)) return false;
    }
    return true;
  };
  // from_chars alone would also take forms such as 1e3, -1, inf, .5 and 5. with its point at the
  // end. Requiring digits on both sides of a point, and nothing else, rules these out before the
  // conversion.
  if (!digits(whole) || (point != std::string_view::npos && !digits(fraction))) {
    return std::nullopt;
  }
  double value = 0;
  // from_chars does not follow the locale's decimal point, unlike strtod.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Both limits are included: for a range of 0 to 3600, 3600 passes and 3600.5 does not.
  if (!(value >= min && value <= max)) return std::nullopt;
  return value;
}

std::optional<ClockSetting> ClockText(std::string_view text) {
  // Positions of the digits and separators of "YYYY-MM-DD HH:MM:SS".
  static constexpr std::string_view kForm = "9999-99-99 99:99:99";
  // The equal length is what lets the loop below index text by positions of kForm.
  if (text.size() != kForm.size()) return std::nullopt;
  for (size_t i = 0; i < kForm.size(); ++i) {
    // A 9 in the form matches any digit, and any other character only itself, so single-digit
    // months or a T between date and time are refused.
    if (kForm[i] == '9' ? !ascii::IsDigit(text[i]) : text[i] != kForm[i]) return std::nullopt;
  }
  auto field = [&](size_t at, size_t size) {
    // The dereference relies on the loop above: each field is known to be digits, and at most four
    // of them, so WholeNumber cannot fail here.
    return static_cast<int>(*WholeNumber(text.substr(at, size), 0, 9999));
  };
  ClockSetting t{field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2)};
  if (t.year < 1980 || t.year > 2107 || t.month < 1 || t.month > 12) return std::nullopt;
  // Must follow the month test, since DaysInMonth uses the month as an index. 2023-02-29 is
  // refused here, 2024-02-29 passes.
  if (t.day < 1 || t.day > DaysInMonth(t.year, t.month)) return std::nullopt;
  // Only upper limits are needed, as the fields cannot carry a sign. A leap second written as 60
  // is refused.
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  return t;
}

int CountryFromText(std::string_view value) {
  std::string text;
  for (char c : value) {
    if (c != ' ' && c != '\t') text += c;
  }
  // The cut comes after the blanks are dropped, so " 0 4 9 1" becomes 049 and gives 49. All that
  // remains must be digits: "44" gives 44, but "44abc" is cut to "44a" and falls back to 1, as
  // does an empty text.
  text = text.substr(0, 3);
  std::optional<uint64_t> code = WholeNumber(text, 0, 999);
  return code ? static_cast<int>(*code) : 1;
}

bool TestFaultValid(std::string_view text) {
  for (std::string_view name : {"segv", "fpe", "stack", "alloc", "throw", "io101"}) {
    if (text == name) return true;
  }
  // The number starts after the five characters of "exit:". Both "exit:" alone and "exit:256" are
  // refused, and the names above must match exactly, in lower case.
  return text.starts_with("exit:") && WholeNumber(text.substr(5), 0, 255).has_value();
}

std::string ProgramHome() { return NonEmptyText(Row(Id::kHome).name); }

// The row's upper limit of 255 is what keeps this cast from losing bits; a wider range would need
// a wider return type.
uint8_t DepositKey() { return static_cast<uint8_t>(Whole(Id::kDepositKey)); }

uint8_t TableKey() { return static_cast<uint8_t>(Whole(Id::kTableKey)); }

uint64_t ViewerMemoryBytes() { return Whole(Id::kViewerMemory); }

int CountryCode() {
  std::optional<std::string_view> v = Raw(Row(Id::kCountry).name);
  return v ? CountryFromText(*v) : 1;
}

std::string VaultPublicKeyPath() {
  std::string path = NonEmptyText(Row(Id::kVaultPublicKey).name);
  // The same path stands in the table's unset_words, so the two have to be changed together.
  return path.empty() ? "/etc/gtv/VAULT.PUB" : path;
}

// The sysop's configuration directory as the XDG convention has it.
std::string VaultDirectory() {
  std::string dir = NonEmptyText(Row(Id::kVaultDirectory).name);
  if (dir.empty()) {
    std::string config = NonEmptyText("XDG_CONFIG_HOME");
    // The XDG convention ignores a relative path here, so one is treated like an unset variable
    // and HOME is used.
    if (config.empty() || config[0] != '/') {
      const std::string home = NonEmptyText("HOME");
      // An empty result means that no directory could be worked out; callers have to test for it
      // before adding a file name.
      if (home.empty()) return std::string();
      config = home + "/.config";
    }
    dir = config + "/gtv";
  }
  // The ending slash lets a file name be appended directly. dir cannot be empty at this point, so
  // back() is valid.
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string RemoteAccessDirectory() { return NonEmptyText(Row(Id::kRemoteAccess).name); }

bool QuickBbs() { return !NonEmptyText(Row(Id::kQuick).name).empty(); }

// Looks at SBBS alone; the precedence of QUICK that the table describes is not applied here.
bool SuperBbs() { return !NonEmptyText(Row(Id::kSuperBbs).name).empty(); }

std::string SerialDevice(int port) {
  std::string name = Row(Id::kSerialDevice).name;  // GTVD_COMn
  // Replaces the n of the table's name with the port number, so port 1 reads GTVD_COM1. The result
  // is empty when that variable is unset; the default device is not filled in here.
  name.pop_back();
  return NonEmptyText((name + std::to_string(port)).c_str());
}

// Seconds become milliseconds and any smaller fraction is cut off: 0.5 gives 500, and the largest
// value, 3600, gives 3600000, which fits a 32-bit long.
long LockTimeoutMs() { return static_cast<long>(Decimal(Id::kLockTimeout) * 1000); }

long IdleTimeoutSeconds() { return static_cast<long>(Whole(Id::kIdleTimeout)); }

long SendTimeoutSeconds() { return static_cast<long>(Whole(Id::kSendTimeout)); }

double WaitScale() { return Decimal(Id::kWaitScale); }

double ManagerWaitScale() { return Decimal(Id::kManagerWaitScale); }

std::optional<ClockSetting> FixedClock() {
  std::optional<std::string_view> v = Raw(Row(Id::kClock).name);
  // Nothing is returned both for an unset variable and for a text ClockText refuses.
  return v ? ClockText(*v) : std::nullopt;
}

std::string TestFault() {
  std::optional<std::string_view> v = Raw(Row(Id::kFault).name);
  // Returns the text as it was set, so for exit:N the caller still has to take the number out of
  // it. A refused text gives the same empty string as no fault.
  return v && TestFaultValid(*v) ? std::string(*v) : std::string();
}

// TERM has no row in the table, so FirstWrongSetting does not look at it.
std::string TerminalName() { return NonEmptyText("TERM"); }

}  // namespace settings
