#pragma once
// Every environment setting of the door and the manager, in one table, each
// read and checked the same strict way. This is the one place the programs
// read their environment. Each program checks all of its settings first
// thing in main (FirstWrongSetting) and ends there on a wrong one, before it
// touches a file or the terminal; the readers below then see good values
// only. (A wrong value reads as unset in them: only tests get that far.)
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace settings {

// The programs that read a setting.
enum Program : unsigned { kDoor = 1, kManager = 2 };

// Exit code of either program when a setting is wrong: no other end of the
// door or the manager gives it (sysexits' "configuration error").
constexpr int kWrongSettingExitCode = 78;

// How a setting's value is read and checked.
enum class Form {
  kText,     // any text; empty is as unset
  kCountry,  // any text; its number, if any, is the country code
  kWhole,    // a whole number within the row's range
  kDecimal,  // a decimal number within the row's range
  kClock,    // YYYY-MM-DD HH:MM:SS
  kFault,    // one of the fault names, or exit:N
};

// Every setting, in the order of the README's table.
enum class Id {
  kHome,
  kDepositKey,
  kTableKey,
  kVaultPublicKey,
  kVaultDirectory,
  kViewerMemory,
  kCountry,
  kRemoteAccess,
  kQuick,
  kSuperBbs,
  kSerialDevice,
  kLockTimeout,
  kIdleTimeout,
  kSendTimeout,
  kWaitScale,
  kManagerWaitScale,
  kClock,
  kFault,
};

// One row per setting: its form, range and default are stated here once;
// the check, the reader and the README's words all come from them.
struct Setting {
  Id id;
  const char* name;  // GTVD_COMn stands for GTVD_COM1, GTVD_COM2 ...
  unsigned programs;
  Form form;
  const char* meaning;
  // kWhole: the range and the value when unset.
  uint64_t whole_min = 0, whole_max = 0, whole_unset = 0;
  // kDecimal: the same in decimals.
  double decimal_min = 0, decimal_max = 0, decimal_unset = 0;
  // The allowed values in words, for the forms without a range.
  const char* allowed_words = "";
  // Numbers: a note after the value when unset ("(the built-in key)");
  // the other forms: what the programs do without it.
  const char* unset_words = "";

  // A valid value, as the error line and the README say it.
  std::string Allowed() const;
  // What the programs do without it, as the README says it.
  std::string Unset() const;
  // False for the texts, which take any value.
  bool Checked() const { return form != Form::kText && form != Form::kCountry; }
  // Whether a value that is set (possibly empty) is good.
  bool Valid(std::string_view value) const;
};

// The table, in the order of the README's.
std::span<const Setting> Table();

// "GTV_DEPOSIT_KEY=300: must be a whole number from 0 to 255" for the first
// wrong setting of `program` in the environment; nothing when all are good.
std::optional<std::string> FirstWrongSetting(Program program);

// The parsers. A whole number is decimal digits only (leading zeros are
// decimal: "010" is 10); a decimal number is digits with at most one point
// between digits. Signs, blanks, exponents and any other text are refused.
std::optional<uint64_t> WholeNumber(std::string_view text, uint64_t min, uint64_t max);
std::optional<double> DecimalNumber(std::string_view text, double min, double max);

struct ClockSetting {
  int year, month, day, hour, minute, second;
};
// "YYYY-MM-DD HH:MM:SS" exactly, a real date from 1980 to 2107, a real time.
std::optional<ClockSetting> ClockText(std::string_view text);

// COUNTRY: its first three characters once blanks are removed, leading
// zeros ignored ("049" is 49); anything not a number gives 1.
int CountryFromText(std::string_view text);

// GTVD_FAULT: one of the fault names, or exit:N with N from 0 to 255.
bool TestFaultValid(std::string_view text);

// The settings now, each its default when unset.
std::string ProgramHome();            // GTV_HOME; empty: the program file's directory
uint8_t DepositKey();                 // GTV_DEPOSIT_KEY
uint8_t TableKey();                   // GTV_TABLE_KEY
std::string VaultPublicKeyPath();     // GTV_VAULT_PUB
std::string VaultDirectory();         // GTV_VAULT_DIR, ending in "/"; empty: no home to put it in
uint64_t ViewerMemoryBytes();         // GTV_VIEWER_MEMORY
int CountryCode();                    // COUNTRY
std::string RemoteAccessDirectory();  // RA; empty when unset
bool QuickBbs();                      // QUICK
bool SuperBbs();                      // SBBS
std::string SerialDevice(int port);   // GTVD_COMn; empty when unset
long LockTimeoutMs();                 // GTVD_LOCK_TIMEOUT
long IdleTimeoutSeconds();            // GTVD_IDLE_TIMEOUT
long SendTimeoutSeconds();            // GTVD_SEND_TIMEOUT
double WaitScale();                   // GTVD_WAIT_SCALE
double ManagerWaitScale();            // GTV_WAIT_SCALE
std::optional<ClockSetting> FixedClock();  // GTV_CLOCK
std::string TestFault();                   // GTVD_FAULT; empty when unset

// Not ours and never checked: curses and the C library read it too.
std::string TerminalName();  // TERM

}  // namespace settings
