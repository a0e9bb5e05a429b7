#include "manager/access_password.h"
#include "platform/base/secret_memory.h"

#include <string>

#include "manager/common/config_file.h"
#include "manager/common/manager_exit.h"
#include "manager/common/manager_state.h"
#include "manager/common/message_boxes.h"
#include "platform/base/dos_file.h"
#include "platform/base/io_error.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/input_field.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"
#include "shared/check_value.h"

namespace {

constexpr int kPasswordWidth = 15;
constexpr size_t kMinimumPassword = 5;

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

bool AskAccessPassword() {
  using namespace toolkit;
  secret::WipedString typed;
  for (int tries = 0; tries < 3; ++tries) {
    BoxRect box = ShowBox("Password:" + std::string(17, ' '));
    SayGet(box.left + 13, box.top + 1, "", &typed.get(), FieldType::kMasked, kPasswordWidth);
    bool accepted = ReadGets();
    CloseBox();
    if (!accepted) return false;
    TrimTrailingBlanks(typed.get());
    if (CheckValue(typed.get()) == Manager().config.check_value) return true;
    Beep();  // always, silent mode or not: it is read only after the password
  }
  return false;
}

void SetAccessPassword() {
  using namespace toolkit;
  PushWindow(1, 5, kScreenCols, 13);
  PopLibMem("PwdWin");
  secret::WipedString typed;
  SayGet(35, 8, "", &typed.get(), FieldType::kMasked, kPasswordWidth);
  if (!ReadGets()) {
    PopWindow();
    return;
  }
  TrimTrailingBlanks(typed.get());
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
