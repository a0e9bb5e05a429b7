#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/toolkit/line_store.h"

// Indexing the usage log in the viewer's line store, and its lines as shown.
// Text rows of the viewer's window; page steps move by one row less.
constexpr int kLogRows = 16;
constexpr size_t kLogLineMax = toolkit::LineStore::kMaxLineLength;

// Tabs expanded leftmost first: a tab at position p (from 1) becomes
// 8 - (p mod 8) blanks. The result is cut to 255 characters.
std::string ExpandTabs(std::string_view line);
// ExpandTabs(line).size(), without making the text.
size_t ExpandedLength(std::string_view line);

// The line count the viewer fills up to: (rows - 1) * k + 1 for the smallest
// k >= 1 not below `lines` (16, 31, 46, ...), so every page step lands on a
// page boundary and the last page is full.
uint32_t FilledLineCount(uint32_t lines);

struct LogLoad {
  uint32_t lines_read = 0;  // lines taken from the file
  size_t longest = 0;       // longest line after tab expansion
  int error = 0;            // DOS error number of a failed open or read
};

// Indexes the file's lines in the store until the file ends. When the
// store's memory limit stops it, `on_full` runs once; the lines indexed so
// far are kept.
LogLoad LoadLogLines(const std::string& path, toolkit::LineStore& store,
                     const std::function<void()>& on_full);

// Line n as the viewer shows it: cut to 255 characters, tabs expanded.
std::string ShownLine(toolkit::LineStore& store, uint32_t n);

// Adds empty lines up to FilledLineCount of the store's count, unless the
// store is full.
void AddFillerLines(toolkit::LineStore& store);
