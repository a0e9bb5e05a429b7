#include "door/sysop_note.h"

#include <array>
#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/termination_texts.h"
#include "door/usage_log.h"
#include "platform/base/clock.h"
#include "platform/base/cp437_case.h"
#include "platform/doorkit/door_kit.h"

namespace {

constexpr int kTypedLines = 10;
constexpr int kLineLength = 70;
constexpr int kTabWidth = 8;
constexpr size_t kNameLength = 35;

// (width - length) div 2 spaces, the text, then spaces up to width + 1.
std::string Centred(const std::string& text, size_t width) {
  std::string out(width > text.size() ? (width - text.size()) / 2 : 0, ' ');
  out += text;
  if (out.size() < width + 1) out.resize(width + 1, ' ');
  return out;
}

void ShowEditorHead() {
  doorkit::NewLine();
  doorkit::SendText(doorkit::kLightGrey, doorkit::kBlack, false,
                    Centred("Enter up to 10 lines of 70 characters", 80));
  doorkit::SendText(doorkit::kLightGrey, doorkit::kBlack, false,
                    Centred("<ENTER> on empty line exits, SPACE for blank line", 78));
  doorkit::SendText(doorkit::kGreen, "");
  doorkit::SendLine(doorkit::kGreen, "   [" + std::string(kLineLength, '-') + "]");
}

// Slots 1 to 11 in [1] to [11]; returns the number of slots to post: the
// typed lines, the empty line that ended them and one more empty slot.
int EditNote(std::array<std::string, kTypedLines + 2>& slots) {
  std::string carry;
  int n = 1;
  for (;; ++n) {
    if (n < kTypedLines) {
      doorkit::SendText(doorkit::kGreen, "0" + std::to_string(n) + ": ");
    } else {
      doorkit::SendText(doorkit::kBlack, doorkit::kLightRed, true, std::to_string(n) + ": ");
    }
    slots[n] = doorkit::InputLine(kLineLength, kTabWidth, doorkit::kGreen, carry);
    // Only Enter on an empty line ends the note: a line left empty because
    // its one word wrapped goes on. A word carried out of line 10 is dropped.
    if ((slots[n].empty() && carry.empty()) || n == kTypedLines) break;
  }
  return n + 1;
}

doorkit::MessageHeader NoteHeader() {
  const doorkit::CallerInfo& caller = doorkit::Caller();
  LocalTime now = Now();
  doorkit::MessageHeader header;
  header.board = Config().board;
  header.who_to = cp437::ProperCase(caller.sysop_name).substr(0, kNameLength);
  header.who_from = caller.full_name.substr(0, kNameLength);
  header.subject = "Message from GTVD user";
  header.post_date = DateMmDdYy(now);
  header.post_time = TimeHhMmSs(now).substr(0, 5);
  header.msg_attr = 0x48;  // private, local
  header.net_attr = 0;
  return header;
}

// Why the note was not posted, for the sysop reading the usage log.
std::string PostFailure(int result, int board) {
  if (board == 0) return "no board in GTVD.CFG (BOARD=0)";
  std::string why = doorkit::PostMsgErrorText(result);
  if (const char* text = FaultDescription(result); text != nullptr && why.starts_with("DOS"))
    why += " (" + std::string(text) + ")";
  return why + ", MSGPATH=" + Config().message_path;
}

}  // namespace

void TakeSysopNote() {
  std::array<std::string, kTypedLines + 2> slots;
  ShowEditorHead();
  int line_count = EditNote(slots);

  if (doorkit::AskYesNo("Do you wish to send this message? <Y/N> ", doorkit::kLightGreen) != 'Y') {
    doorkit::SendLine(doorkit::kYellow, "Message aborted....");
    return;
  }
  doorkit::ClearScreen();
  doorkit::SendLine(doorkit::kWhite, "Posting message, one moment.....");
  doorkit::MessageHeader header = NoteHeader();
  std::vector<std::string> lines;
  for (int i = 1; i <= line_count; ++i) lines.push_back(slots[i] + "\r");

  // With board 0 nothing is posted, and the caller is not told his note was
  // saved: he and the sysop's log see the failure texts.
  int result = -1;
  if (header.board != 0)
    result = doorkit::PostMsg(header, lines, line_count, Config().message_path);
  doorkit::Delay(1000);
  if (result == 0) {
    doorkit::SendLine(doorkit::kYellow, "Message Saved.....");
    WriteUsageLog(kEvent, "User posted message");
  } else {
    doorkit::SendLine(doorkit::kYellow, "\aError saving message....");
    WriteUsageLog(kEvent, "Error saving users message!");
    WriteUsageLog(kEvent, "Not posted: " + PostFailure(result, header.board));
  }
}
