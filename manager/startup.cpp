#include "manager/startup.h"

#include <string>

#include "manager/access_password.h"
#include "manager/bank_start.h"
#include "manager/common/manager_exit.h"
#include "manager/common/manager_state.h"
#include "manager/common/message_boxes.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_table.h"
#include "manager/log/log_viewer.h"
#include "manager/menus.h"
#include "platform/base/cp437_case.h"
#include "platform/base/settings.h"
#include "platform/toolkit/colors.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"

namespace {

// The colour scheme for the display (monochrome: black on light grey) and
// the boxes' title and placement, and the log viewer's window.
void PrepareDisplay() {
  using namespace toolkit;
  CurrentColors() = ColorDisplay() ? ColorScheme() : MonochromeScheme();
  SetBoxTitle("Information");
  SetBoxCentredVertically(true);
  SetUpLogViewer();
}

}  // namespace

int RunManager(int argc, char** argv) {
  toolkit::StartTerminalScreen();
  CloseTableOnEveryEnd();
  toolkit::PopLibMem("GvOpen");
  PrepareDisplay();
  toolkit::SetDelayScale(settings::ManagerWaitScale());
  ClaimBankDirectory();

  ReadConfig();
  if (!AccessPasswordSet()) {
    SetAccessPassword();
  } else if (!AskAccessPassword()) {
    ErrorBox("Invalid Password!;You're outta here!");
    EndWithFarewell("\aIncorrect Password, Access Denied!", 91);
  }

  // Read only now, so the password prompt beeps whatever the option says.
  if (argc > 1 && cp437::KeyUpper(std::string(argv[1])) == "-S") Manager().silent = true;

  OpenDepositTable();
  MainMenu();
  toolkit::StopScreen();
  return 0;
}
