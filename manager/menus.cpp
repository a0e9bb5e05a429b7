#include "manager/menus.h"

#include <string>
#include <string_view>

#include "manager/access_password.h"
#include "manager/common/help_line.h"
#include "manager/common/manager_exit.h"
#include "manager/common/manager_state.h"
#include "manager/common/message_boxes.h"
#include "manager/common/vault_session.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_table.h"
#include "manager/deposits/import.h"
#include "manager/log/log_commands.h"
#include "manager/log/log_viewer.h"
#include "manager/records/record_screen.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/menu.h"
#include "platform/toolkit/screen.h"

using namespace std::string_literals;

namespace {

constexpr const char* kVersion = "1.01";

constexpr const char* kMainHelp[] = {
    "Append user data from UPW.DAT to database",
    "Modify records, view, search, add etc.",
    "View the GTVD Door log file",
    "Several database utility commands",
    "Modify program configuration",
    "Exit the Password Bank to Dos",
};

constexpr const char* kUtilitiesHelp[] = {
    "Rebuilds all index files for the Password Database",
    "Removes ALL records from the database, rebuilds index files. CAUTION!",
    "Write one line comment to Log File (60 Characters)",
    "Erases the GTVD Door's log file...",
};

template <size_t N>
toolkit::MenuHelp HelpFrom(const char* const (&lines)[N]) {
  // Menu items count from 1 and the array from 0, so item 2 shows lines[1]; a number outside 1 to
  // N leaves the help line alone. The array is held by reference and must outlive the returned
  // function, as the two constant tables above do.
  return [&lines](int item) {
    if (item >= 1 && item <= static_cast<int>(N)) ShowHelpLine(lines[item - 1]);
  };
}

// The sealed bank's deposits wait in UPW.SEA, and the Append says so.
constexpr const char* kSealedAppendHelp = "Append user data from UPW.SEA to database";

toolkit::MenuHelp MainHelp() {
  toolkit::MenuHelp plain = HelpFrom(kMainHelp);
  if (!Vault().open) return plain;
  return [plain](int item) {
    if (item == 1) {
      ShowHelpLine(kSealedAppendHelp);
    } else {
      plain(item);
    }
  };
}

void ViewUsageLog() {
  ShowHelpLine(" (F) Find String (A) Find Again  (G) Goto Line  Home/End/PgUp/PgDn");
  ViewLog(ManagerFile("GTVDUSE.LOG"));
}

}  // namespace

void MainMenu() {
  using namespace toolkit;
  for (;;) {
    PopLibMem("Main");
    WriteAt(43, 12, kVersion, Attr(kLightGreen, kBlue));
    MenuChoice choice = BarMenu(1, 1, 61, Attr(kWhite, kMagenta), MainHelp());
    switch (choice.item) {
      case 1: ImportDeposits(); break;
      case 2: RecordScreen(); break;
      case 3: ViewUsageLog(); break;
      case 4: UtilitiesMenu(); break;
      case 5: ConfigMenu(); break;
      case 6: LeaveManager(); break;
      default: break;  // Escape on the bar does nothing
    }
  }
}

void UtilitiesMenu() {
  toolkit::MenuChoice choice =
      toolkit::Menu(31, 2, "[R]ebuild Index Files;[Z]ap the Database;[L]og Comment;[D]elete Log",
                    HelpFrom(kUtilitiesHelp));
  switch (choice.letter) {
    case 'R': RebuildIndexes(); break;
    case 'Z': ZapDeposits(); break;
    case 'L': LogComment(); break;
    case 'D': EraseLog(); break;
    default: break;
  }
}

void ConfigMenu() {
  toolkit::MenuChoice choice = toolkit::Menu(43, 2, "[A]ccess Password", [](int) {
    ShowHelpLine("Set your PID, Personal ID password for access");
  });
  if (choice.letter == 'A') SetAccessPassword();
}

void LeaveManager() {
  if (!AccessPasswordSet()) {
    // Codes 4 and 0 make the word OWN blink.
    ErrorBox(
        "You must setup your \x04OWN\x00 Access Password!;Please choose Configuration and do so..."s);
    return;
  }
  dbf::CloseAll();
  WipeRecordVariable();
  EndWithFarewell("The Elephant Never Forgets!", 95);
}
