/*
 * Writes small logs to a temporary directory, loads them into a LineStore with LoadLogLines and
 * reads lines back by number through ShownLine, cut to 255 characters with tabs expanded.
 * ExpandTabs and ExpandedLength are run over one table, so the measured length must agree with the
 * text produced. The later tests cover the filler lines after a short log, a store that runs full
 * and a log that is not there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/log/log_lines.h"
#include "platform/toolkit/line_store.h"
#include "tests/unit/support/temp_dir.h"

namespace {

TEST(ShownLine, LinesByNumberCutAndExpanded) {
  TempDir dir;
  dir.Write("GTVDUSE.LOG", "alpha\r\nbe\r\n\tc\r\n" + std::string(300, 'x') + "\r\n");
  toolkit::LineStore store;
  LoadLogLines(dir / "GTVDUSE.LOG", store, {});
  ASSERT_EQ(store.Count(), 4u);
  EXPECT_EQ(ShownLine(store, 1), "alpha");
  EXPECT_EQ(ShownLine(store, 2), "be");
  EXPECT_EQ(ShownLine(store, 3), std::string(7, ' ') + "c");
  EXPECT_EQ(ShownLine(store, 4), std::string(255, 'x'));
  // Lines count from 1, so 0 and Count() + 1 are both outside and give empty text, not a failure.
  EXPECT_EQ(ShownLine(store, 0), "");
  EXPECT_EQ(ShownLine(store, 5), "");
  store.Clear();
  EXPECT_EQ(store.Count(), 0u);
}

TEST(ExpandTabs, BlanksDependOnTheTabsPosition) {
  // A tab at position p becomes 8 - p % 8 blanks, so the text after it starts at a multiple of 8:
  // in "12\tA" the tab stands at 3, gives 5 blanks, and A lands on 8.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\tA", std::string(7, ' ') + "A"},                     // position 1: 7 blanks
      {"1234567\tA", "1234567" + std::string(8, ' ') + "A"},  // position 8: 8 blanks
      {"12\tA", "12" + std::string(5, ' ') + "A"},
      // Leftmost first: the second tab stands at position 8 once the first is expanded.
      {"\t\tA", std::string(7 + 8, ' ') + "A"},
      {"no tabs", "no tabs"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandTabs(c.in), c.out) << "input: " << c.in;
    EXPECT_EQ(ExpandedLength(c.in), c.out.size()) << "input: " << c.in;
  }
  // Cut to 255 before and after the expansion.
  EXPECT_EQ(ExpandTabs(std::string(250, 'x') + "\tyyyy"), std::string(250, 'x') + "     ");
  EXPECT_EQ(ExpandTabs(std::string(255, 'x') + "\t"), std::string(255, 'x'));
  EXPECT_EQ(ExpandedLength(std::string(250, 'x') + "\tyyyy"), 255u);
  // Uncut, 40 tabs would measure 7 + 39 * 8 = 319.
  EXPECT_EQ(ExpandedLength(std::string(40, '\t')), 255u);
}

TEST(FilledLineCount, LastPageAlwaysFull) {
  const std::vector<std::pair<uint32_t, uint32_t>> cases = {
      {0, 16}, {1, 16}, {5, 16}, {16, 16}, {17, 31}, {31, 31}, {32, 46}, {1000000, 1000006}};
  for (auto [lines, filled] : cases) EXPECT_EQ(FilledLineCount(lines), filled) << lines << " lines";
}

TEST(LoadLogLines, CutsExpandsAndMeasures) {
  TempDir dir;
  dir.Write("GTVDUSE.LOG", "first\r\n\tTab\r\n" + std::string(300, 'L') + "\r\nlast without end");
  toolkit::LineStore store;
  int full_reports = 0;
  LogLoad load = LoadLogLines(dir / "gtvduse.log", store, [&] { ++full_reports; });
  EXPECT_EQ(load.error, 0);
  EXPECT_EQ(full_reports, 0);
  EXPECT_EQ(load.lines_read, 4u);
  // The 300-character line counts as cut, so sideways moves never aim past what is stored.
  EXPECT_EQ(load.longest, 255u);
  EXPECT_EQ(ShownLine(store, 2), "       Tab");
  EXPECT_EQ(ShownLine(store, 3), std::string(255, 'L'));
  EXPECT_EQ(ShownLine(store, 4), "last without end");
  AddFillerLines(store);
  EXPECT_EQ(store.Count(), 16u);
  EXPECT_EQ(ShownLine(store, 16), "");
}

TEST(LoadLogLines, ReportsAFullStoreOnceAndKeepsWhatItRead) {
  TempDir dir;
  std::string log;
  for (int i = 1; i <= 100; ++i) log += "line " + std::to_string(1000 + i) + "\r\n";
  dir.Write("GTVDUSE.LOG", log);
  // The store's read block and the first line's start (eight bytes), then
  // a byte a line; room for 20.
  toolkit::LineStore store(toolkit::LineStore::kBlockBytes + 8 + 20);
  int reports = 0;
  LogLoad load = LoadLogLines(dir / "GTVDUSE.LOG", store, [&] { ++reports; });
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(load.lines_read, 20u);
  EXPECT_EQ(ShownLine(store, 20), "line 1020");
  // No room for filler lines either.
  AddFillerLines(store);
  EXPECT_EQ(store.Count(), 20u);
}

TEST(LoadLogLines, MissingFileGivesItsErrorNumber) {
  TempDir dir;
  toolkit::LineStore store;
  // The failure comes back in the result.
  EXPECT_EQ(LoadLogLines(dir / "GTVDUSE.LOG", store, {}).error, 2);
}

}  // namespace
