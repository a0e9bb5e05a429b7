#pragma once
#include <string_view>

#include "platform/toolkit/screen.h"

// Starting the screen. Starting one resets the toolkit's settings: colours,
// box title, menu state, placed fields, and shows loud errors in a box.
namespace toolkit {

// Takes over the terminal (ncursesw). A terminal smaller than 80 x 25 gets a
// plain message on standard error and the program ends with exit code 1.
// The terminal is given back by StopScreen, at exit(), and on a fatal signal.
void StartTerminalScreen();
// A screen with no terminal: keys come from a script (see keys.h), cells are
// read back with CellAt/RowText. Delays do not sleep. With `colours` false
// it stands for a display without colours (the monochrome scheme).
void StartHeadlessScreen(std::string_view key_script = "", bool colours = true);

// Closes the screen when it goes out of scope, for main().
struct ScreenSession {
  ScreenSession() = default;
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;
  ~ScreenSession() { StopScreen(); }
};

}  // namespace toolkit
