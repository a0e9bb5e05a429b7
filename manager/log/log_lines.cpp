/*
 * Prepares the log's lines for the viewer. LoadLogLines indexes the file by expanded length,
 * ShownLine expands a line when it is needed, and AddFillerLines, called after loading, rounds the
 * count up to whole page steps.
 */
#include "manager/log/log_lines.h"

#include <algorithm>

std::string ExpandTabs(std::string_view line) {
  line = line.substr(0, std::min(line.size(), kLogLineMax));
  std::string text;
  text.reserve(line.size() + 64);
  size_t from = 0;
  for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', from)) {
    text.append(line.substr(from, tab - from));
    // For "ab" and a tab, column is 3 and 5 blanks follow, so the next character stands in column
    // 8. A tab in column 8 itself gives 8 blanks.
    const size_t column = text.size() + 1;  // where the tab stands, from 1
    text.append(8 - column % 8, ' ');
    from = tab + 1;
  }
  text.append(line.substr(from));
  if (text.size() > kLogLineMax) text.resize(kLogLineMax);
  return text;
}

// Must follow the same steps as ExpandTabs, both cuts included, or the sideways limit would not
// fit the text shown.
size_t ExpandedLength(std::string_view line) {
  line = line.substr(0, std::min(line.size(), kLogLineMax));
  size_t length = 0, from = 0;
  for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', from)) {
    length += tab - from;
    length += 8 - (length + 1) % 8;  // the tab stands at column length + 1
    from = tab + 1;
  }
  return std::min(length + line.size() - from, kLogLineMax);
}

uint32_t FilledLineCount(uint32_t lines) {
  const uint32_t step = kLogRows - 1;
  if (lines <= step + 1) return step + 1;
  // 17 lines give (16 + 14) / 15 = 2 and so 31; 31 lines also give 31, and 32 give 46.
  uint32_t k = (lines - 1 + step - 1) / step;  // smallest k with step * k + 1 >= lines
  return step * k + 1;
}

LogLoad LoadLogLines(const std::string& path, toolkit::LineStore& store,
                     const std::function<void()>& on_full) {
  LogLoad load;
  load.error = store.Index(path, ExpandedLength, &load.longest);
  load.lines_read = store.Count();
  if (load.error == 0 && store.full() && on_full) on_full();
  return load;
}

std::string ShownLine(toolkit::LineStore& store, uint32_t n) { return ExpandTabs(store.Line(n)); }

void AddFillerLines(toolkit::LineStore& store) {
  // A log cut short by the memory limit ends where it was cut.
  if (!store.full()) store.AddEmptyLines(FilledLineCount(store.Count()) - store.Count());
}
