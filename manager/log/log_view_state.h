#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "manager/log/log_lines.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/line_store.h"

// Where the log viewer stands and how its keys move it, apart from the
// screen: the top line, the sideways offset, and what the next screen
// update has to do.
// Characters shown of each line: one less than the text area is wide, so
// the area's last column stays blank.
constexpr int kLogWidth = 73;
// The previous top line before the first update: far from any real top
// line, so that the first update draws everything.
constexpr int32_t kNoPreviousTop = 32767;

struct LogViewState {
  uint32_t total = 0;  // lines read plus filler lines
  size_t longest = 0;  // bounds the sideways offset
  int32_t top = 1;     // line on the first text row
  int32_t previous_top = kNoPreviousTop;
  int offset = 1;       // position in each line of the first character shown
  bool redraw = false;  // the next update draws the whole area
  uint32_t found = 0;   // line drawn highlighted by the next full drawing
};

// Keeps the top line between 1 and total - (rows - 1).
void BoundTop(LogViewState& view);

enum class AreaUpdate {
  kNone,
  kFull,        // draw every row
  kScrollUp,    // the top line is one more: the area scrolls up one row
  kScrollDown,  // the top line is one less: a blank first row is inserted
};
AreaUpdate PlanUpdate(const LogViewState& view);

// Carries out a moving key (Up, Down, PgUp, PgDn, Home, End and the
// sideways keys). False for any other key.
bool MoveByKey(LogViewState& view, toolkit::Key key);

// The text shown of a line: `kLogWidth` characters from the offset on,
// blank-padded.
std::string VisiblePart(std::string_view line, int offset);

// The first line after `after`, up to the last line of the store, whose
// upper-cased text holds `upper_text`; 0 when none does. An empty text is
// found nowhere.
uint32_t FindLine(toolkit::LineStore& store, uint32_t after, std::string_view upper_text);
