/*
 * Clears the screen and sends the prepared lines of the chosen opening screen in order; the plain
 * one gets its green here.
 */
#include "door/opening_screens.h"

#include "door/opening_screen_texts.h"
#include "platform/doorkit/door_kit.h"

void ShowPlainScreen() {
  doorkit::ClearScreen();
  for (const std::string& line : PlainScreenLines()) doorkit::SendLine(doorkit::kGreen, line);
}

void ShowAnsiScreen() {
  doorkit::ClearScreen();
  for (const std::string& piece : AnsiScreenPieces()) {
    // The colours given here do not show in the drawing, because each piece sets its own before
    // its text.
    doorkit::SendLine(doorkit::kBlack, doorkit::kBlack, false, piece);
  }
}

void ShowRipScreen() {
  doorkit::ClearScreen();
  for (const std::string& line : RipScreenLines()) {
    doorkit::SendLine(doorkit::kBlack, doorkit::kBlack, false, line);
  }
}
