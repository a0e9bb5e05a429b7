/*
 * Drives the viewer's state without a screen: MoveByKey changes the top line or the sideways
 * offset, BoundTop pulls the top back into range, and PlanUpdate compares it with the previous top
 * to choose between scrolling and redrawing. VisiblePart and FindLine are checked on their own,
 * the latter on a log loaded from a temporary file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/log/log_lines.h"
#include "manager/log/log_view_state.h"
#include "platform/base/ascii.h"
#include "platform/toolkit/line_store.h"
#include "tests/unit/support/temp_dir.h"

namespace {

using toolkit::Key;

LogViewState View(uint32_t total, size_t longest = 80) {
  LogViewState v;
  v.total = total;
  v.longest = longest;
  return v;
}

// Top line after a sequence of keys, bounded after each as the viewer does.
int32_t TopAfter(LogViewState v, const std::vector<Key>& keys) {
  // MoveByKey may leave the top out of range, so it is bounded after each key; bounding only at
  // the end would let a second PgDn at the bottom count and give a different top for the keys that
  // follow.
  for (Key k : keys) {
    MoveByKey(v, k);
    BoundTop(v);
  }
  return v.top;
}

TEST(LogViewState, TopLineStaysWithinTheLines) {
  struct Case {
    // This is the count after filling, so the last top is total - 15, but at least 1: 31 gives 16,
    // while 10 would give -5 and is raised to 1.
    uint32_t total;
    std::vector<Key> keys;
    int32_t top;
  } cases[] = {
      {16, {Key::kDown}, 1},  // a 5-line log filled to 16: nothing to move
      {16, {Key::kPgDn}, 1},
      {16, {Key::kEnd}, 1},
      {31, {Key::kPgDn}, 16},  // a 17-line log filled to 31: lines 16 to 31
      {31, {Key::kEnd}, 16},
      {31, {Key::kPgDn, Key::kPgDn}, 16},
      {31, {Key::kEnd, Key::kUp}, 15},
      {31, {Key::kUp}, 1},
      {31, {Key::kPgDn, Key::kHome}, 1},
      {46, {Key::kDown, Key::kDown, Key::kPgUp}, 1},
      {46, {Key::kPgDn, Key::kPgDn, Key::kPgUp}, 16},
      {10, {Key::kEnd}, 1},  // a store cut short keeps line 1 on top
  };
  for (const Case& c : cases) EXPECT_EQ(TopAfter(View(c.total), c.keys), c.top) << c.total;
}

TEST(LogViewState, UpdatesScrollForOneLineAndRedrawForMore) {
  LogViewState v = View(100);
  EXPECT_EQ(PlanUpdate(v), AreaUpdate::kFull);  // first drawing
  v.previous_top = 1;
  EXPECT_EQ(PlanUpdate(v), AreaUpdate::kNone);
  v.top = 2;
  EXPECT_EQ(PlanUpdate(v), AreaUpdate::kScrollUp);
  // Not a top that BoundTop would leave; only the difference of one from previous_top matters
  // here.
  v.top = 0;
  EXPECT_EQ(PlanUpdate(v), AreaUpdate::kScrollDown);
  v.top = 16;
  EXPECT_EQ(PlanUpdate(v), AreaUpdate::kFull);
  v.top = 1;
  v.redraw = true;
  EXPECT_EQ(PlanUpdate(v), AreaUpdate::kFull);
}

TEST(LogViewState, SidewaysMovesBoundedByTheLongestLine) {
  // Right may step onto the longest line's last character (254 to 255), but Tab (30) and CtrlRight
  // (73) move only if they land below the longest length. Moves to the left stop at 1.
  struct Case {
    size_t longest;
    int offset;
    Key key;
    int after;
  } cases[] = {
      {255, 1, Key::kRight, 2},      {255, 254, Key::kRight, 255}, {255, 255, Key::kRight, 255},
      {40, 40, Key::kRight, 40},     {255, 1, Key::kLeft, 1},      {255, 5, Key::kLeft, 4},
      {255, 1, Key::kTab, 31},       {31, 1, Key::kTab, 1},  // 31 is not below 31
      {32, 1, Key::kTab, 31},        {255, 20, Key::kShiftTab, 1}, {255, 61, Key::kShiftTab, 31},
      {255, 1, Key::kCtrlRight, 74}, {74, 1, Key::kCtrlRight, 1},  {255, 100, Key::kCtrlLeft, 27},
      {255, 50, Key::kCtrlLeft, 1},  {0, 1, Key::kRight, 1},
  };
  for (const Case& c : cases) {
    LogViewState v = View(16, c.longest);
    v.offset = c.offset;
    // A key at its limit still counts as handled, though nothing moved; false is for keys that are
    // no movement at all.
    ASSERT_TRUE(MoveByKey(v, c.key));
    EXPECT_EQ(v.offset, c.after) << "offset " << c.offset << " longest " << c.longest;
    EXPECT_EQ(v.redraw, c.after != c.offset) << "offset " << c.offset;
  }
  LogViewState v = View(16);
  EXPECT_FALSE(MoveByKey(v, Key::kChar));
  EXPECT_FALSE(MoveByKey(v, Key::kEnter));
}

TEST(LogViewState, VisiblePartFromTheOffset) {
  const std::string line = "0123456789";
  EXPECT_EQ(VisiblePart(line, 1), line + std::string(63, ' '));
  EXPECT_EQ(VisiblePart(line, 4), "3456789" + std::string(66, ' '));
  EXPECT_EQ(VisiblePart(line, 200), std::string(73, ' '));
  // From 200 to 255 there are 56 characters left, and 17 blanks fill the 73 columns, so old text
  // is overwritten.
  EXPECT_EQ(VisiblePart(std::string(255, 'x'), 200), std::string(56, 'x') + std::string(17, ' '));
}

TEST(LogViewState, FindStartsBelowTheTopAndIgnoresCase) {
  TempDir dir;
  dir.Write("GTVDUSE.LOG",
            "Carrier Lost\r\nnothing\r\ncarrier lost again\r\nDrop \x8e carrier\r\n\r\n");
  toolkit::LineStore store;
  LoadLogLines(dir / "GTVDUSE.LOG", store, {});
  EXPECT_EQ(FindLine(store, 0, "CARRIER"), 1u);
  EXPECT_EQ(FindLine(store, 1, "CARRIER"), 3u);  // from the line after the top
  EXPECT_EQ(FindLine(store, 3, "CARRIER"), 4u);
  EXPECT_EQ(FindLine(store, 4, "CARRIER"), 0u);  // no wrapping to line 1
  EXPECT_EQ(FindLine(store, 0, "NOTHING"), 2u);
  EXPECT_EQ(FindLine(store, 2, "NOTHING"), 0u);  // on the top line only: not found
  EXPECT_EQ(FindLine(store, 0, ""), 0u);
  // Only a to z are folded; other code page 437 letters are compared as they are.
  EXPECT_EQ(ascii::Upper("carrier \x84"), "CARRIER \x84");
  EXPECT_EQ(FindLine(store, 0, "\x8e"), 4u);
  EXPECT_EQ(FindLine(store, 0, "\x84"), 0u);
}

}  // namespace
