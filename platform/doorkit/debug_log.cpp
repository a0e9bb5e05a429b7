// The kit's debug log, DEBUG + node + ".JPD" in the door directory, on
// with the door's switch /D.
#include "platform/base/clock.h"
#include "platform/base/text_file.h"
#include "platform/doorkit/internal/kit_internal.h"

namespace doorkit {

void DebugLog(bool on) { internal::State().debug_log = on; }
bool DebugLogOn() { return internal::State().debug_log; }

void DebugWrite(std::string_view text) {
  auto& s = internal::State();
  if (!s.debug_log) return;
  LocalTime t = Now();
  std::string line =
      " % " + DateMmDdYy(t) + "  " + TimeHhMmSsHh(t) + "   " + dos::LogSafe(text) + "\r\n";
  // What callers type (never what is behind a mask) is traced: names, phone
  // numbers, maiden names, notes. No access for others; best effort.
  dos::AppendText(s.door_directory + "DEBUG" + s.node + ".JPD", line, "", dos::Access::kPrivate);
}

namespace internal {
void Debug(std::string_view text) { DebugWrite(text); }
}  // namespace internal

}  // namespace doorkit
