#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Message boxes: a framed, centred box with a title in its top edge. The
// text is split into lines at ';'. A byte 4 in the text makes what follows
// blink, a byte 0 ends the blinking (write such texts with std::string
// literals, "..."s, so the 0 is kept). Text that must be shown as it is (a
// path, which may hold a ';') goes into a BoxText as a literal piece.
namespace toolkit {

// The lines of a box, built from pieces of markup (';' and the blinking
// codes as above) and literal pieces, shown character for character.
class BoxText {
 public:
  struct Char {
    uint8_t ch;
    bool blink;
  };
  using Line = std::vector<Char>;

  BoxText() = default;
  explicit BoxText(std::string_view markup) { Markup(markup); }
  // Markup in code page 437; a ';' starts a new line, whose blinking starts off.
  BoxText& Markup(std::string_view markup);
  // Code page 437 text on the current line, as it is.
  BoxText& Literal(std::string_view cp437_text);
  // UTF-8 text from the system (a file name), in code page 437 on the
  // current line as it is; characters code page 437 lacks become '?'.
  BoxText& SystemText(std::string_view utf8);

  const std::vector<Line>& lines() const { return lines_; }

 private:
  std::vector<Line> lines_{Line{}};
  bool blink_ = false;
};

// Where the last box stands (its frame cells), for fields laid over it.
struct BoxRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Loud errors of the one error handler shown in an error box; every
// screen start installs it.
void InstallScreenErrorDisplay();

// The title drawn in the top edge; "Information" until set.
void SetBoxTitle(std::string_view title);
// Boxes are centred on the screen; with vertical centring off they stand
// with their top edge on row 5.
void SetBoxCentredVertically(bool centred);

// Stays up: draws the box, shows it on the terminal at once (the program
// works while it stands) and returns; CloseBox removes it (the screen under
// it comes back). The box saves the screen under it on the PushWindow stack,
// so close it before popping windows pushed before it.
BoxRect ShowBox(std::string_view text);
BoxRect ShowBox(const BoxText& text);
void CloseBox();

// Waits: the box shows " Press any key... " in its bottom edge, waits for a
// key and removes itself.
void WaitBox(std::string_view text);
void WaitBox(const BoxText& text);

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
