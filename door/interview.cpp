#include "door/interview.h"

#include <string>

#include "door/error_log.h"
#include "door/identity.h"
#include "door/leave_bank.h"
#include "door/opening_screens.h"
#include "door/sealed_deposits.h"
#include "door/usage_log.h"
#include "platform/base/ascii.h"
#include "platform/base/clock.h"
#include "platform/base/cp437_case.h"
#include "platform/base/secret_memory.h"
#include "platform/doorkit/door_kit.h"
#include "shared/check_value.h"
#include "shared/deposit_file.h"

using namespace doorkit;

namespace {

constexpr char kBell = '\a';

// The answers of one pass. RunInterview keeps a single form across passes, and FillForm assigns
// all four fields each time it runs, so no answer from a rejected pass survives.
struct DepositForm {
  std::string name;
  std::string voice;
  std::string maiden;
  std::string password;
};

// (w - length) div 2 blanks, the text, then blanks up to w + 1 characters.
std::string Centred(int width, const std::string& text) {
  // A text longer than the width gives a negative pad, which is taken as 0, and is sent uncut. For
  // the 29 characters of "Version 1.01 for RemoteAccess" and width 79 the pad is 25, and 26 more
  // blanks bring the result to 80.
  int pad = (width - static_cast<int>(text.size())) / 2;
  std::string s(static_cast<size_t>(pad > 0 ? pad : 0), ' ');
  s += text;
  if (static_cast<int>(s.size()) < width + 1)
    s.append(static_cast<size_t>(width + 1) - s.size(), ' ');
  return s;
}

void CautionNotice() {
  SendLine(kLightCyan, " ");
  SendLine(kLightCyan, "A word of caution.....");
  SendLine(kCyan, "If you are in the habit of using the same password on multiple systems,");
  SendLine(kCyan, "this is not a recommended practice, anyone learning your password will have");
  SendText(kLightCyan, "YOUR ");
  SendLine(kCyan, "access to  these systems. Use a COMM program that allows you to send the ");
  SendLine(kCyan, "password defined for that system, with a function key press. ");
  SendLine(kCyan, "Doing so allows you to have a different password for ALL systems, yet");
  SendLine(kCyan, "attached to One Key.... not only easier to remember, but more important,");
  SendLine(kCyan, "This will insure better security, for YOU!");
  SendLine(kLightCyan, "This has been a Public Service message from Grandtusk Password Bank.");
  SendLine(kBlack, " ");
  PressAnyKey("Please press any key to continue.......", kGreen);
}

void Greeting(const std::string& first_name) {
  SendText(kGreen, "Hi ");
  SendLine(kLightGreen, Foreign{first_name} + ",");
  SendText(kGreen, "This is ");
  SendText(kLightGreen, "Ellis Tusk");
  SendText(kGreen, ", President of The Grandtusk Password Bank.");
  NewLine();
  SendText(kGreen, "Please fill out the following deposit slip, as instructed. Thanks!");
  NewLine();
  SendLine(kGreen, std::string(76, '='));
  PressAnyKey("If you'll hit a key, we will get you going......", kLightGreen);
}

// Four 80-character bars on cyan that fill four screen lines.
void Banner() {
  // No line ends are sent between the bars: the next one starts in the first column because each
  // is exactly as wide as an 80-column screen.
  SendText(kCyan, kLightCyan, false, Centred(79, " << The Grandtusk Password Bank >>"));
  SendText(kCyan, kYellow, false, Centred(79, "- BBS Access Password Storage System -"));
  SendText(kCyan, kBlack, false, Centred(79, "Version 1.01 for RemoteAccess"));
  SendText(kCyan, kLightGreen, false,
           Centred(79, "Written by Ellis Tusk - Grandtusk Software 1994"));
  SendText(kCyan, "");
}

// Asks for the name; an empty answer stays empty.
std::string AskName(const CallerInfo& caller) {
  SendText(kLightGreen, "Name in Record: ");
  SendLine(kWhite, Foreign{caller.full_name});
  if (AskYesNo("Is the name displayed correct? (Y/N) ", kYellow) == 'Y') {
    return cp437::ProperCase(caller.full_name);
  }
  SendText(kLightGreen, "Your Full Name please: ");
  SendText(kWhite, "");
  std::string name = InputText('\0', false, 35);
  if (!name.empty()) {
    name = cp437::ProperCase(name);
    // The usage log is the BBS's group's to read: with the vault on, the
    // name of a deposit stays in the deposit alone.
    WriteUsageLog(kEvent, VaultIsOn(DoorDirectory()) ? std::string("User changed name")
                                                     : "User changed name => " + name);
  }
  return name;
}

std::string AskVoice() {
  bool international =
      AskYesNo("Will this be an International Phone number? (Y/N) ", kYellow) == 'Y';
  if (international) SendLine(kLightGreen, "International Format allows up to 18 digits and \"-\"");
  SendText(kLightGreen, "VOICE Phone number to contact you: ");
  SendText(kWhite, "");
  return InputPhone(international);
}

std::string AskMaiden() {
  // Taken once, before the loop: after an empty answer the cursor returns here and the question is
  // written over the earlier one, so repeated empty answers do not push the form up the screen.
  const CursorPos where = LocalCursor();
  for (;;) {
    SendText(kLightGreen, "Your mothers maiden name (for verification): ");
    SendText(kWhite, "");
    std::string maiden = InputText('\0', true, 15);
    if (!maiden.empty()) return maiden;
    PressAnyKey(std::string(1, kBell) + "We have to have this information.. hit a key", kYellow);
    PutCallerCursor(where);
  }
}

// One pass of the deposit slip; true when the caller confirmed it.
bool FillForm(const CallerInfo& caller, DepositForm& form) {
  ClearScreen();
  Banner();
  NewLine();
  SendText(kGreen, "     The following information should be entered just as you gave it ");
  NewLine();
  SendText(kGreen, "     for your BBS record!");
  NewLine();
  SendText(kGreen, "     You can ");
  SendText(kWhite, "ABORT ");
  SendText(kGreen, "the Password Door, at any time by pressing ");
  SendLine(kWhite, "Ctl-Q");
  SendLine(kGreen, "     This will return you to the BBS, without saving information.");
  NewLine();

  form.name = AskName(caller);
  form.voice = AskVoice();
  form.maiden = AskMaiden();
  SendText(kLightGreen, "And your system password: ");
  SendText(kWhite, "");
  secret::Wipe(form.password);  // the one of a pass before
  {
    // Read into a string of its own and copied: moved from a returned
    // temporary, a short password would stay behind in the temporary.
    std::string typed = InputText('*', true, 15);
    form.password = typed;
    secret::Wipe(typed);
  }

  NewLine();
  SendText(kLightCyan, "Verifying password..... ");
  if (CheckValue(form.password) != caller.user.password_crc) {
    NewLine();
    SendLine(kYellow,
             std::string(1, kBell) + "Password entered does not match that in the BBS record");
    SendLine(kYellow, "Please re-enter the information!");
    PressAnyKey("Hit any key........", kYellow);
    WriteUsageLog(kEvent, "User entered incorrect password...");
    return false;
  }
  SendLine(kWhite, "OK!");
  if (form.voice != caller.user.voice_phone) {
    SendText(kLightMagenta, std::string(1, kBell) + "Phone number is different! -> ");
    SendLine(kLightGreen, form.voice);
    WriteUsageLog(kEvent, "User entered different Voice #");
  }
  if (form.name != caller.user.name) {
    SendText(kLightMagenta, std::string(1, kBell) + "Name Entered is different! -> ");
    SendLine(kLightGreen, Foreign{form.name});  // the drop file's name unless he typed one
  }
  Delay(500);
  if (AskYesNo("Is the information correct? <Y/N> ", kYellow) == 'Y') return true;
  WriteUsageLog(kEvent, "User made changes....");
  return false;
}

// Why the vault kept no deposit, for the sysop: the caller is told only
// that his deposit was not kept.
void LogVaultRefusal(const std::string& reason) {
  AppendLog(FaultLogPath(DoorDirectory(), Node()),
            {LogLine(Now(), "Vault: " + reason + "; the deposit was not kept"), ""}, kProgramId,
            Node());
}

// The deposit sealed into UPW.SEA while the vault is on, else appended to
// UPW.DAT; its outcome told to the caller; true when stored.
bool StoreDeposit(const DepositForm& form, bool sealed) {
  AppendResult result{AppendOutcome::kStored, 0};
  if (sealed) {
    DepositFields fields{form.name, form.voice, form.maiden, form.password, DateMmDdYy(Now())};
    SealedAppend append = AppendSealedDeposit(DoorDirectory(), fields, Caller().user.name);
    secret::Wipe(fields.password);
    if (!append.refusal.empty()) {
      LogVaultRefusal(append.refusal);
      return false;
    }
    result = append.result;
  } else {
    result = AppendDeposit(DoorDirectory(), form.name, form.voice, form.maiden, form.password);
  }
  switch (result.outcome) {
    case AppendOutcome::kStored: return true;
    case AppendOutcome::kOpenFailed: SendLine(kWhite, "Error Opening  Data File!"); return false;
    case AppendOutcome::kWriteFailed: return false;
    case AppendOutcome::kFatal: break;
  }
  // UPW.DAT could not be created or closed: the fault log names the error.
  RunError(result.error);
}

}  // namespace

void RunInterview() {
  const CallerInfo& caller = Caller();
  if (!Ra200()) {
    SendLine(kBlack, "!|*|E|#|#|#");
    EndProgram(21);
  }
  if (caller.rip) {
    ShowRipScreen();
  } else if (caller.ansi) {
    ShowAnsiScreen();
  } else {
    ShowPlainScreen();
  }
  const std::string abort_hint = "Once in the Bank, you may abort at any time...";
  SendLine(kLightCyan, caller.rip ? std::string(17, ' ') + abort_hint : Centred(80, abort_hint));
  NewLine();
  WriteUsageLog(kStartLine, caller.full_name + " Entered the Bank, <Node " + Node() + ">");

  const std::string first_name = cp437::ProperCase(ascii::TrimRight(caller.first_name));
  if (AskYesNo("     " + Foreign{first_name} + ", would you like to store your password? (Y/N) ",
               kLightGreen) == 'N') {
    SendLine(kWhite, "OK, perhaps some other time. Thank You...");
    if (caller.rip) SendText(kBlack, "!|*|E|#|#|#");
    Delay(500);
    WriteUsageLog(kEvent, "User declined making a deposit!");
    LeaveBank();
  }
  if (caller.rip) SendText(kBlack, "!|*|#|#|#");
  ClearScreen();
  CautionNotice();
  Greeting(first_name);

  DepositForm form;
  while (!FillForm(caller, form)) {}

  SendLine(kYellow, "Placing your deposit in the vault......");
  Delay(800);
  const bool sealed = VaultIsOn(DoorDirectory());
  const bool stored = StoreDeposit(form, sealed);
  secret::Wipe(form.password);
  secret::Wipe(form.maiden);
  if (!stored) {
    SendLine(kRed, kYellow, false, std::string(1, kBell) + " Error accessing Data File! ");
    SendLine(kRed, kYellow, false, std::string(1, kBell) + " Please notify Sysop....    ");
    WriteUsageLog(kEvent,
                  sealed ? "ERROR! Unable to access UPW.SEA" : "ERROR! Unable to access UPW.DAT");
    Delay(2000);
    LeaveBank();
  }
  // Logged at once: a caller who drops in the pause below has his deposit
  // in UPW.DAT, and the log must show it.
  WriteUsageLog(kEvent, "User made a successful Bank Deposit!");
  SendLine(kWhite, "Your information is safely in our Bank Vault! ");
  Delay(2000);
  ClearScreen();
  SendLine(kLightGreen, "The Grandtusk Password Bank says....");
  SendLine(kWhite, "Thank You for your deposit!");
  NewLine();
  LeaveBank();
}

void ConfirmAbort() {
  // Switched off first, so that a second Ctrl-Q during the question cannot start this dialogue
  // inside itself.
  HotKeysOn(false);
  const CursorPos where = LocalCursor();
  NewLine();
  if (AskYesNo(std::string(1, kBell) + "Are you \"sure\" you want to Abort your Deposit? <Y/N>",
               kWhite) == 'Y') {
    SendLine(kLightCyan, "OK, Aborting your Deposit as requested....");
    SendLine(kWhite, "You can come back some other time....");
    NewLine();
    WriteUsageLog(kEvent, "User aborted the Deposit <Ctl-Q>");
    LeaveBank();
  }
  // The cursor goes back to where the interrupted input stood before the hot keys work again, so
  // typing goes on in the same place.
  PutCallerCursor(where);
  HotKeysOn(true);
}
