/*
 * Keeps the screen as one array of cells and passes it to the attached backend for display.
 * Drawing calls change only the array; Refresh, which Delay calls too, hands it over together with
 * the cursor. Writing, filling and the window functions all go through PutCell and CellAt, which
 * check the bounds, so coordinates off the screen do no harm. Without a backend, drawing still
 * works on the array and Refresh does nothing.
 */
#include "platform/toolkit/screen.h"
#include "platform/base/secret_memory.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/base/error_handler.h"
#include "platform/toolkit/colors.h"
#include "platform/toolkit/internal/backend.h"

namespace toolkit {
namespace {

std::array<Cell, kScreenCols * kScreenRows> cells;
std::unique_ptr<Backend> backend;
int cursor_col = 1, cursor_row = 1;
bool cursor_on = false;
int beeps = 0;
double delay_scale = 1.0;

struct SavedWindow {
  int left, top, right, bottom;
  std::vector<Cell> cells;
};
std::vector<SavedWindow> saved_windows;

bool Inside(int col, int row) {
  return col >= 1 && col <= kScreenCols && row >= 1 && row <= kScreenRows;
}
// Does no bounds check, so callers test Inside first; column 80 of row 25 is index 24 * 80 + 79 =
// 1999, the last cell.
Cell& At(int col, int row) { return cells[(row - 1) * kScreenCols + (col - 1)]; }

}  // namespace

Backend* CurrentBackend() { return backend.get(); }

void AttachBackend(std::unique_ptr<Backend> b) {
  // The old screen is stopped before anything is reset; a headless one keeps its cells when
  // stopped, so they are cleared here.
  StopScreen();
  cells.fill(Cell{});
  saved_windows.clear();
  cursor_on = false;
  beeps = 0;
  backend = std::move(b);
}

void StopScreen() {
  if (!backend) return;
  // Taken out of the global first, so that a StopScreen called again during Stop finds no backend
  // and returns.
  std::unique_ptr<Backend> b = std::move(backend);
  errors::SetErrorDisplay(nullptr);
  b->Stop();
  if (b->Headless()) return;  // tests read it back
  // The screen showed deposits and the boxes saved what lay beneath them.
  for (SavedWindow& w : saved_windows) secret::Wipe(w.cells.data(), w.cells.size() * sizeof(Cell));
  saved_windows.clear();
  secret::Wipe(cells.data(), cells.size() * sizeof(Cell));
}

bool ColorDisplay() { return !backend || backend->HasColors(); }

Cell CellAt(int col, int row) { return Inside(col, row) ? At(col, row) : Cell{}; }

void PutCell(int col, int row, uint8_t ch, uint8_t attr) {
  if (Inside(col, row)) At(col, row) = Cell{ch, attr};
}

std::string RowText(int row, int from, int to) {
  std::string text;
  // Both ends are clamped: columns 79 to 99 give two characters, and a reversed range gives none.
  for (int col = std::max(from, 1); col <= std::min(to, kScreenCols); ++col)
    text += static_cast<char>(CellAt(col, row).ch);
  return text;
}

uint8_t TextAttr() { return CurrentColors().text; }
void SetTextAttr(uint8_t attr) { CurrentColors().text = attr; }

void WriteAt(int col, int row, std::string_view text, uint8_t attr) {
  for (char c : text) PutCell(col++, row, static_cast<uint8_t>(c), attr);
}
void WriteAt(int col, int row, std::string_view text) { WriteAt(col, row, text, TextAttr()); }

void ClearRow(int row) { ClearRow(row, TextAttr()); }
void ClearRow(int row, uint8_t attr) { FillRect(1, row, kScreenCols, row, ' ', attr); }

void FillRect(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr) {
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col) PutCell(col, row, ch, attr);
}

void ClearScreen(uint8_t attr) { FillRect(1, 1, kScreenCols, kScreenRows, ' ', attr); }

void GotoXY(int col, int row) {
  cursor_col = std::clamp(col, 1, kScreenCols);
  cursor_row = std::clamp(row, 1, kScreenRows);
  cursor_on = true;
}
void HideCursor() { cursor_on = false; }

void PushWindow(int left, int top, int right, int bottom) {
  SavedWindow w{left, top, right, bottom, {}};
  // Saved row by row, the order PopWindow reads back; cells off the screen are stored as Cell{} so
  // that its index stays in step.
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col) w.cells.push_back(CellAt(col, row));
  saved_windows.push_back(std::move(w));
}

void PopWindow() {
  if (saved_windows.empty()) return;
  const SavedWindow& w = saved_windows.back();
  size_t i = 0;
  for (int row = w.top; row <= w.bottom; ++row)
    for (int col = w.left; col <= w.right; ++col, ++i)
      PutCell(col, row, w.cells[i].ch, w.cells[i].attr);
  saved_windows.pop_back();
}

void Refresh() {
  if (backend) backend->Show(cells.data(), cursor_col, cursor_row, cursor_on);
}

void Beep() {
  ++beeps;
  if (backend) backend->Beep();
}

void Delay(int milliseconds) {
  Refresh();
  // The scaled time is cut to whole milliseconds: 25 at a scale of 0.1 waits 2.
  if (backend) backend->Delay(static_cast<int>(milliseconds * delay_scale));
}

void SetDelayScale(double scale) { delay_scale = scale; }

int BeepCount() { return beeps; }

}  // namespace toolkit
