#include "manager/access_password.h"
#include "platform/base/secret_memory.h"

#include <string>

#include "manager/common/config_file.h"
#include "manager/common/manager_exit.h"
#include "manager/common/manager_state.h"
#include "manager/common/message_boxes.h"
#include "manager/common/vault_session.h"
#include "platform/base/dos_file.h"
#include "platform/base/file_replacement.h"
#include "platform/base/io_error.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/input_field.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"
#include "shared/check_value.h"

namespace {

constexpr int kPasswordWidth = 15;
// Where the form PwdWin has its label and its field.
constexpr int kLabelCol = 25, kFieldCol = 35, kFieldRow = 8;
constexpr size_t kMinimumPassword = 5;
// The sealed vault's password is the key to the deposits themselves.
constexpr size_t kMinimumVaultPassword = 12;

// In place: a copy would leave the password behind.
void TrimTrailingBlanks(std::string& text) {
  size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
}

std::string ConfigPath() { return ManagerFile("GTV.CFG"); }

}  // namespace

void ReadConfig() {
  int err = ReadConfigFile(ConfigPath(), Manager().config);
  if (err == 0) return;
  std::string message = "Cannot read or create " + ConfigPath() + " [ReadConfig]";
  if (err == dos::kDiskReadError) {
    message = "File: " + ConfigPath() + " is shorter than its 53-byte record. [ReadConfig]";
  } else if (!dos::Exists(Manager().directory)) {
    message += "\r\nThe program directory " + Manager().directory + " does not exist.";
  }
  EndOnFileError(err, message);
}

void WriteConfig() {
  if (int err = WriteConfigFile(ConfigPath(), Manager().config)) {
    EndOnFileError(err, "Cannot write " + ConfigPath() + " [WriteConfig]");
  }
}

namespace {

// Up to three tries at the box; `accepts` judges each password typed.
template <typename Accepts>
bool AskPassword(Accepts accepts) {
  using namespace toolkit;
  secret::WipedString typed;
  for (int tries = 0; tries < 3; ++tries) {
    BoxRect box = ShowBox("Password:" + std::string(17, ' '));
    SayGet(box.left + 13, box.top + 1, "", &typed.get(), FieldType::kMasked, kPasswordWidth);
    bool accepted = ReadGets();
    CloseBox();
    if (!accepted) return false;
    TrimTrailingBlanks(typed.get());
    if (accepts(typed.get())) return true;
    Beep();  // always, silent mode or not: it is read only after the password
  }
  return false;
}

}  // namespace

bool AskAccessPassword() {
  return AskPassword([](const std::string& password) {
    return CheckValue(password) == Manager().config.check_value;
  });
}

// Argon2id runs its full time for a wrong password as for the right one;
// there is no check value to compare first.
bool AskVaultPassword(const std::vector<uint8_t>& key_file) {
  return AskPassword([&](const std::string& password) {
    std::string problem;
    switch (UnlockVault(key_file, password, problem)) {
      case UnlockOutcome::kOpened: return true;
      case UnlockOutcome::kWrongPassword: return false;
      case UnlockOutcome::kRefused: break;
    }
    EndOnFileError(dos::kAccessDenied, problem);
  });
}

namespace {

// The vault's new password: VAULT.KEY sealed anew under it (a new salt),
// GTV.VLT untouched.
void RewrapVaultKey(const std::string& password) {
  using namespace toolkit;
  VaultSession& v = Vault();
  ShowBox("Updating Configuration File....");
  vault::KeyWrap wrap;
  if (!vault::WrapWithPassword(password, vault::kKdfDefault, wrap)) {
    EndOnFileError(203, "No memory for Argon2id to seal " + v.key_path);
  }
  std::vector<uint8_t> file = vault::SealKeyFile(v.secrets, wrap);
  if (int err = dos::ReplaceFile(v.key_path, "VAULT.$KY", file.data(), file.size(),
                                 dos::Access::kOwnerOnly)) {
    EndOnFileError(err, "Cannot write " + v.key_path + " [SetAccessPassword]");
  }
  v.wrap = std::move(wrap);
  Delay(500);
  CloseBox();
}

// The same password asked once more in the form's own field; false (and
// said) on Escape or when the two differ.
bool TypedAgain(const std::string& password) {
  using namespace toolkit;
  const Cell label = CellAt(kLabelCol, kFieldRow);
  WriteAt(kLabelCol, kFieldRow, "Re-enter:", label.attr);
  secret::WipedString again;
  SayGet(kFieldCol, kFieldRow, "", &again.get(), FieldType::kMasked, kPasswordWidth);
  if (!ReadGets()) return false;
  TrimTrailingBlanks(again.get());
  if (again.get() != password) {
    NoticeBox("Passwords differ, No Update!");
    return false;
  }
  return true;
}

}  // namespace

void SetAccessPassword() {
  using namespace toolkit;
  PushWindow(1, 5, kScreenCols, 13);
  PopLibMem("PwdWin");
  secret::WipedString typed;
  SayGet(kFieldCol, kFieldRow, "", &typed.get(), FieldType::kMasked, kPasswordWidth);
  if (!ReadGets()) {
    PopWindow();
    return;
  }
  TrimTrailingBlanks(typed.get());
  if (Vault().open) {
    if (typed.get().size() < kMinimumVaultPassword) {
      NoticeBox("Minimum 12 characters, No Update!");
      PopWindow();
      return;
    }
    // The vault's password alone opens the deposits: a slip of the finger
    // here would lose them, so it is typed twice, as gtv --seal-bank asks.
    if (!TypedAgain(typed.get())) {
      PopWindow();
      return;
    }
    PopWindow();
    RewrapVaultKey(typed.get());
    return;
  }
  if (typed.get().size() < kMinimumPassword) {
    NoticeBox("Minimum 5 characters, No Update!");
    PopWindow();
    return;
  }
  Manager().config.check_value = CheckValue(typed.get());
  PopWindow();
  ShowBox("Updating Configuration File....");
  WriteConfig();
  Delay(500);
  CloseBox();
}
