#include "manager/startup.h"

#include <string>

#include "manager/access_password.h"
#include "manager/bank_start.h"
#include "manager/common/manager_exit.h"
#include "manager/common/manager_state.h"
#include "manager/common/message_boxes.h"
#include "manager/common/vault_session.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/deposit_table.h"
#include "manager/log/log_viewer.h"
#include "manager/menus.h"
#include "manager/seal_bank.h"
#include "platform/base/cp437_case.h"
#include "platform/base/io_error.h"
#include "platform/base/settings.h"
#include "platform/toolkit/colors.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"

namespace {

// The sealed bank: VAULT.KEY checked, the password asked, GTV.VLT opened
// into memory. Whatever is refused is named and nothing is written; a
// GTV.VLT older than VAULT.KEY is opened only when the sysop says so.
void OpenSealedBank() {
  std::vector<uint8_t> key_file;
  std::string problem;
  if (int err = ReadVaultKeyFile(key_file, problem)) EndOnFileError(err, problem);
  if (!AskVaultPassword(key_file)) {
    ErrorBox("Invalid Password!;You're outta here!");
    // A right password does not open a VAULT.KEY altered past its header
    // either, and the two cannot be told apart: the sysop is told both.
    EndWithFarewell("\aIncorrect Password, Access Denied!", 91,
                    Vault().key_path +
                        " opened with none of the passwords typed: each was wrong, or the file "
                        "was altered (gtv --recover-vault opens the vault with the recovery key)");
  }
  VaultTableOpen table = OpenVaultTable();
  if (table.error != 0) EndOnFileError(table.error, table.problem);
  if (table.rollback) {
    const std::string text = "GTV.VLT is older than VAULT.KEY (generation " +
                             std::to_string(table.found) + ", not " +
                             std::to_string(table.expected) +
                             "):;a restored or rolled-back copy. Nothing has been written.;Open "
                             "this older table all the same?";
    if (toolkit::MessageBox(text, "BUTTONS=No Yes") != 'Y') {
      EndOnFileError(dos::kAccessDenied,
                     "GTV.VLT is older than VAULT.KEY (generation " + std::to_string(table.found) +
                         ", not " + std::to_string(table.expected) +
                         "): a restored or rolled-back copy; nothing was written");
    }
  }
  FinishSealing();
  ServeVaultTable();
}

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

  if (VaultTableHere()) {
    OpenSealedBank();
  } else if (std::string missing = MissingVaultTable(); !missing.empty()) {
    EndOnFileError(dos::kFileNotFound, missing);
  } else if (ReadConfig(); !AccessPasswordSet()) {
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
