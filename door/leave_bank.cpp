#include "door/leave_bank.h"

#include "door/door_config.h"
#include "door/sysop_note.h"
#include "door/usage_log.h"
#include "platform/base/cp437_case.h"
#include "platform/doorkit/door_kit.h"

using namespace doorkit;

namespace {

constexpr char kCtrlQ = 17;

bool g_flag_change = false;

}  // namespace

void SetFlagChange(bool on) { g_flag_change = on; }

void LeaveBank() {
  const CallerInfo& c = Caller();
  Delay(1000);
  if (c.rip) {
    SendText(kCyan, "");
    ClearScreen();
  }
  if (g_flag_change) {
    ChangeUserFlag();
  } else {
    WriteUsageLog(kEvent, "Flag Reset is OFF...");
  }
  HotKeysOn(false);
  SetHotKey(1, kCtrlQ, nullptr);

  if (AskYesNo("Care to leave a short Private note to the Sysop? <Y/N> ", kLightGreen) == 'Y') {
    ClearScreen();
    TakeSysopNote();
  }
  SendLine(kLightCyan, "Thank's for your visit!");
  SendText(kYellow, "Bank Manager: ");
  SendLine(kWhite, Foreign{c.sysop_name});
  Delay(500);
  SendText(kLightRed, "Returning to: ");
  SendLine(kWhite, Foreign{cp437::ProperCase(c.bbs_name)});
  WriteUsageLog(kEvent, "Door Exit....");
  WriteUsageLog(kEndOfVisit, "");
  Delay(2000);
  StatusBar(false);
  RefreshStatusBar();
  EndProgram(0);
}
