#include "manager/startup.h"

#include <string>

#include "manager/access_password.h"
#include "manager/deposit_table.h"
#include "manager/menus.h"
#include "manager/manager_exit.h"
#include "manager/manager_state.h"
#include "manager/message_boxes.h"
#include "platform/base/cp437_case.h"
#include "platform/base/dos_file.h"
#include "platform/base/program_dir.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/screen.h"

namespace {

// Files that hold deposits or the access password's check value.
void KeepSecretFilesPrivate() {
  for (const char* name : {"GTV.CFG", "GTV.DBF", "pname.ind", "pmaid.ind", "UPW.DAT"}) {
    dos::MakePrivate(ManagerFile(name));
  }
}

}  // namespace

int RunManager(int argc, char** argv) {
  toolkit::StartTerminalScreen();
  toolkit::PopLibMem("GvOpen");
  PrepareDisplay();
  ManagerState& state = Manager();
  state.directory = ProgramDirectory();
  KeepSecretFilesPrivate();

  ReadConfig();
  if (!AccessPasswordSet()) {
    SetAccessPassword();
  } else if (!AskAccessPassword()) {
    ErrorBox("Invalid Password!;You're outta here!");
    EndWithFarewell("\aIncorrect Password, Access Denied!", 91);
  }

  // Read only now, so the password prompt beeps whatever the option says.
  if (argc > 1 && cp437::KeyUpper(std::string(argv[1])) == "-S") state.silent = true;

  OpenDepositTable();
  MainMenu();
  toolkit::StopScreen();
  return 0;
}
