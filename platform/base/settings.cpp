#include "platform/base/settings.h"

#include <charconv>
#include <cstdlib>
#include <iterator>

namespace settings {

namespace {

constexpr uint8_t kBuiltInDepositKey = 90;
constexpr uint8_t kBuiltInTableKey = 183;
constexpr uint64_t kViewerMemoryBytes = uint64_t{512} << 20;
constexpr double kLockTimeoutSeconds = 30;
constexpr long kIdleTimeoutSeconds = 300;
constexpr long kSendTimeoutSeconds = 60;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The ranges of the number settings, for their checks and their readers
// (the table's texts say them in words).
struct WholeRange {
  uint64_t min, max;
};
struct DecimalRange {
  double min, max;
};
constexpr WholeRange kKeyRange{0, 255}, kTableKeyRange{1, 255}, kBytesRange{0, UINT64_MAX},
    kTimeoutRange{0, 86400};
constexpr DecimalRange kLockTimeoutRange{0, 3600}, kWaitScaleRange{0, 1000};

bool In(std::string_view v, WholeRange r) { return WholeNumber(v, r.min, r.max).has_value(); }
bool In(std::string_view v, DecimalRange r) { return DecimalNumber(v, r.min, r.max).has_value(); }

bool ValidKey(std::string_view v) { return In(v, kKeyRange); }
bool ValidTableKey(std::string_view v) { return In(v, kTableKeyRange); }
bool ValidBytes(std::string_view v) { return In(v, kBytesRange); }
bool ValidLockTimeout(std::string_view v) { return In(v, kLockTimeoutRange); }
bool ValidTimeout(std::string_view v) { return In(v, kTimeoutRange); }
bool ValidWaitScale(std::string_view v) { return In(v, kWaitScaleRange); }
bool ValidClock(std::string_view v) { return ClockText(v).has_value(); }

// The free texts (GTV_HOME, RA, QUICK, SBBS, GTVD_COMn) take any value and
// treat an empty one as unset, as they always have. Every setting with a
// form of its own refuses an empty value: "GTV_DEPOSIT_KEY=" is most likely a
// script whose variable came out empty, and reading it as the default would
// hide exactly the mistake this check is for.
constexpr Setting kTable[] = {
    {"GTV_HOME", kDoor | kManager, "a directory; empty is as unset", "the directory of the program",
     "The program directory: every file of the bank is kept there.", nullptr},
    {"GTV_DEPOSIT_KEY", kDoor | kManager, "a whole number from 0 to 255", "90 (the built-in key)",
     "The one-byte key with which the door scrambles deposits in `UPW.DAT`; door and manager must "
     "see the same value (0 leaves the deposits in plain text).",
     ValidKey},
    {"GTV_TABLE_KEY", kManager, "a whole number from 1 to 255", "183 (the built-in key)",
     "The one-byte key with which the records of `GTV.DBF` are scrambled; set it before the first "
     "start and never change it after.",
     ValidTableKey},
    {"GTV_VAULT_PUB", kDoor | kManager, "a file; empty is as unset", "`/etc/gtv/VAULT.PUB`",
     "The sealed vault's public key, to which the door seals every deposit while the program "
     "directory holds `GTV.VLT`; it must be owned by root or the sysop, in directories neither "
     "the group nor others can write.",
     nullptr},
    {"GTV_VAULT_DIR", kManager, "a directory; empty is as unset",
     "`$XDG_CONFIG_HOME/gtv`, else `~/.config/gtv`",
     "The sysop's own directory for the vault's `VAULT.KEY` and for the sealed deposits that "
     "`gtv --import` takes out of the program directory.",
     nullptr},
    {"GTV_VIEWER_MEMORY", kManager, "a whole number from 0 to 18446744073709551615", "536870912",
     "Bytes of memory the log viewer may take for `GTVDUSE.LOG`.", ValidBytes},
    {"COUNTRY", kManager,
     "any text: a number in its first three characters (blanks left out) is the country code",
     "1 (MM/DD/YY)",
     "The date order of the table and the record screen: 44 DD/MM/YY, 39 DD-MM-YY, 2 7 33 34 49 "
     "DD.MM.YY, any other MM/DD/YY.",
     nullptr},
    {"RA", kDoor, "any text; empty is as unset", "the BBS is not RemoteAccess 2.xx",
     "The RemoteAccess system directory (the door looks for `RAXIT.<nnn>` there too); any "
     "non-empty value says the BBS is RemoteAccess.",
     nullptr},
    {"QUICK", kDoor, "any text; empty is as unset", "off",
     "Set, a 644-byte `EXITINFO.BBS` is QuickBBS 2.75.", nullptr},
    {"SBBS", kDoor, "any text; empty is as unset", "off",
     "Set (and `QUICK` not), a 644-byte `EXITINFO.BBS` is SuperBBS 1.17.", nullptr},
    {"GTVD_COMn", kDoor, "a device file; empty is as unset", "`/dev/ttyS<n-1>`",
     "The device of serial port COMn (for example `GTVD_COM1=/dev/ttyUSB0`).", nullptr},
    {"GTVD_LOCK_TIMEOUT", kDoor | kManager, "a decimal number from 0 to 3600", "30",
     "Seconds a deposit waits for an import's lock on `UPW.DAT`, and `gtv --import` and the "
     "manager's Append for a deposit's.",
     ValidLockTimeout},
    {"GTVD_IDLE_TIMEOUT", kDoor, "a whole number from 0 to 86400", "300",
     "Seconds without a key before the door ends the visit (exit code 3).", ValidTimeout},
    {"GTVD_SEND_TIMEOUT", kDoor, "a whole number from 0 to 86400", "60",
     "Seconds of blocked output before the door ends the visit (exit code 7).", ValidTimeout},
    {"GTVD_WAIT_SCALE", kDoor, "a decimal number from 0 to 1000", "1",
     "For tests: multiplies every specified wait of the door (0 no waits, 0.1 a tenth).",
     ValidWaitScale},
    {"GTV_CLOCK", kDoor | kManager, "a date and time YYYY-MM-DD HH:MM:SS from 1980 to 2107",
     "the system clock", "For tests: fixes the clock of both programs.", ValidClock},
    {"GTVD_FAULT", kDoor,
     "one of segv, fpe, stack, alloc, throw, io101, or exit:N with N from 0 to 255", "no fault",
     "For tests: makes the door fail on purpose right after it has read the drop files.",
     TestFaultValid},
};

// The value as set, or nothing when the variable is not in the environment.
std::optional<std::string_view> Raw(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// A number setting's value; `fallback` when unset (a wrong value has been
// refused at start already, and reads as unset).
uint64_t Whole(const char* name, WholeRange r, uint64_t fallback) {
  std::optional<std::string_view> v = Raw(name);
  return (v ? WholeNumber(*v, r.min, r.max) : std::nullopt).value_or(fallback);
}
double Decimal(const char* name, DecimalRange r, double fallback) {
  std::optional<std::string_view> v = Raw(name);
  return (v ? DecimalNumber(*v, r.min, r.max) : std::nullopt).value_or(fallback);
}

std::string NonEmptyText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The value in the error line: control characters as ^ and a letter, and
// every byte above 126 as \xHH (a C1 control, raw or in UTF-8, would drive an
// 8-bit terminal; no setting that can be wrong takes such bytes), so the
// message stays one line of plain text.
std::string Shown(std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : value) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      out += '^';
      out += static_cast<char>(u ^ 0x40);
    } else if (u > 127) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::span<const Setting> Table() { return kTable; }

std::optional<std::string> FirstWrongSetting(Program program) {
  for (const Setting& s : kTable) {
    if ((s.programs & program) == 0 || s.valid == nullptr) continue;
    std::optional<std::string_view> value = Raw(s.name);
    if (value && !s.valid(*value)) {
      return std::string(s.name) + "=" + Shown(*value) + ": must be " + s.allowed;
    }
  }
  return std::nullopt;
}

std::optional<uint64_t> WholeNumber(std::string_view text, uint64_t min, uint64_t max) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<double> DecimalNumber(std::string_view text, double min, double max) {
  size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  auto digits = [](std::string_view part) {
    if (part.empty()) return false;
    for (char c : part) {
      if (!IsDigit(c)) return false;
    }
    return true;
  };
  if (!digits(whole) || (point != std::string_view::npos && !digits(fraction))) {
    return std::nullopt;
  }
  double value = 0;
  // from_chars does not follow the locale's decimal point, unlike strtod.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!(value >= min && value <= max)) return std::nullopt;
  return value;
}

std::optional<ClockSetting> ClockText(std::string_view text) {
  // Positions of the digits and separators of "YYYY-MM-DD HH:MM:SS".
  static constexpr std::string_view kForm = "9999-99-99 99:99:99";
  if (text.size() != kForm.size()) return std::nullopt;
  for (size_t i = 0; i < kForm.size(); ++i) {
    if (kForm[i] == '9' ? !IsDigit(text[i]) : text[i] != kForm[i]) return std::nullopt;
  }
  auto field = [&](size_t at, size_t size) {
    return static_cast<int>(*WholeNumber(text.substr(at, size), 0, 9999));
  };
  ClockSetting t{field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2)};
  if (t.year < 1980 || t.year > 2107 || t.month < 1 || t.month > 12) return std::nullopt;
  if (t.day < 1 || t.day > DaysInMonth(t.year, t.month)) return std::nullopt;
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  return t;
}

int CountryFromText(std::string_view value) {
  std::string text;
  for (char c : value) {
    if (c != ' ' && c != '\t') text += c;
  }
  text = text.substr(0, 3);
  std::optional<uint64_t> code = WholeNumber(text, 0, 999);
  return code ? static_cast<int>(*code) : 1;
}

bool TestFaultValid(std::string_view text) {
  for (std::string_view name : {"segv", "fpe", "stack", "alloc", "throw", "io101"}) {
    if (text == name) return true;
  }
  return text.starts_with("exit:") && WholeNumber(text.substr(5), 0, 255).has_value();
}

std::string ProgramHome() { return NonEmptyText("GTV_HOME"); }

uint8_t DepositKey() {
  return static_cast<uint8_t>(Whole("GTV_DEPOSIT_KEY", kKeyRange, kBuiltInDepositKey));
}

uint8_t TableKey() {
  return static_cast<uint8_t>(Whole("GTV_TABLE_KEY", kTableKeyRange, kBuiltInTableKey));
}

std::string VaultPublicKeyPath() {
  std::string path = NonEmptyText("GTV_VAULT_PUB");
  return path.empty() ? "/etc/gtv/VAULT.PUB" : path;
}

// The sysop's configuration directory as the XDG convention has it.
std::string VaultDirectory() {
  std::string dir = NonEmptyText("GTV_VAULT_DIR");
  if (dir.empty()) {
    std::string config = NonEmptyText("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
      std::string home = NonEmptyText("HOME");
      if (home.empty()) return std::string();
      config = home + "/.config";
    }
    dir = config + "/gtv";
  }
  if (dir.back() != '/') dir += '/';
  return dir;
}

uint64_t ViewerMemoryBytes() { return Whole("GTV_VIEWER_MEMORY", kBytesRange, kViewerMemoryBytes); }

int CountryCode() {
  std::optional<std::string_view> v = Raw("COUNTRY");
  return v ? CountryFromText(*v) : 1;
}

std::string RemoteAccessDirectory() { return NonEmptyText("RA"); }

bool QuickBbs() { return !NonEmptyText("QUICK").empty(); }

bool SuperBbs() { return !NonEmptyText("SBBS").empty(); }

std::string SerialDevice(int port) {
  return NonEmptyText(("GTVD_COM" + std::to_string(port)).c_str());
}

long LockTimeoutMs() {
  return static_cast<long>(Decimal("GTVD_LOCK_TIMEOUT", kLockTimeoutRange, kLockTimeoutSeconds) *
                           1000);
}

long IdleTimeoutSeconds() {
  return static_cast<long>(Whole("GTVD_IDLE_TIMEOUT", kTimeoutRange, kIdleTimeoutSeconds));
}

long SendTimeoutSeconds() {
  return static_cast<long>(Whole("GTVD_SEND_TIMEOUT", kTimeoutRange, kSendTimeoutSeconds));
}

double WaitScale() { return Decimal("GTVD_WAIT_SCALE", kWaitScaleRange, 1.0); }

std::optional<ClockSetting> FixedClock() {
  std::optional<std::string_view> v = Raw("GTV_CLOCK");
  return v ? ClockText(*v) : std::nullopt;
}

std::string TestFault() {
  std::optional<std::string_view> v = Raw("GTVD_FAULT");
  return v && TestFaultValid(*v) ? std::string(*v) : std::string();
}

std::string TerminalName() { return NonEmptyText("TERM"); }

std::string LocaleName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string value = NonEmptyText(name);
    if (!value.empty()) return value;
  }
  return std::string();
}

}  // namespace settings
