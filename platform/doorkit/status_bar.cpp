// The status bar: two lines at the bottom of the local screen, below the
// scrolling region, never sent to a remote caller. Its names come from the
// drop files: shown with glyphs for their control bytes.
#include <string>

#include "platform/base/cp437.h"
#include "platform/doorkit/internal/kit_internal.h"

namespace doorkit {

using internal::State;

namespace {

// Cuts or pads to exactly width bytes. The count is in bytes, so Draw fits a line first and passes
// it to LocalTranslate afterwards.
std::string Fit(std::string s, size_t width) {
  if (s.size() > width) s.resize(width);
  s.append(width - s.size(), ' ');
  return s;
}

// Used time is counted in whole minutes, rounded down, so 90 seconds take off 1. An overrun shows
// as 0, and without a limit the text is empty.
std::string TimeLeft() {
  auto& s = State();
  if (!s.time_limited) return "";
  long long used = (internal::NowMs() - s.start_ms) / 60000;
  long long left = s.caller.minutes_left - used;
  return "Time left: " + std::to_string(left < 0 ? 0 : left) + " min ";
}

void Draw() {
  auto& s = State();
  const int rows = internal::LocalRows();
  const CallerInfo& c = s.caller;
  std::string mode = c.local ? "Local" : c.rip ? "RIP" : c.ansi ? "ANSI" : "ASCII";
  std::string left1 = " " + c.full_name + "   Node " + s.node + "   " + mode;
  std::string right1 = TimeLeft();
  std::string line1 = Fit(left1, 80 - right1.size()) + right1;
  std::string line2 =
      Fit(" " + s.program_id + "   Sysop: " + c.sysop_name + "   " + c.bbs_name, 80);
  std::string out =
      "\x1b"
      "7";
  out += "\x1b[" + std::to_string(rows - 1) + ";1H" + internal::AnsiColour(kCyan, kBlack, false) +
         SafeForTerminal(line1, Viewer::kLocalScreen);
  out += "\x1b[" + std::to_string(rows) + ";1H" + internal::AnsiColour(kCyan, kWhite, false) +
         SafeForTerminal(line2, Viewer::kLocalScreen);
  out +=
      "\x1b"
      "8";
  s.local_attr = -1;  // the next text sets its colour again
  if (internal::LocalIsCaller()) s.caller_attr = -1;
  internal::LocalWriteRaw(out);
}

}  // namespace

void StatusBar(bool on) {
  auto& s = State();
  if (s.status_bar == on) return;
  s.status_bar = on;
  if (!internal::LocalIsTerminal()) return;
  const int rows = internal::LocalRows();
  if (on) {
    // Setting the scrolling region moves the cursor home, hence the save and restore around it.
    // With 25 rows the region is 1 to 23, and the bar has 24 and 25.
    internal::LocalWriteRaw(
        "\x1b"
        "7\x1b[1;" +
        std::to_string(rows - 2) +
        "r\x1b"
        "8");
    Draw();
  } else {
    // Gives the whole screen back to scrolling, then blanks both bar lines in the default colours.
    internal::LocalWriteRaw(
        "\x1b"
        "7\x1b[r\x1b[" +
        std::to_string(rows - 1) + ";1H\x1b[0m\x1b[2K\x1b[" + std::to_string(rows) +
        ";1H\x1b[2K\x1b"
        "8");
    s.local_attr = -1;
    if (internal::LocalIsCaller()) s.caller_attr = -1;
  }
}

void RefreshStatusBar() {
  if (State().status_bar && internal::LocalIsTerminal()) Draw();
}

}  // namespace doorkit
