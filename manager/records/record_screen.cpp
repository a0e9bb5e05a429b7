/*
 * Runs the loop of the record screen: draw the current deposit, take one choice from the bar,
 * carry it out, draw again. The table's current record is the state the commands share, so a
 * command only has to move it or change it and the next pass shows the result. The work area,
 * menu, colours and screen found on entry are put back on leaving.
 */
#include "manager/records/record_screen.h"

#include <cstdio>
#include <string>

#include "manager/common/help_line.h"
#include "manager/common/manager_state.h"
#include "manager/dbf/dbf.h"
#include "manager/records/deposit_browse.h"
#include "manager/records/deposit_search.h"
#include "manager/records/record_form.h"
#include "manager/records/status_line.h"
#include "platform/toolkit/colors.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/menu.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"

namespace {

// Indexed by bar item less one, so item 6 takes kBarHelp[5]; the blank fifth entry keeps the later
// ones in place.
constexpr const char* kBarHelp[] = {
    "Locate string in any field of any deposit record",
    "Find User by Name, or Mother's MAIDEN name",
    "Edit currently displayed deposit record",
    "Add new deposit to file",
    "",  // Delete: depends on the record's flag
    "Browse bank deposits in table format",
    "Change the primary index",
    "Permanently remove records marked for deletion",
    "Return to main menu",
};
constexpr int kDeleteItem = 5;

void BarHelp(int item) {
  if (item < 1 || item > 9) return;
  if (item == kDeleteItem) {
    ShowHelpLine(dbf::Deleted() ? "Un-delete current record"
                                : "Mark current record for future deletion");
  } else {
    ShowHelpLine(kBarHelp[item - 1]);
  }
}

// Stepping on from the last record runs past the end, so it beeps and returns to the last one. The
// count is tested here as well as on entry, because a pack can empty the table while the screen is
// open.
void NextRecord() {
  if (dbf::RecCount() == 0) return TellDatabaseEmpty();
  dbf::SKIP(1);
  if (dbf::Eof()) {
    toolkit::Beep();  // even in silent mode
    dbf::GoBottom();
  }
}

void PreviousRecord() {
  if (dbf::RecCount() == 0) return TellDatabaseEmpty();
  dbf::SKIP(-1);
  if (dbf::Bof()) {
    toolkit::Beep();
    dbf::GoTop();
  }
}

// Only the flag changes, so a second use undoes the first; the record stays in the table until
// PackDeposits runs.
void ToggleDeleted() {
  if (dbf::RecCount() == 0) return TellDatabaseEmpty();
  if (dbf::Deleted()) {
    dbf::RecallRec();
  } else {
    dbf::DeleteRec();
  }
}

// Carries out one choice of the bar; false for Quit.
bool RunCommand(const toolkit::MenuChoice& choice) {
  using toolkit::Key;
  // Movement keys are settled first and return before the letter is looked at.
  switch (choice.end_key) {
    case Key::kHome: dbf::GoTop(); return true;
    case Key::kEnd: dbf::GoBottom(); return true;
    case Key::kDown:
    case Key::kPgDn: NextRecord(); return true;
    case Key::kUp:
    case Key::kPgUp: PreviousRecord(); return true;
    default: break;
  }
  switch (choice.letter) {
    case 'S': SearchDeposits(); break;
    case 'F': FindDeposit(); break;
    case 'E': RecordForm(FormMode::kEdit); break;
    case 'A': RecordForm(FormMode::kAdd); break;
    case 'D': ToggleDeleted(); break;
    case 'V': BrowseDeposits(); break;
    case 'I': ChooseIndex(); break;
    case 'C': PackDeposits(); break;
    case 'Q': return false;
    default: break;  // Escape: drawn again
  }
  return true;
}

}  // namespace

void RecordScreen() {
  using namespace toolkit;
  // Tested before anything is pushed, so this early return has nothing to restore.
  if (dbf::RecCount() == 0) return TellDatabaseEmpty();
  PushScreen();
  PushColors();
  PushMenu();
  int area = dbf::CurrentArea();
  dbf::SelectAlias("GTV");
  ClearStatusLine();

  for (bool more = true; more;) {
    StatusLine();
    RecordForm(FormMode::kShow);
    PopLibMem("RecBar");
    MenuChoice choice = BarMenu(2, 1, 60, Attr(kWhite, kBlue), BarHelp);
    more = RunCommand(choice);
  }

  // Undone in the reverse order of the pushes; a new early exit from the loop must still pass
  // through here.
  dbf::Select(area);
  PopMenu();
  PopColors();
  PopWindow();
}

void PackDeposits() {
  if (dbf::RecCount() == 0) return TellDatabaseEmpty();
  // Any answer but Yes leaves the table untouched.
  if (toolkit::MessageBox("Remove all records marked as deleted?", "BUTTONS=No Yes") != 'Y') return;
  toolkit::ShowBox("Removing deleted records.");
  dbf::PACK();
  toolkit::CloseBox();
  // With every record gone the form shows an empty one.
  if (dbf::RecCount() == 0) dbf::ClearRecord();
}
