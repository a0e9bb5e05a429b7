#include "manager/log/log_view_state.h"

#include <algorithm>

namespace {
constexpr int32_t kPageStep = kLogRows - 1;
constexpr int kTabStep = 30;

// With 31 lines the last top is 16. The result is signed because a short store gives zero or less.
int32_t LastTop(const LogViewState& view) { return static_cast<int32_t>(view.total) - kPageStep; }

// Moves the offset sideways; a change redraws the area.
void SetOffset(LogViewState& view, int offset) {
  if (offset == view.offset) return;
  view.offset = offset;
  view.redraw = true;
}
}  // namespace

void BoundTop(LogViewState& view) {
  // The upper bound first, so that a store cut short (fewer lines than one
  // page) still leaves a top line of 1.
  view.top = std::min(view.top, LastTop(view));
  view.top = std::max(view.top, 1);
}

AreaUpdate PlanUpdate(const LogViewState& view) {
  // Widened before subtracting, so the difference cannot overflow. At the start 1 - 32767 is far
  // below -1 and asks for a full drawing.
  const int64_t step = int64_t{view.top} - view.previous_top;
  if (view.redraw || step > 1 || step < -1) return AreaUpdate::kFull;
  if (step == 1) return AreaUpdate::kScrollUp;
  if (step == -1) return AreaUpdate::kScrollDown;
  return AreaUpdate::kNone;
}

// The vertical keys may leave top out of range, so BoundTop must run before anything is drawn. The
// sideways keys check their own limits.
bool MoveByKey(LogViewState& view, toolkit::Key key) {
  using toolkit::Key;
  const int longest = static_cast<int>(view.longest);
  switch (key) {
    case Key::kUp: view.top -= 1; break;
    case Key::kDown: view.top += 1; break;
    case Key::kPgUp: view.top -= kPageStep; break;
    case Key::kPgDn: view.top += kPageStep; break;
    case Key::kHome: view.top = 1; break;
    case Key::kEnd: view.top = LastTop(view); break;
    case Key::kRight:
      if (view.offset < longest) SetOffset(view, view.offset + 1);
      break;
    case Key::kLeft:
      if (view.offset > 1) SetOffset(view, view.offset - 1);
      break;
    case Key::kTab:
      // A jump that would reach or pass the longest line is not made: with longest 80 the offset
      // goes 1, 31, 61 and stays there.
      if (view.offset + kTabStep < longest) SetOffset(view, view.offset + kTabStep);
      break;
    case Key::kShiftTab:
      if (view.offset > 1) SetOffset(view, std::max(1, view.offset - kTabStep));
      break;
    case Key::kCtrlRight:
      if (view.offset + kLogWidth < longest) SetOffset(view, view.offset + kLogWidth);
      break;
    case Key::kCtrlLeft:
      if (view.offset > 1) SetOffset(view, std::max(1, view.offset - kLogWidth));
      break;
    default: return false;
  }
  return true;
}

std::string VisiblePart(std::string_view line, int offset) {
  std::string shown(kLogWidth, ' ');
  // Offsets count from 1, so offset 31 starts at index 30. A line that ends before it shows as
  // blanks.
  const size_t from = static_cast<size_t>(std::max(offset, 1) - 1);
  if (from < line.size()) {
    std::string_view part = line.substr(from, kLogWidth);
    std::copy(part.begin(), part.end(), shown.begin());
  }
  return shown;
}

uint32_t FindLine(toolkit::LineStore& store, uint32_t after, std::string_view upper_text) {
  // ExpandTabs is passed along so that the search sees the text as it is shown, with blanks for
  // tabs.
  return store.Find(after, upper_text, ExpandTabs);
}
