#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "manager/log/log_viewer.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/line_store.h"
#include "platform/toolkit/screen.h"
#include "platform/toolkit/screen_session.h"
#include "tests/unit/support/temp_dir.h"

// The log viewer on the headless screen: the window is columns 3 to 78,
// rows 4 to 22; the status line is row 5, the 16 text rows are rows 6 to 21,
// each showing 73 characters from column 4.
namespace {

using toolkit::Attr;

constexpr uint8_t kText = Attr(toolkit::kBlack, toolkit::kLightGray);
constexpr uint8_t kFound = Attr(toolkit::kBlack, toolkit::kCyan);
constexpr uint8_t kStatus = Attr(toolkit::kLightGray, toolkit::kBlue);

std::string Numbered(int from, int to) {
  std::string log;
  for (int i = from; i <= to; ++i) log += "Line " + std::to_string(i) + "\r\n";
  return log;
}

std::string Padded(std::string text, size_t width = 73) {
  text.resize(width, ' ');
  return text;
}

// What text row r (1 to 16) shows.
std::string TextRow(int r, int first_row = 6) { return toolkit::RowText(first_row + r - 1, 4, 76); }

class LogViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("GTV_VIEWER_MEMORY");
    SetUpLogViewer();
  }
  void TearDown() override {
    toolkit::StopScreen();
    unsetenv("GTV_VIEWER_MEMORY");
    SetUpLogViewer();
  }

  // Starts the viewer on `log` and types `keys`; returns once the viewer
  // waits for a key that was not typed (the screen then shows that moment)
  // or has ended. True when it ended.
  bool View(const std::string& log, const std::string& keys, const std::string& options = "") {
    dir_.Write("GTVDUSE.LOG", log);
    return ViewFile(dir_ / "GTVDUSE.LOG" + options, keys);
  }
  bool ViewFile(const std::string& name, const std::string& keys) {
    toolkit::StartHeadlessScreen(keys);
    FillBackground();
    try {
      ViewLog(name);
    } catch (const toolkit::NoMoreKeys&) {
      return false;
    }
    return true;
  }
  // A screen that differs in every cell, so that a restore shows.
  static void FillBackground() {
    for (int row = 1; row <= toolkit::kScreenRows; ++row)
      for (int col = 1; col <= toolkit::kScreenCols; ++col)
        toolkit::PutCell(col, row, static_cast<uint8_t>('A' + (row * 7 + col) % 26),
                         static_cast<uint8_t>((row + col) % 128));
  }

  TempDir dir_;
};

TEST_F(LogViewerTest, FiveLineLogShowsSixteenRowsAndCannotMove) {
  for (const char* keys : {"", "<Down>", "<PgDn>", "<End>", "<Down><PgDn><End><Up>"}) {
    EXPECT_FALSE(View(Numbered(1, 5), keys));
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(TextRow(r), Padded("Line " + std::to_string(r))) << keys;
    for (int r = 6; r <= 16; ++r) EXPECT_EQ(TextRow(r), Padded("")) << keys;
    EXPECT_EQ(toolkit::RowText(5, 4, 76).substr(0, 29), "GTVDUSE.LOG   Total Lines= 5 ");
  }
  EXPECT_EQ(toolkit::CellAt(4, 5).attr, kStatus);
  EXPECT_EQ(toolkit::CellAt(4, 6).attr, kText);
  // The area's last column stays blank.
  EXPECT_EQ(toolkit::CellAt(77, 6).ch, ' ');
}

TEST_F(LogViewerTest, PageStepsLandOnPageBoundaries) {
  struct Case {
    int lines;
    const char* keys;
    int top;
  } cases[] = {
      {17, "<PgDn>", 16},      {17, "<End>", 16}, {17, "<PgDn><PgDn>", 16},
      {17, "<PgDn><Up>", 15},  {40, "<End>", 31}, {40, "<PgDn><PgDn><PgUp>", 16},
      {40, "<PgDn><Home>", 1},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(View(Numbered(1, c.lines), c.keys));
    for (int r = 1; r <= 16; ++r) {
      const int line = c.top + r - 1;
      EXPECT_EQ(TextRow(r), Padded(line <= c.lines ? "Line " + std::to_string(line) : ""))
          << c.lines << " lines, keys " << c.keys << ", row " << r;
    }
  }
}

TEST_F(LogViewerTest, OneLineMovesScrollTheArea) {
  // Down scrolls, Up inserts a first row; the rows always show the lines in order.
  for (const char* keys : {"<Down>", "<Down><Down><Down>", "<Down><Down><Up>", "<PgDn><Up><Up>"}) {
    EXPECT_FALSE(View(Numbered(1, 60), keys));
    int top = 1;
    for (const char* k = keys; *k; ++k) {
      std::string_view rest(k);
      if (rest.starts_with("<Down>")) ++top;
      if (rest.starts_with("<Up>")) --top;
      if (rest.starts_with("<PgDn>")) top += 15;
    }
    for (int r = 1; r <= 16; ++r)
      EXPECT_EQ(TextRow(r), Padded("Line " + std::to_string(top + r - 1))) << keys << " row " << r;
  }
}

TEST_F(LogViewerTest, FindHighlightsOnceAndKeepsTheTextInCapitals) {
  std::string log = Numbered(1, 20) + "12-22-26 14:00:00 Carrier Lost\r\n" + Numbered(22, 40) +
                    "carrier lost again\r\n" + Numbered(42, 50);
  EXPECT_FALSE(View(log, "Fcarrier<Enter>"));
  EXPECT_EQ(TextRow(1), Padded("12-22-26 14:00:00 Carrier Lost"));
  EXPECT_EQ(TextRow(2), Padded("Line 22"));
  EXPECT_EQ(toolkit::CellAt(4, 6).attr, kFound);
  EXPECT_EQ(toolkit::CellAt(76, 6).attr, kFound);
  EXPECT_EQ(toolkit::CellAt(4, 7).attr, kText);
  EXPECT_EQ(LogSearchText(), "CARRIER");
  EXPECT_EQ(toolkit::RowText(5, 4, 76).substr(0, 12), "GTVDUSE.LOG ");

  // Once: the next full drawing shows it plain. (A waiting cursor or page
  // key stops a drawing half way; the x, ignored, lets it finish.)
  EXPECT_FALSE(View(log, "Fcarrier<Enter>x<PgDn><PgUp>"));
  EXPECT_EQ(TextRow(1), Padded("12-22-26 14:00:00 Carrier Lost"));
  EXPECT_EQ(toolkit::CellAt(4, 6).attr, kText);

  // Find again searches from the line after the top, with the stored text
  // (the F field offers it in capitals).
  EXPECT_FALSE(View(log, "A"));
  EXPECT_EQ(TextRow(1), Padded("12-22-26 14:00:00 Carrier Lost"));
  EXPECT_FALSE(View(log, "AA"));
  EXPECT_EQ(TextRow(1), Padded("carrier lost again"));
  EXPECT_EQ(toolkit::CellAt(4, 6).attr, kFound);
  EXPECT_FALSE(View(log, "F"));
  EXPECT_EQ(toolkit::RowText(5, 4, 17), " Find: CARRIER");
  EXPECT_FALSE(View(log, "F<Enter>"));
  EXPECT_EQ(TextRow(1), Padded("12-22-26 14:00:00 Carrier Lost"));
}

TEST_F(LogViewerTest, FindWithoutAMatchTellsTheUpperCasedText) {
  std::string log = "only on top\r\n" + Numbered(2, 30);
  // On the top line only: the search starts below it.
  EXPECT_FALSE(View(log, "Fon top<Enter>"));
  bool boxed = false;
  for (int row = 1; row <= 25; ++row)
    boxed |= toolkit::RowText(row).find("ON TOP Not Found!") != std::string::npos;
  EXPECT_TRUE(boxed);
  // The key closes the box; the view has not moved.
  EXPECT_FALSE(View(log, "Fon top<Enter>x"));
  EXPECT_EQ(TextRow(1), Padded("only on top"));
  EXPECT_EQ(toolkit::RowText(5, 4, 15), "GTVDUSE.LOG ");
  // Escape in the field searches nothing and keeps the stored text.
  EXPECT_FALSE(View(log, "Fline<Esc>"));
  EXPECT_EQ(TextRow(1), Padded("only on top"));
  EXPECT_EQ(LogSearchText(), "ON TOP");
}

TEST_F(LogViewerTest, GoToLineWithinTheLinesOnly) {
  struct Case {
    const char* keys;
    int top;
  } cases[] = {
      {"G20<Enter>", 20}, {"l5<Enter>", 5}, {"G0<Enter>", 1},         {"G47<Enter>", 1},
      {"G46<Enter>", 31}, {"G20<Esc>", 1},  {"<PgDn>G99<Enter>", 16},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(View(Numbered(1, 40), c.keys));
    EXPECT_EQ(TextRow(1), Padded("Line " + std::to_string(c.top))) << c.keys;
  }
  // The field offers the last number typed, in range or not.
  EXPECT_FALSE(View(Numbered(1, 40), "G"));
  EXPECT_EQ(toolkit::RowText(5, 4, 23), " Line number: 99    ");
  // A log of a million lines or more takes every line number.
  EXPECT_FALSE(
      View(std::string(1'000'010, '\n') + Numbered(1'000'011, 1'000'040), "G1000020<Enter>"));
  EXPECT_EQ(TextRow(1), Padded("Line 1000020"));
}

TEST_F(LogViewerTest, LongLinesAndTabs) {
  std::string long_line;
  for (int i = 0; i < 300; ++i) long_line += static_cast<char>('a' + i % 26);
  std::string log = long_line + "\r\n\tone tab\r\n1234567\teight\r\n";
  EXPECT_FALSE(View(log, ""));
  EXPECT_EQ(TextRow(1), long_line.substr(0, 73));
  EXPECT_EQ(TextRow(2), Padded("       one tab"));
  EXPECT_EQ(TextRow(3), Padded("1234567        eight"));

  struct Case {
    const char* keys;
    int offset;
  } cases[] = {
      {"<CtrlRight><CtrlRight><CtrlRight>", 220},
      {"<CtrlRight><CtrlRight><CtrlRight><CtrlRight>", 220},  // 220 + 73 is not below 255
      {"<Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab>", 241},
      {"<Tab><ShiftTab><ShiftTab>", 1},
      {"<CtrlRight><Left><CtrlLeft>", 1},
      {"<Right><Right>", 3},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(View(log, c.keys));
    EXPECT_EQ(TextRow(1), Padded(long_line.substr(c.offset - 1, 255 - (c.offset - 1)))) << c.keys;
  }
  // Right stops when the offset reaches the longest line (255): one character left.
  std::string keys;
  for (int i = 0; i < 260; ++i) keys += "<Right>";
  EXPECT_FALSE(View(log, keys));
  EXPECT_EQ(TextRow(1), Padded(long_line.substr(254, 1)));
}

TEST_F(LogViewerTest, EscapeRestoresTheScreenExactly) {
  dir_.Write("GTVDUSE.LOG", Numbered(1, 100));
  toolkit::StartHeadlessScreen("<PgDn><Down>Fline 5<Enter>G3<Enter><CtrlRight>A<Esc>");
  FillBackground();
  toolkit::SetTextAttr(Attr(toolkit::kWhite, toolkit::kGreen));
  std::vector<toolkit::Cell> before;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) before.push_back(toolkit::CellAt(col, row));
  ViewLog(dir_ / "GTVDUSE.LOG");
  size_t i = 0;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col, ++i)
      ASSERT_EQ(toolkit::CellAt(col, row), before[i]) << "column " << col << " row " << row;
  EXPECT_EQ(toolkit::TextAttr(), Attr(toolkit::kWhite, toolkit::kGreen));
}

TEST_F(LogViewerTest, MissingLogIsToldAndNothingOpens) {
  for (const std::string& name : {dir_ / "GTVDUSE.LOG", std::string("   "), dir_.path()}) {
    EXPECT_FALSE(ViewFile(name, ""));
    bool told = false;
    for (int row = 1; row <= 25; ++row)
      told |= toolkit::RowText(row).find(" Not Found!") != std::string::npos;
    EXPECT_TRUE(told) << name;
    EXPECT_NE(toolkit::RowText(4, 3, 78).substr(0, 1), "\xC9") << name;  // no viewer frame
  }
  // The name is taken trimmed, its file name upper-cased.
  dir_.Write("GTVDUSE.LOG", "found\r\n");
  EXPECT_FALSE(ViewFile("  " + dir_.path() + "gtvduse.log  ", ""));
  EXPECT_EQ(TextRow(1), Padded("found"));
  EXPECT_NE(toolkit::RowText(5, 4, 76).find("Total Lines= 1 "), std::string::npos);
}

TEST_F(LogViewerTest, FullMemoryIsToldAndWhatWasReadIsShown) {
  // Room for the store's read block and ten "Line N" lines (eight bytes for
  // the first one's start, then a byte a line), not for all forty.
  setenv("GTV_VIEWER_MEMORY", std::to_string(toolkit::LineStore::kBlockBytes + 8 + 10).c_str(), 1);
  SetUpLogViewer();
  EXPECT_FALSE(View(Numbered(1, 40), ""));
  EXPECT_EQ(toolkit::RowText(13, 6, 75),
            "Insufficient memory to read entire file.  Press any key to continue...");
  EXPECT_FALSE(View(Numbered(1, 40), " "));
  EXPECT_EQ(toolkit::RowText(5, 4, 38), "GTVDUSE.LOG   Total Lines= 10  Memo");
  EXPECT_EQ(TextRow(10), Padded("Line 10"));
  EXPECT_EQ(TextRow(11), Padded(""));
}

TEST_F(LogViewerTest, WithoutStatusLineTheTextStartsHigher) {
  EXPECT_FALSE(View(Numbered(1, 40), "Fline 9<Enter>G30<Enter>", " nostatus x"));
  EXPECT_EQ(TextRow(1, 5), Padded("Line 1"));
  EXPECT_EQ(TextRow(16, 5), Padded("Line 16"));
  EXPECT_EQ(toolkit::RowText(21, 4, 76), Padded(""));
}

}  // namespace
