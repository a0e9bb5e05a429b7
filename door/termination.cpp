#include "door/termination.h"

#include <string>
#include <string_view>
#include <vector>

#include "door/error_log.h"
#include "door/fault_handler.h"
#include "door/handover_conversion.h"
#include "door/identity.h"
#include "door/termination_texts.h"
#include "platform/doorkit/door_kit.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void WriteToLocalScreen(const char* text, size_t length) {
  doorkit::LocalWrite(std::string_view(text, length));
}

// The fault branch: the record goes to the fault log (unless the signal
// handler already wrote it), no termination notice follows.
void RecordRunTimeError(RunTimeError& error) {
  if (!error.recorded) {
    FaultIdentity identity{doorkit::DoorDirectory().c_str(), doorkit::Node().c_str()};
    int failure = WriteFaultRecord(identity, error.number, error.where, Now(), WriteToLocalScreen);
    if (failure != 0) doorkit::EndProgram(failure);
    error.recorded = true;
  }
  error.active = false;  // the fault location is null again
}

void ShowTerminationNotice(int code) {
  doorkit::Delay(1000);
  doorkit::ClearScreen();
  doorkit::LocalColour(doorkit::kYellow);
  doorkit::LocalWrite(std::string(kLineEnd) + kProgramId + " - Terminate - ");
  int reason = code & 0xFF;
  if (reason == 10) doorkit::EndProgram(0);  // the caller logged off: not an error for the BBS
  if (reason == 21) doorkit::LocalClear();
  std::vector<std::string> lines = ReasonScreenLines(reason);
  // The last line is always ended, so that whatever the terminal shows next
  // starts on a line of its own.
  if (lines.empty()) doorkit::LocalWrite(kLineEnd);
  for (const std::string& line : lines) doorkit::LocalWrite(line + std::string(kLineEnd));
}

void RecordAbnormalEnd(int code) {
  const std::string& node = doorkit::Node();
  std::string text = ReasonLogText(code);
  if (code >= 1 && code <= 9) doorkit::LocalWrite(LogLine(Now(), text) + std::string(kLineEnd));
  int failure = AppendLog(ErrorLogPath(doorkit::DoorDirectory(), node), {LogLine(Now(), text), ""},
                          kProgramId, node);
  if (failure != 0) doorkit::EndProgram(failure);
  ShowTerminationNotice(code);
  doorkit::Delay(1000);
}

}  // namespace

void Trapexit(int code) {
  doorkit::DebugWrite("Trapexit Begin");
  if (Handover().converted) ConvertExitInfo();
  code &= 0xFFFF;
  RunTimeError& error = PendingRunTimeError();
  if (error.active) {
    RecordRunTimeError(error);
    return;
  }
  if (code == 0 || code == 10 || code == 255) {
    ShowTerminationNotice(code);
    return;
  }
  RecordAbnormalEnd(code);
}
