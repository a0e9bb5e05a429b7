#include "manager/records/deposit_search.h"

#include <chrono>
#include <string>

#include "manager/common/help_line.h"
#include "manager/common/manager_state.h"
#include "manager/dbf/dbf.h"
#include "manager/records/record_form.h"
#include "manager/records/status_line.h"
#include "platform/base/ascii.h"
#include "platform/base/cp437_case.h"
#include "platform/toolkit/input_field.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/menu.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Edits the shared search text in a field on row 25; false on Escape or
// when nothing is left of it.
bool AskSearchText(std::string_view prompt, int width, std::string_view picture) {
  std::string& shared = Manager().search_text;
  std::string typed = shared;
  toolkit::SayGet(1, 25, prompt, &typed, toolkit::FieldType::kText, width, picture);
  if (!toolkit::ReadGets()) return false;
  typed = ascii::TrimRight(typed);
  if (typed.empty()) return false;
  shared = typed;
  return true;
}

// The record stood on before, again (if it still exists).
void ReturnTo(long record) {
  if (record >= 1 && record <= dbf::RecCount()) {
    dbf::GO(record);
  } else {
    dbf::GoBottom();
  }
}

}  // namespace

bool SearchEscapePressed() {
  // Looking at the keyboard costs a terminal read; a search through a large
  // table looks every 10 ms, which no one can type faster than (and reads
  // the clock only every 64 records).
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last_look;
  static unsigned calls = 0;
  if (calls++ % 64 != 0) return false;
  const Clock::time_point now = Clock::now();
  if (now - last_look < std::chrono::milliseconds(10)) return false;
  last_look = now;
  if (!toolkit::KeyWaiting()) return false;
  return toolkit::ReadKey().key == toolkit::Key::kEsc;
}

void FindDeposit() {
  if (dbf::RecCount() == 0) return TellDatabaseEmpty();
  toolkit::MenuChoice choice = toolkit::Menu(9, 3, "[U]ser Name;[M]others Maiden Name");
  if (choice.item == 0) return;
  int order = choice.item;
  dbf::SET_ORDER_TO(order);

  toolkit::ClearRow(25);
  bool asked = AskSearchText(
      order == 1 ? " Enter User Name to find: " : " Enter Mothers Maiden Name to find: ", 15, "@!");
  toolkit::ClearRow(25);
  if (!asked) return;

  long before = dbf::RecNo();
  // Keys are upper-cased; a text carried over from Search may not be.
  std::string text = cp437::KeyUpper(Manager().search_text);
  dbf::FIND(text);
  if (!dbf::Found()) {
    toolkit::WaitBox(Quoted(text) + " not found.");
    ReturnTo(before);
  }
}

void ChooseIndex() {
  static constexpr const char* kHelp[] = {
      "Records are displayed in User Name order",
      "Records are displayed in order of Mothers MAiden Name",
  };
  toolkit::MenuChoice choice =
      toolkit::Menu(40, 3, "Index by [U]ser Name;Index by [M]others Maiden Name", [](int item) {
        if (item == 1 || item == 2) ShowHelpLine(kHelp[item - 1]);
      });
  if (choice.item == 0) return;
  long current = dbf::RecNo();
  bool past_end = dbf::Eof();
  dbf::SET_ORDER_TO(choice.item);
  if (!past_end) ReturnTo(current);
}

void SearchDeposits() {
  if (dbf::RecCount() == 0) return TellDatabaseEmpty();
  if (!AskSearchText("Enter string to locate (all fields will be searched): ", 20, "")) {
    toolkit::ClearRow(25);
    return;
  }
  const std::string text = Manager().search_text;
  long match = 0;
  dbf::SearchEnd end = dbf::Search(
      text,
      [&match](bool& stop) {
        RecordForm(FormMode::kShow);
        if (toolkit::MessageBox("Stop searching?", "BUTTONS=Yes No") == 'Y') stop = true;
        match = dbf::RecNo();
      },
      SearchEscapePressed);
  if (end == dbf::SearchEnd::kStopped) return;
  if (match != 0) {
    toolkit::WaitBox(Quoted(text) + " not found again.");
    ReturnTo(match);
  } else {
    toolkit::WaitBox(Quoted(text) + " not found.");
  }
}
