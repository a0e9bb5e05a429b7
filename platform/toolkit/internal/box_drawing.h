#pragma once
#include <cstdint>
#include <string_view>

// Single-line frames, shared by boxes, menus and forms. Internal to the toolkit.
namespace toolkit {

constexpr uint8_t kBoxTopLeft = 0xDA, kBoxTopRight = 0xBF, kBoxBottomLeft = 0xC0,
                  kBoxBottomRight = 0xD9, kBoxHorizontal = 0xC4, kBoxVertical = 0xB3,
                  kBoxLeftTee = 0xC3, kBoxRightTee = 0xB4;

// A framed rectangle, its inside filled with blanks in `fill`.
void DrawFrame(int left, int top, int right, int bottom, uint8_t frame, uint8_t fill);
// A title centred in the top edge, with a blank either side.
void DrawTitle(int left, int right, int top, std::string_view title, uint8_t attr);

}  // namespace toolkit
