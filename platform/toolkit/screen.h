#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The 80 x 25 text screen: one cell buffer that every form, box, menu and
// field draws into, shown by a backend (a real terminal through ncursesw, or
// a headless buffer for tests). Rows and columns count from 1. Texts are
// code page 437 bytes.
namespace toolkit {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

// The 16 PC text colours in their PC (CGA) numbering.
enum Color : uint8_t {
  kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGray,
  kDarkGray, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta, kYellow, kWhite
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

// --- Starting and stopping -------------------------------------------------

// Takes over the terminal (ncursesw). A terminal smaller than 80 x 25 gets a
// plain message on standard error and the program ends with exit code 1.
// The terminal is given back by StopScreen, at exit(), and on a fatal signal.
void StartTerminalScreen();
// A screen with no terminal: keys come from a script (see keys.h), cells are
// read back with CellAt/RowText. Delays do not sleep. With `colours` false
// it stands for a display without colours (the monochrome scheme).
void StartHeadlessScreen(std::string_view key_script = "", bool colours = true);
// Starting a screen resets the toolkit's settings: colours, box title,
// menu state, placed fields.
// Gives the terminal back (normal mode, cursor shown). Safe to call twice.
void StopScreen();
bool ScreenIsUp();
bool ScreenIsHeadless();
// False on a terminal without colours: the colour scheme is then monochrome.
bool ColorDisplay();

// Closes the screen when it goes out of scope, for main().
struct ScreenSession {
  ScreenSession() = default;
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;
  ~ScreenSession() { StopScreen(); }
};

// --- Cells ----------------------------------------------------------------

Cell CellAt(int col, int row);
void PutCell(int col, int row, uint8_t ch, uint8_t attr);
// The characters of a row, columns `from` to `to`, as code page 437 bytes.
std::string RowText(int row, int from = 1, int to = kScreenCols);

// The colour plain writes use (TextAttr), held with the other colour
// settings (colors.h).
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);

// Writes text from a column on a row, cut at the right edge of the screen.
void WriteAt(int col, int row, std::string_view text, uint8_t attr);
void WriteAt(int col, int row, std::string_view text);  // in TextAttr
// Blanks a whole row in TextAttr.
void ClearRow(int row);
void ClearRow(int row, uint8_t attr);
void FillRect(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr);
void ClearScreen(uint8_t attr);

// The cursor: shown at a cell, or hidden.
void GotoXY(int col, int row);
void HideCursor();

// Saves the cells of a rectangle; PopWindow puts the last saved one back.
void PushWindow(int left, int top, int right, int bottom);
void PopWindow();
// The whole screen.
inline void PushScreen() { PushWindow(1, 1, kScreenCols, kScreenRows); }

// Shows the buffer on the terminal now (reading a key or waiting does it too).
void Refresh();

// --- Sound and time -------------------------------------------------------

// The beep: two short tones; on a terminal, its bell.
void Beep();
// Waits, showing the screen first. Headless: returns at once.
void Delay(int milliseconds);

// For tests on the headless screen.
int BeepCount();
int DelayTotalMs();

}  // namespace toolkit
