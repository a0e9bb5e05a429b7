#pragma once
#include <string>
#include <string_view>

// Message boxes: a framed, centred box with a title in its top edge. The
// text is split into lines at ';'. A byte 4 in the text makes what follows
// blink, a byte 0 ends the blinking (write such texts with std::string
// literals, "..."s, so the 0 is kept).
namespace toolkit {

// Where the last box stands (its frame cells), for fields laid over it.
struct BoxRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Loud errors of the toolkit's error handler shown in an error box; every
// screen start installs it.
void InstallScreenErrorDisplay();

// The title drawn in the top edge; "Information" until set.
void SetBoxTitle(std::string_view title);
const std::string& BoxTitle();
// Boxes are centred on the screen; with vertical centring off they stand
// with their top edge on row 5.
void SetBoxCentredVertically(bool centred);

// Stays up: draws the box and returns; CloseBox removes it (the screen under
// it comes back). The box saves the screen under it on the PushWindow stack,
// so close it before popping windows pushed before it.
BoxRect ShowBox(std::string_view text);
void CloseBox();

// Waits: the box shows " Press any key... " in its bottom edge, waits for a
// key and removes itself.
void WaitBox(std::string_view text);

// Asks: the words of `buttons` ("Yes No", blank-separated) are buttons under
// the text, the first lit. Left/Right/Tab move, Enter or a word's first
// letter chooses. Returns the chosen word's first letter in upper case, or
// ' ' on Escape. The box removes itself.
char AskBox(std::string_view text, std::string_view buttons);

// The same three modes by a mode text as the manager writes them: "" stays,
// "KEY" waits, "BUTTONS=Yes No" (any case, blanks after '=' ignored) asks.
// Returns ' ' for the first two.
char MessageBox(std::string_view text, std::string_view mode);

// A message centred on row 13 of the screen in the box text colour that
// waits for a key, then restores the row.
void CentredMessage(std::string_view text);

}  // namespace toolkit
