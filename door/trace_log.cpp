#include "door/trace_log.h"

#include "platform/base/clock.h"
#include "platform/base/text_file.h"

std::string TraceLineText(std::string_view text) {
  LocalTime now = Now();
  return " * " + DateMmDdYy(now) + "  " + TimeHhMmSsHh(now) + "   " + std::string(text);
}

void TraceLine(const std::string& path, std::string_view text) {
  if (path.empty()) return;
  // The debug log this goes into holds what callers typed: no access for others.
  dos::AppendText(path, TraceLineText(text) + "\r\n", "", dos::Access::kPrivate);
}
