// A small program for driving the screen toolkit on a real terminal in
// tests and by hand:
//   screen_demo form NAME          draw a form, wait for a key
//   screen_demo menus OUT          bar menu, pop-up, buttons, waiting box,
//                                  comment field, masked field; results to OUT
//   screen_demo keys OUT           write the name of each key to OUT until q
//   screen_demo error CODE         report a table failure through the handler
//   screen_demo crash              draw a form, then die of SIGSEGV on a key
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/base/error_handler.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/input_field.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/menu.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"

using namespace toolkit;
using namespace std::string_literals;

namespace {

const char* const kMainHelp[] = {
    "Append user data from UPW.DAT to database",
    "Modify records, view, search, add etc.",
    "View the GTVD Door log file",
    "Several database utility commands",
    "Modify program configuration",
    "Exit the Password Bank to Dos",
};

void HelpLine(const std::string& text) {
  ClearRow(25, Attr(kBlack, kLightGray));
  WriteAt(2, 25, text, Attr(kBlack, kLightGray));
}

int RunMenus(const char* out_name) {
  std::ofstream out(out_name);
  auto report = [&](const std::string& line) { out << line << std::endl; };
  PopLibMem("Main");
  WriteAt(43, 12, "1.01", Attr(kLightGreen, kBlue));
  MenuChoice bar =
      BarMenu(1, 1, 61, Attr(kWhite, kMagenta), [](int item) { HelpLine(kMainHelp[item - 1]); });
  report("bar " + std::to_string(bar.item) + " " + bar.letter);
  MenuChoice pop =
      Menu(31, 2, "[R]ebuild Index Files;[Z]ap the Database;[L]og Comment;[D]elete Log",
           [](int item) { HelpLine("utility " + std::to_string(item)); });
  report("menu " + std::to_string(pop.item) + " " + pop.letter);
  char answer =
      MessageBox("This will remove all records from the;Password Databse, should we continue?",
                 "Buttons= No Yes");
  report("ask "s + answer);
  WaitBox(
      "You must setup your \x04OWN\0 Access Password!;Please choose Configuration and do so..."s);
  report("waited");
  std::string comment;
  ClearRow(25);
  SayGet(1, 25, "Comment? : ", &comment, FieldType::kText, 60);
  bool ok = ReadGets();
  report("comment " + std::to_string(ok) + " [" + comment + "]");
  std::string password;
  BoxRect box = ShowBox("Password:" + std::string(17, ' '));
  SayGet(box.left + 13, box.top + 1, "", &password, FieldType::kMasked, 15);
  ok = ReadGets();
  CloseBox();
  report("password " + std::to_string(ok) + " [" + password + "]");
  return 0;
}

int RunKeys(const char* out_name) {
  std::ofstream out(out_name);
  ClearScreen(Attr(kLightGray, kBlack));
  WriteAt(1, 1, "Type keys; q ends.");
  for (;;) {
    KeyPress k = ReadKey();
    out << (k.key == Key::kChar ? "char " + std::to_string(k.ch) : KeyName(k)) << std::endl;
    if (k == CharKey('q')) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "form";
  StartTerminalScreen();
  ScreenSession session;
  if (what == "form") {
    PopLibMem(argc > 2 ? argv[2] : "GvOpen");
    ReadKey();
    return 0;
  }
  if (what == "menus" && argc > 2) return RunMenus(argv[2]);
  if (what == "keys" && argc > 2) return RunKeys(argv[2]);
  if (what == "error") {
    PopLibMem("Main");
    errors::ReportError(argc > 2 ? std::atoi(argv[2]) : 215, "Table not open [GO]");
    return 0;
  }
  if (what == "crash") {
    PopLibMem("GvOpen");
    ReadKey();
    std::raise(SIGSEGV);
  }
  return 0;
}
