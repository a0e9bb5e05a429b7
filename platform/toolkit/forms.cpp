#include "platform/toolkit/forms.h"

#include <array>
#include <string>

#include "platform/base/ascii.h"
#include "platform/base/error_handler.h"
#include "platform/base/io_error.h"
#include "platform/toolkit/internal/box_drawing.h"
#include "platform/toolkit/screen.h"

// The built-in screen library. Each form is drawn by a short routine of
// fills, frames and texts at fixed cells, so that what a form holds reads
// off its code.
namespace toolkit {
namespace {

constexpr uint8_t kViewLogJoin = 0xFF;  // a blank that keeps "View Log" one word
constexpr uint8_t kLightShade = 0xB0, kMediumShade = 0xB1;

// A single-line frame whose edges are shaded in two colours: `dark` for the
// top edge (up to the column before the top-right corner) and the left edge
// with the bottom-left corner, `light` for the top-right corner, the right
// edge and the rest of the bottom edge.
void ShadedFrame(int left, int top, int right, int bottom, uint8_t dark, uint8_t light) {
  for (int col = left; col < right; ++col) PutCell(col, top, kBoxHorizontal, dark);
  for (int row = top + 1; row < bottom; ++row) {
    PutCell(left, row, kBoxVertical, dark);
    PutCell(right, row, kBoxVertical, light);
  }
  for (int col = left + 1; col <= right; ++col) PutCell(col, bottom, kBoxHorizontal, light);
  // The corners come last because the loops run over two of them: the top edge starts at `left`
  // and the bottom edge ends at `right`. Drawn earlier, those corners would turn into plain line
  // pieces.
  PutCell(left, top, kBoxTopLeft, dark);
  PutCell(right, top, kBoxTopRight, light);
  PutCell(left, bottom, kBoxBottomLeft, dark);
  PutCell(right, bottom, kBoxBottomRight, light);
}

void DrawMain() {
  const uint8_t bar = Attr(kBlack, kLightGray), hot = Attr(kRed, kLightGray);
  FillRect(1, 1, 80, 1, ' ', bar);
  std::string items = " Append   Records   View";
  items += static_cast<char>(kViewLogJoin);
  items += "Log   Utilities   Configure    Quit";
  WriteAt(1, 1, items, bar);
  // Recolours the hot letters by reading each character back, so the wording stands in one place.
  // The columns must follow the string: " Append" fills 1 to 7, three blanks follow, and the R of
  // Records is in 11. Rewording an item means recounting those after it.
  for (int col : {2, 11, 21, 32, 44, 57}) PutCell(col, 1, CellAt(col, 1).ch, hot);

  FillRect(1, 2, 80, 24, kLightShade, Attr(kLightGray, kBlack));

  const uint8_t base = Attr(kBlack, kBlue);
  FillRect(15, 10, 66, 15, ' ', base);
  ShadedFrame(15, 10, 66, 15, Attr(kBlack, kBlue), Attr(kLightBlue, kBlue));
  WriteAt(29, 11, "Grandtusk Password Bank", Attr(kLightCyan, kBlue));
  WriteAt(35, 12, "Version", Attr(kLightGreen, kBlue));
  WriteAt(43, 12, "   ", Attr(kLightGreen, kBlue));
  WriteAt(23, 13, "BBS Access Password Retrival System", Attr(kYellow, kBlue));
  WriteAt(20, 14, " Callers' passwords, for the sysop only  ", Attr(kWhite, kBlue));

  const uint8_t shadow = Attr(kDarkGray, kBlack);
  // The shadow lies two columns right of the box and one row below it: a box of columns 15-66 and
  // rows 10-15 gives columns 67-68 from row 11, and row 16 from column 17 to 68.
  FillRect(67, 11, 68, 15, kMediumShade, shadow);
  FillRect(17, 16, 68, 16, kMediumShade, shadow);

  FillRect(1, 25, 80, 25, ' ', bar);
}

// Each even row of the backdrop: where a "Security" starts, pieces cut off
// at either edge given by starts outside the screen.
struct SecurityRow {
  int row;
  std::array<int, 7> starts;  // 0: unused
};
constexpr std::array<SecurityRow, 12> kSecurityRows{{
    {2, {2, 16, 31, 45, 58, 71, 0}},
    {4, {-5, 10, 24, 39, 53, 66, 78}},
    {6, {3, 18, 32, 46, 60, 74, 0}},
    {8, {-3, 11, 26, 40, 55, 69, 0}},
    {10, {5, 19, 34, 48, 63, 77, 0}},
    {12, {-1, 13, 27, 43, 56, 70, 0}},
    {14, {7, 21, 35, 50, 63, 78, 0}},
    {16, {1, 15, 29, 43, 58, 71, 0}},
    {18, {-5, 9, 23, 37, 51, 66, 79}},
    {20, {3, 17, 31, 45, 59, 75, 0}},
    {22, {-3, 11, 25, 39, 53, 67, 0}},
    {24, {5, 19, 33, 47, 61, 76, 0}},
}};

void DrawGvOpen() {
  const uint8_t attr = Attr(kLightGray, kBlue);
  ClearScreen(attr);
  constexpr std::string_view kWord = "Security";
  for (const SecurityRow& r : kSecurityRows)
    for (int start : r.starts) {
      // Zero marks a free slot, so no word can be given column 0 as its start.
      if (start == 0) continue;
      // A start of -5 spreads the word over columns -5 to 2, so only "ty" shows; a start of 78
      // shows "Sec". This relies on PutCell ignoring columns outside the screen.
      for (int i = 0; i < static_cast<int>(kWord.size()); ++i)
        PutCell(start + i, r.row, static_cast<uint8_t>(kWord[i]), attr);  // cut at the edges
    }
}

void DrawRecBar() {
  const uint8_t bar = Attr(kBlack, kLightGray), hot = Attr(kRed, kLightGray);
  FillRect(1, 2, 80, 2, ' ', bar);
  WriteAt(1, 2, " Search  Find  Edit  Add  Delete  View  Index  Clean  Quit", bar);
  // The columns are counted from the text as in the main bar, with two blanks between items:
  // Search fills 2 to 7, so the F of Find is in 10.
  for (int col : {2, 10, 16, 22, 27, 35, 41, 48, 55}) PutCell(col, 2, CellAt(col, 2).ch, hot);
}

void DrawDataWin() {
  const uint8_t label = Attr(kBlack, kCyan), key = Attr(kLightCyan, kCyan);
  FillRect(7, 8, 72, 16, ' ', label);
  ShadedFrame(7, 8, 72, 16, label, key);
  // The divider follows the frame because its tees replace the side edges in row 14.
  PutCell(7, 14, kBoxLeftTee, label);
  for (int col = 8; col <= 71; ++col) PutCell(col, 14, kBoxHorizontal, key);
  PutCell(72, 14, kBoxRightTee, key);
  // The labels start in different columns so that all five colons line up in column 32: 13
  // characters from 20, 23 from 10 and 19 from 14 each end there.
  WriteAt(20, 9, "User Name   :", label);
  WriteAt(20, 10, "Voice Phone :", label);
  WriteAt(10, 11, "Mother's Maiden Name  :", label);
  WriteAt(10, 12, "Users Access Password :", label);
  WriteAt(14, 13, "Record Entry Date :", label);
  WriteAt(14, 15, "Ctl-W:", key);
  WriteAt(21, 15, "Save/Exit", label);
  WriteAt(33, 15, "Ctl-U:", key);
  WriteAt(40, 15, "Restore Field", label);
  WriteAt(56, 15, "Esc:", key);
  WriteAt(61, 15, "Abort", label);
}

void DrawCmdKeys() {
  const uint8_t base = Attr(kBlack, kBlue), light = Attr(kLightBlue, kBlue);
  FillRect(1, 23, 80, 25, ' ', base);
  // The light pair of edges is the top and left one here.
  for (int col = 1; col < 80; ++col) PutCell(col, 23, kBoxHorizontal, light);
  PutCell(1, 23, kBoxTopLeft, light);
  PutCell(1, 24, kBoxVertical, light);
  PutCell(1, 25, kBoxBottomLeft, light);
  PutCell(80, 23, kBoxTopRight, base);
  PutCell(80, 24, kBoxVertical, base);
  for (int col = 2; col < 80; ++col) PutCell(col, 25, kBoxHorizontal, base);
  PutCell(80, 25, kBoxBottomRight, base);
  // Sits in the top edge, so it has to be written after the loop that draws that edge.
  WriteAt(35, 23, "Command Keys", Attr(kLightCyan, kBlue));

  const uint8_t name = Attr(kYellow, kBlue), meaning = Attr(kWhite, kBlue);
  // In code page 437 the codes 18 to 1B hex are the up, down, right and left arrows.
  WriteAt(3, 24, "\x18\x19 \x1A\x1B", name);
  WriteAt(10, 24, "Home:", name);
  WriteAt(16, 24, "First", meaning);
  WriteAt(23, 24, "End:", name);
  WriteAt(28, 24, "Last", meaning);
  WriteAt(35, 24, "Esc:", name);
  WriteAt(40, 24, "Exit", meaning);
  WriteAt(47, 24, "Enter:", name);
  WriteAt(54, 24, "Select/Return", meaning);
  WriteAt(69, 24, "F10:", name);
  WriteAt(74, 24, "Menu", meaning);
}

void DrawPwdWin() {
  const uint8_t base = Attr(kBlack, kRed), light = Attr(kLightRed, kRed);
  FillRect(22, 6, 53, 11, ' ', base);
  ShadedFrame(22, 6, 53, 11, base, light);
  PutCell(22, 9, kBoxLeftTee, base);
  for (int col = 23; col <= 52; ++col) PutCell(col, 9, kBoxHorizontal, base);
  PutCell(53, 9, kBoxRightTee, light);
  WriteAt(28, 6, "Set Access Password", Attr(kLightCyan, kRed));
  WriteAt(25, 8, "Password:", Attr(kLightGreen, kRed));
  // Fifteen cells for the password, 35 to 49, one blank after the prompt that ends in 33.
  FillRect(35, 8, 49, 8, ' ', Attr(kLightCyan, kRed));
  WriteAt(29, 10, "Esc:", Attr(kYellow, kRed));
  WriteAt(34, 10, "Abort Change", Attr(kWhite, kRed));
}

struct Form {
  std::string_view name;  // upper case
  void (*draw)();
};
constexpr std::array<Form, 6> kLibrary{{
    {"MAIN", DrawMain},
    {"GVOPEN", DrawGvOpen},
    {"RECBAR", DrawRecBar},
    {"DATAWIN", DrawDataWin},
    {"CMDKEYS", DrawCmdKeys},
    {"PWDWIN", DrawPwdWin},
}};

const Form* Find(std::string_view name) {
  for (const Form& f : kLibrary)
    if (ascii::EqualIgnoringCase(f.name, name)) return &f;
  return nullptr;
}

}  // namespace

bool FormExists(std::string_view name) { return Find(name) != nullptr; }

bool PopLibMem(std::string_view name) {
  const Form* form = Find(name);
  if (!form) {
    errors::ReportError(dos::kFileNotFound, "ERROR: Screen " + std::string(name) +
                                                " not found in linked screen library [PopLibMem]");
    return false;
  }
  form->draw();
  return true;
}

}  // namespace toolkit
