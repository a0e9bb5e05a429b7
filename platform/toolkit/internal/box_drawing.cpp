/*
 * Draws a frame and its title into the screen cell by cell, with all four edge coordinates
 * inclusive. DrawFrame writes the whole top edge, so DrawTitle has to come after it or the title
 * is lost.
 */
#include "platform/toolkit/internal/box_drawing.h"

#include "platform/toolkit/screen.h"

namespace toolkit {

void DrawFrame(int left, int top, int right, int bottom, uint8_t frame, uint8_t fill) {
  FillRect(left + 1, top + 1, right - 1, bottom - 1, ' ', fill);
  for (int col = left + 1; col < right; ++col) {
    PutCell(col, top, kBoxHorizontal, frame);
    PutCell(col, bottom, kBoxHorizontal, frame);
  }
  for (int row = top + 1; row < bottom; ++row) {
    PutCell(left, row, kBoxVertical, frame);
    PutCell(right, row, kBoxVertical, frame);
  }
  PutCell(left, top, kBoxTopLeft, frame);
  PutCell(right, top, kBoxTopRight, frame);
  PutCell(left, bottom, kBoxBottomLeft, frame);
  PutCell(right, bottom, kBoxBottomRight, frame);
}

void DrawTitle(int left, int right, int top, std::string_view title, uint8_t attr) {
  if (title.empty()) return;
  int width = static_cast<int>(title.size()) + 2;
  // An odd spare cell goes to the right: left 10, right 30 and "Menu" give (21 - 6) / 2 = 7, so
  // column 17.
  int col = left + (right - left + 1 - width) / 2;
  WriteAt(col, top, " " + std::string(title) + " ", attr);
}

}  // namespace toolkit
