#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/cp437.h"
#include "platform/toolkit/screen.h"

// Text pictures of the headless screen, for comparing whole areas in tests:
// one line per row, each cell's glyph in UTF-8 (0xFF shown as '¤'), and a
// colour map of the same shape with one letter per cell.
namespace screen_picture {

struct Legend {
  char letter;
  uint8_t attr;
};

inline std::string TextPicture(int left, int top, int right, int bottom) {
  std::string out;
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      uint8_t ch = toolkit::CellAt(col, row).ch;
      out += ch == 0xFF ? std::string("¤")
                        : cp437::ToUtf8(std::string(1, static_cast<char>(ch)), true);
    }
    out += '\n';
  }
  return out;
}

inline std::string ColourPicture(int left, int top, int right, int bottom,
                                 const std::vector<Legend>& legend) {
  std::string out;
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      char letter = '?';
      for (const Legend& l : legend)
        if (l.attr == toolkit::CellAt(col, row).attr) letter = l.letter;
      out += letter;
    }
    out += '\n';
  }
  return out;
}

// Rows written out whole.
inline std::string Rows(std::initializer_list<std::string_view> rows) {
  std::string out;
  for (std::string_view r : rows) (out += r) += '\n';
  return out;
}

// A colour map written short: a row's last letter repeats to the width.
inline std::string ColourRows(int width, std::initializer_list<std::string_view> rows) {
  std::string out;
  for (std::string_view r : rows) {
    std::string full(r);
    if (!full.empty() && static_cast<int>(full.size()) < width)
      full.append(width - full.size(), full.back());
    (out += full) += '\n';
  }
  return out;
}

}  // namespace screen_picture
