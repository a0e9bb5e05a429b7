#include "door/visit.h"

#include <string>

#include "door/door_config.h"
#include "door/fault_handler.h"
#include "door/handover_conversion.h"
#include "door/identity.h"
#include "door/interview.h"
#include "door/leave_bank.h"
#include "door/termination.h"
#include "platform/base/dos_file.h"
#include "platform/base/program_dir.h"
#include "platform/doorkit/door_kit.h"

using namespace doorkit;

namespace {

constexpr char kCtrlQ = 17;

// The node names the door's own files (GTVD<node>.ERR, DEBUG<node>.JPD), so
// it is letters and digits only: no switch can lead a file name out of the
// program directory.
bool NodeNameable(const std::string& node) {
  for (char c : node) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The door's own switches, as the command line gives them.
struct DoorSwitches {
  std::string node;           // /N, two characters at least; empty when not given
  bool debug_log = false;     // /D
  bool keep_flag = false;     // /F
  bool release_port = false;  // /I
  std::string bad;            // what was wrong with the first bad one
};

// Switches: "/" and a letter in either case; other arguments are ignored.
// /S and /H<n> choose the caller's connection and were taken by the kit.
DoorSwitches ReadSwitches(int argc, char** argv) {
  DoorSwitches switches;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '/') continue;
    switch (arg[1] & ~0x20) {
      case 'N': {
        std::string node = arg.substr(2, 3);
        if (node.empty()) break;
        if (!NodeNameable(node)) {
          if (switches.bad.empty()) {
            switches.bad = "Bad switch " + arg + ": a node is letters and digits";
          }
          break;
        }
        if (node.size() == 1) node = "0" + node;
        switches.node = node;
        break;
      }
      case 'D': switches.debug_log = true; break;
      case 'F': switches.keep_flag = true; break;
      case 'I': switches.release_port = true; break;
      default: break;
    }
  }
  return switches;
}

void ApplySwitches(const DoorSwitches& switches) {
  if (!switches.node.empty()) SetNode(switches.node);
  if (switches.debug_log) DebugLog(true);
  if (switches.keep_flag) SetFlagChange(false);
  if (switches.release_port) SetReleasePortOnExit(true);
}

// The BBS must learn that it started the door wrongly: an error code and a
// line in the error log of the node the switches name (01 when that is the
// bad one).
[[noreturn]] void EndOnBadSwitch(const std::string& what) {
  LocalWrite("\a" + Foreign{what} + "\r\n");  // the switch as the BBS gave it
  EndProgram(kBadSwitch);
}

void UnlockAnimation() {
  SendText(kYellow, "               Unlocking Bank Door, one moment......");
  std::string spinner;
  for (int i = 0; i < 10; ++i) spinner += "\xdd\xfe\xde";
  spinner += "!";
  for (char c : spinner) {
    SendText(kLightCyan, std::string(1, c));
    Delay(100);
    EraseBack();
    Delay(10);
  }
  for (int i = 0; i < 52; ++i) EraseBack();
  PressAnyKey("          Bank Door is now UnLocked, Press any key to enter....", kLightCyan);
}

// A sysop-made opening file, when the caller's terminal can show it.
void ShowOpeningFile() {
  const CallerInfo& c = Caller();
  const std::string& dir = DoorDirectory();
  const char* file = nullptr;
  if (c.rip && dos::Exists(dir + "GTVOPEN.RIP")) {
    file = "GTVOPEN.RIP";
  } else if (c.ansi && dos::Exists(dir + "GTVOPEN.ANS")) {
    file = "GTVOPEN.ANS";
  }
  if (file == nullptr) return;
  ClearScreen();
  ShowFile(file, dir);
  UnlockAnimation();
}

}  // namespace

void RunDoor(int argc, char** argv) {
  InitJPDoor(argc, argv);
  InstallFaultHandlers();
  SetDoorDirectory(ProgramDirectory());

  SendText(kCyan, "");
  ReadDoorConfig();

  SetFlagChange(Config().flip_flag);
  SetNode("01");
  SetProgramId(kProgramId);
  DebugLog(false);

  SetExitHook(Trapexit);
  SetHotKey(1, kCtrlQ, ConfirmAbort);
  HotKeysOn(true);
  // EXITINFO.BBS is in use: the kit reads it with the drop file below.

  ConvertExitInfo();  // tells the kit whether this is RemoteAccess 2.00

  GetDorinfo("1", "");  // which may turn RemoteAccess 2.00 off (GetSysDir)
  NoteLocalScreen();    // the connection decided where the sysop's view is

  RaiseTestFault();  // developers' fault injection (GTVD_FAULT), off unless set

  const DoorSwitches switches = ReadSwitches(argc, argv);
  if (!SwitchError().empty()) {
    ApplySwitches(switches);
    EndOnBadSwitch(SwitchError());
  }
  if (!Caller().local && !FossilPresent()) {
    LocalWrite("\aFossil not detected... Terminating!\r\n");
    EndProgram(0);
  }

  ApplySwitches(switches);
  if (!switches.bad.empty()) EndOnBadSwitch(switches.bad);

  ShowOpeningFile();

  StatusBar(true);
  RefreshStatusBar();
  ClearScreen();
  RunInterview();
}
