#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/toolkit/cell.h"

// The 80 x 25 text screen: one cell buffer that every form, box, menu and
// field draws into, shown by a backend (a real terminal through ncursesw, or
// a headless buffer for tests). Rows and columns count from 1. Texts are
// code page 437 bytes.
namespace toolkit {

// --- Starting and stopping -------------------------------------------------

// A screen is started by screen_session.h.
// Gives the terminal back (normal mode, cursor shown). Safe to call twice.
void StopScreen();
// False on a terminal without colours: the colour scheme is then monochrome.
bool ColorDisplay();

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
// Multiplies every wait of Delay from now on (tests shorten the pauses).
void SetDelayScale(double scale);

// For tests on the headless screen.
int BeepCount();

}  // namespace toolkit
