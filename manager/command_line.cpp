/*
 * Turns the arguments into one mode, runs the start-up checks and hands over to the work for that
 * mode, whose return value becomes the exit status. The argument loop settles help, version and
 * unknown options before a setting is read. The checks then run from the settings to the installed
 * program to the bank's directory, each ending the run with its own message on standard error. The
 * date order is set last, so every mode starts with it in place.
 */
#include "manager/command_line.h"

#include <cstdio>
#include <string_view>

#include "manager/dbf/dbf.h"
#include "manager/install_check.h"
#include "manager/scripted_work.h"
#include "manager/seal_bank.h"
#include "manager/startup.h"
#include "platform/base/date_order.h"
#include "platform/base/program_dir.h"
#include "platform/base/settings.h"
#include "platform/toolkit/input_field.h"

namespace {

constexpr int kUsageError = 64;     // EX_USAGE of sysexits.h
constexpr int kUnsafeInstall = 77;  // EX_NOPERM
constexpr const char* kVersionLine = "GTV 1.01";

constexpr const char* kUsage =
    "Usage: gtv [-S]\n"
    "       gtv --import | --check\n"
    "       gtv --seal-bank | --unseal-bank | --recover-vault | --rotate-vault-key\n"
    "       gtv --help | --version\n"
    "The Grandtusk Password Bank manager. Without an option it opens the\n"
    "full-screen manager (a terminal of 80 x 25 or more) on the program\n"
    "directory (GTV_HOME, else the directory of gtv).\n"
    "\n"
    "  -S             silent mode: the message boxes do not beep\n"
    "  --import       import UPW.DAT into GTV.DBF without the screen (for cron)\n"
    "  --check        check GTV.DBF against PNAME.IND and PMAID.IND, rebuild\n"
    "                 what is wrong (for cron)\n"
    "  --seal-bank    turn the bank into the sealed vault (asks on the terminal)\n"
    "  --unseal-bank  turn the sealed vault back into the plain bank (asks too)\n"
    "  --recover-vault  a new access password for the vault, with its recovery key\n"
    "  --rotate-vault-key  a new key pair and table key for the vault (asks too)\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n"
    "\n"
    "See gtv(1).\n";

// kScreen doubles as "no mode option": the loop starts from it and gives it to any argument that
// names no mode.
enum class Mode { kScreen, kImport, kCheck, kSealBank, kUnsealBank, kRecoverVault, kRotateKey };

// The first of the two that is a vault mode picks the text; --import and --check share the last
// line. So --recover-vault followed by --import prints "--recover-vault goes alone:" and then
// --import.
const char* AloneText(Mode first, Mode second) {
  for (Mode m : {first, second}) {
    if (m == Mode::kSealBank) return "--seal-bank goes alone:";
    if (m == Mode::kUnsealBank) return "--unseal-bank goes alone:";
    if (m == Mode::kRecoverVault) return "--recover-vault goes alone:";
    if (m == Mode::kRotateKey) return "--rotate-vault-key goes alone:";
  }
  return "--import and --check go alone:";
}

// The flush makes a failed write show: output that cannot be delivered gives 1 in place of
// `status`.
int Finish(std::FILE* out, const char* text, int status) {
  std::fputs(text, out);
  return std::fflush(out) == 0 ? status : 1;
}

}  // namespace

int RunManagerCommandLine(int argc, char** argv) {
  Mode mode = Mode::kScreen;
  const char* stray = nullptr;  // the first argument that is not a mode
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Arguments are judged left to right, so --import --help still prints the help, but an unknown
    // option ahead of --help ends in the usage error.
    if (arg == "-h" || arg == "--help") return Finish(stdout, kUsage, 0);
    if (arg == "-V" || arg == "--version") {
      std::printf("%s\n", kVersionLine);
      // The empty text is only there to have the version line flushed and checked.
      return Finish(stdout, "", 0);
    }
    Mode wanted = arg == "--import"             ? Mode::kImport
                  : arg == "--check"            ? Mode::kCheck
                  : arg == "--seal-bank"        ? Mode::kSealBank
                  : arg == "--unseal-bank"      ? Mode::kUnsealBank
                  : arg == "--recover-vault"    ? Mode::kRecoverVault
                  : arg == "--rotate-vault-key" ? Mode::kRotateKey
                                                : Mode::kScreen;
    // Only the first mode option is taken here. A second one, even the same again as in --check
    // --check, falls to the next branch and is refused.
    if (wanted != Mode::kScreen && mode == Mode::kScreen) {
      mode = wanted;
    } else if (arg.starts_with("--")) {
      const char* why = wanted == Mode::kScreen ? "unknown option" : AloneText(mode, wanted);
      std::fprintf(stderr, "gtv: %s %s\n", why, argv[i]);
      return Finish(stderr, kUsage, kUsageError);
    } else if (wanted == Mode::kScreen && stray == nullptr) {
      stray = argv[i];
    }
  }
  // The scripted work takes nothing else (-S included: it has no screen).
  if (mode != Mode::kScreen && stray != nullptr) {
    // The stray is held until the loop ends, so its place does not matter: -S --check and --check
    // -S both end here.
    std::fprintf(stderr, "gtv: %s %s\n", AloneText(mode, mode), stray);
    return Finish(stderr, kUsage, kUsageError);
  }
  // Every setting checked before the manager touches a file or the terminal.
  if (std::optional<std::string> wrong = settings::FirstWrongSetting(settings::kManager)) {
    std::fprintf(stderr, "gtv: %s\n", wrong->c_str());
    return settings::kWrongSettingExitCode;
  }
  // Before anything is opened: the sysop must be able to trust this gtv.
  if (std::optional<std::string> unsafe = UnsafeInstall(OwnExecutable(), StartedAs(argv[0]))) {
    std::fprintf(stderr, "gtv: refusing to start: %s\n", unsafe->c_str());
    return kUnsafeInstall;
  }
  // Both must hold: a set GTV_HOME, or a gtv kept in a directory of its own, passes.
  if (settings::ProgramHome().empty() && IsSystemProgramDirectory(ProgramDirectory())) {
    std::fprintf(stderr,
                 "gtv: GTV_HOME: must name the bank's directory: gtv is installed in %s, "
                 "among the system's programs, where no bank belongs (for example "
                 "GTV_HOME=/var/lib/gtv gtv)\n",
                 ProgramDirectory().c_str());
    return settings::kWrongSettingExitCode;
  }
  // The date order, for the table's date texts and the date fields alike.
  const DateOrder date_order = DateOrder::ForCountry(settings::CountryCode());
  // The table code and the input fields are told separately; setting one alone would let them read
  // the same date differently.
  dbf::SetDateOrder(date_order);
  toolkit::SetDateOrder(date_order);
  switch (mode) {
    case Mode::kImport: return ImportForCron();
    case Mode::kCheck: return CheckForCron();
    case Mode::kSealBank: return SealBank();
    case Mode::kUnsealBank: return UnsealBank();
    case Mode::kRecoverVault: return RecoverVault();
    case Mode::kRotateKey: return RotateVaultKey();
    case Mode::kScreen: break;
  }
  // The arguments go on whole, strays included, since without a mode option none was refused
  // above.
  return RunManager(argc, argv);
}
