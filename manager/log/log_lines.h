#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/toolkit/line_store.h"

// Reading the usage log into the viewer's line store.
// Text rows of the viewer's window; page steps move by one row less.
constexpr int kLogRows = 16;
constexpr size_t kLogLineMax = toolkit::LineStore::kMaxLineLength;

// Tabs expanded leftmost first: a tab at position p (from 1) becomes
// 8 - (p mod 8) blanks. The result is cut to 255 characters.
std::string ExpandTabs(std::string_view line);

// The line count the viewer fills up to: (rows - 1) * k + 1 for the smallest
// k >= 1 not below `lines` (16, 31, 46, ...), so every page step lands on a
// page boundary and the last page is full.
uint32_t FilledLineCount(uint32_t lines);

struct LogLoad {
  uint32_t lines_read = 0;  // lines taken from the file
  size_t longest = 0;       // longest line after tab expansion
  int error = 0;            // DOS error number of a failed open or read
};

// Appends the file's lines to the store (each cut to 255 characters and its
// tabs expanded) until the file ends. When the store refuses a line,
// `on_full` runs once and loading stops there.
LogLoad LoadLogLines(const std::string& path, toolkit::LineStore& store,
                     const std::function<void()>& on_full);

// Appends empty lines up to FilledLineCount of the store's count, stopping
// early when the store is full.
void AddFillerLines(toolkit::LineStore& store);
