#include "door/usage_log.h"

#include "platform/base/clock.h"
#include "platform/base/text_file.h"
#include "platform/doorkit/door_kit.h"

namespace {

constexpr size_t kMaxLine = 255;

std::string Header(const LocalTime& t) {
  return "GTVDUSE.LOG created: " + DateMmDdYy(t) + " at " + TimeHhMmSs(t) + " by GTVD 1.01\r\n" +
         std::string(66, '-') + "\r\n\r\n";
}

}  // namespace

void WriteUsageLog(int kind, const std::string& text) {
  LocalTime t = Now();
  // Names in the texts come from the drop file or the caller's keys.
  std::string safe = dos::LogSafe(text);
  std::string line;
  switch (kind) {
    case kStartLine: line = DateMmDdYy(t) + " - " + TimeHhMmSs(t) + " -> " + safe; break;
    case kEvent: line = "         - " + TimeHhMmSs(t) + " -> " + safe; break;
    case kEndOfVisit: break;
    default: return;
  }
  if (line.size() > kMaxLine) line.resize(kMaxLine);
  // One write per line, so two nodes logging at once never mix their bytes.
  int err = dos::AppendText(doorkit::DoorDirectory() + "GTVDUSE.LOG", line + "\r\n", Header(t));
  if (err != 0) doorkit::RunError(err);  // a fault, not an exit code the BBS would misread
}
