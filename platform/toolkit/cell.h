#pragma once
#include <cstdint>

// A cell of the 80 x 25 text screen: a code page 437 character and its PC
// colour attribute. Rows and columns count from 1.
namespace toolkit {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

// The 16 PC text colours in their PC (CGA) numbering.
enum Color : uint8_t {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGray,
  kDarkGray,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite
};

// A PC attribute byte: blink bit 7, background bits 4-6, foreground bits 0-3.
constexpr uint8_t Attr(int fg, int bg, bool blink = false) {
  return static_cast<uint8_t>((blink ? 0x80 : 0) | ((bg & 7) << 4) | (fg & 15));
}
constexpr int Foreground(uint8_t attr) { return attr & 15; }
constexpr int Background(uint8_t attr) { return (attr >> 4) & 7; }
constexpr bool Blinks(uint8_t attr) { return (attr & 0x80) != 0; }

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = Attr(kLightGray, kBlack);
  bool operator==(const Cell&) const = default;
};

}  // namespace toolkit
