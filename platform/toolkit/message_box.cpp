/*
 * Lays out and draws message boxes on the text screen and, where asked, waits for a key or a
 * button. Text becomes a BoxText of cells with a blink flag each, is wrapped to the screen, and is
 * drawn by DrawBox in a pushed window that a later CloseBox has to pop. The title and vertical
 * placement are file-wide settings that last until set again, so they must be set before the box
 * is shown. MessageBox picks one of the box kinds from a mode string.
 */
#include "platform/toolkit/message_box.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/base/cp437.h"
#include "platform/base/cp437_case.h"
#include "platform/base/error_handler.h"
#include "platform/toolkit/colors.h"
#include "platform/toolkit/internal/box_drawing.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/screen.h"

namespace toolkit {
namespace {

constexpr char kBlinkOn = 4;
constexpr char kBlinkOff = 0;
constexpr std::string_view kPressAnyKey = " Press any key... ";

std::string title = "Information";
bool centred_vertically = true;

// Keeps empty parts: "a;;b" gives three, and empty text gives one empty part, so the result is
// never empty.
std::vector<std::string> SplitAt(std::string_view text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Drops the empty parts that runs of blanks leave, so each word has a first character; AskBox
// relies on that when it reads w[0].
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  for (const std::string& w : SplitAt(text, ' '))
    if (!w.empty()) words.push_back(w);
  return words;
}

// A line wider than the screen allows goes on over further lines, so that
// no part of a message is lost: broken at the last blank or after the last
// "/" that fits (a long path goes on at one of its folders, never inside a
// name), else at the width.
std::vector<BoxText::Line> WrapLines(const std::vector<BoxText::Line>& lines, int width) {
  std::vector<BoxText::Line> out;
  for (BoxText::Line line : lines) {
    while (static_cast<int>(line.size()) > width) {
      // Searches back from the first cell that does not fit. With width 10, "copy /usr/share"
      // breaks at 10, since cell 9 is a "/": "copy /usr/" and then "share". The index is in range
      // because the line is longer than the width.
      size_t at = static_cast<size_t>(width);
      while (at > 0 && line[at].ch != ' ' && line[at - 1].ch != '/') --at;
      // No break was found, so a full width is cut off; a cut at 0 would take nothing from the
      // line and the loop would not end.
      if (at == 0) at = static_cast<size_t>(width);
      // A blank at the break is dropped so that the next line does not begin with it; a "/" stays
      // at the end of its line.
      const bool drop_blank = line[at].ch == ' ';
      out.emplace_back(line.begin(), line.begin() + static_cast<long>(at));
      line.erase(line.begin(), line.begin() + static_cast<long>(at + (drop_blank ? 1 : 0)));
    }
    out.push_back(line);
  }
  return out;
}

// Lays out and draws a box; `extra_width` and `extra_rows` make room for
// buttons below the text.
BoxRect DrawBox(const BoxText& given, const std::string& box_title, int min_inner, int extra_rows,
                uint8_t frame, uint8_t text) {
  // The 4 columns taken off are the frame and one blank on each side, the same 4 that are added to
  // `inner` below.
  const std::vector<BoxText::Line> lines = WrapLines(given.lines(), kScreenCols - 4);
  int inner = std::max(min_inner, static_cast<int>(box_title.size()) + 2);
  for (const BoxText::Line& line : lines) inner = std::max(inner, static_cast<int>(line.size()));
  inner = std::min(inner, kScreenCols - 4);
  int width = inner + 4;
  int height = static_cast<int>(lines.size()) + 2 + extra_rows;
  BoxRect r;
  // Columns count from 1. On 80 columns an `inner` of 20 gives width 24, left 29 and right 52.
  r.left = (kScreenCols - width) / 2 + 1;
  r.right = r.left + width - 1;
  r.top = centred_vertically ? (kScreenRows - height) / 2 + 1 : 5;
  r.bottom = r.top + height - 1;
  PushWindow(r.left, r.top, r.right, r.bottom);
  DrawFrame(r.left, r.top, r.right, r.bottom, frame, text);
  DrawTitle(r.left, r.right, r.top, box_title, frame);
  int row = r.top + 1;
  for (const BoxText::Line& line : lines) {
    int col = r.left + 2;
    for (const BoxText::Char& c : line) {
      // The high bit of the attribute marks a blinking cell.
      if (col <= r.right - 2) PutCell(col++, row, c.ch, c.blink ? (text | 0x80) : text);
    }
    ++row;
  }
  HideCursor();
  return r;
}

BoxRect DrawTextBox(const BoxText& text, int min_inner = 0, int extra_rows = 0) {
  const Colors& c = CurrentColors();
  return DrawBox(text, title, min_inner, extra_rows, c.box_frame, c.box_text);
}

// The error handler's display while the screen is up: a red box with the
// handler's lines, a key, then the terminal given back and one line on
// standard error.
// Its lines are UTF-8 (they name files), shown as they are.
void ShowErrorOnScreen(const errors::ErrorReport& report) {
  BoxText text;
  bool first = true;
  for (const std::string& line : errors::FormatErrorLines(report)) {
    // The separator goes through Markup to start a new line, but the text itself through
    // SystemText, so that a ";" in a file name does not break the line.
    if (!first) text.Markup(";");
    first = false;
    text.SystemText(line);
  }
  DrawBox(text, "Error", 0, 0, Attr(kYellow, kRed), Attr(kWhite, kRed));
  try {
    // Running out of keys counts as a key here, so the screen is still stopped and the summary
    // still written.
    ReadKey();
  } catch (const NoMoreKeys&) {}
  StopScreen();
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
               errors::ErrorSummaryLine(report).c_str());
  std::fflush(stderr);
}

}  // namespace

// Reads ";" as a line break, which also ends blinking, and the bytes 4 and 0 as blink on and off;
// none of them is stored. "A", 4, "B;C" gives a steady A, a blinking B and a steady C on the next
// line. The blink state carries over to later calls.
BoxText& BoxText::Markup(std::string_view markup) {
  for (char c : markup) {
    if (c == ';') {
      lines_.emplace_back();
      blink_ = false;
    } else if (c == kBlinkOn) {
      blink_ = true;
    } else if (c == kBlinkOff) {
      blink_ = false;
    } else {
      lines_.back().push_back({static_cast<uint8_t>(c), blink_});
    }
  }
  return *this;
}

// Stores every byte as a character, ";" and the blink codes included, with the blink state the
// last Markup left.
BoxText& BoxText::Literal(std::string_view cp437_text) {
  for (char c : cp437_text) lines_.back().push_back({static_cast<uint8_t>(c), blink_});
  return *this;
}

BoxText& BoxText::SystemText(std::string_view utf8) { return Literal(cp437::FromUtf8(utf8)); }

void InstallScreenErrorDisplay() { errors::SetErrorDisplay(ShowErrorOnScreen); }

void SetBoxTitle(std::string_view t) { title = t; }
void SetBoxCentredVertically(bool centred) { centred_vertically = centred; }

BoxRect ShowBox(std::string_view text) { return ShowBox(BoxText(text)); }
BoxRect ShowBox(const BoxText& text) {
  BoxRect r = DrawTextBox(text);
  Refresh();
  return r;
}
// Needed once for each ShowBox; the waiting boxes call it themselves.
void CloseBox() { PopWindow(); }

void WaitBox(std::string_view text) { WaitBox(BoxText(text)); }

void WaitBox(const BoxText& text) {
  // The prompt is 18 characters, so the inside is at least 20 wide and the prompt fits within the
  // bottom frame line, over which it is written.
  BoxRect r = DrawTextBox(text, static_cast<int>(kPressAnyKey.size()) + 2);
  int col = r.left + (r.right - r.left + 1 - static_cast<int>(kPressAnyKey.size())) / 2;
  WriteAt(col, r.bottom, kPressAnyKey, CurrentColors().box_frame);
  ReadKey();
  CloseBox();
}

// Returns the capital first letter of the chosen word, or a blank on Escape. The box closes before
// it returns.
char AskBox(std::string_view text, std::string_view buttons) {
  std::vector<std::string> words = Words(buttons);
  if (words.empty()) words.push_back("Ok");
  int row_width = 0;
  for (const std::string& w : words) row_width += static_cast<int>(w.size()) + 2;
  // Each button is its word with a blank on either side, and two columns part neighbours: "Yes No"
  // takes 5 + 4 + 2 = 11. The step of size + 4 in `draw` must agree with this.
  row_width += 2 * (static_cast<int>(words.size()) - 1);
  // The two extra rows are an empty one below the text and the one for the buttons, just above the
  // bottom frame.
  BoxRect r = DrawTextBox(BoxText(text), row_width, 2);
  const Colors& c = CurrentColors();
  int row = r.bottom - 1;
  int start = r.left + (r.right - r.left + 1 - row_width) / 2;
  size_t lit = 0;
  auto draw = [&] {
    int col = start;
    for (size_t i = 0; i < words.size(); ++i) {
      WriteAt(col, row, " " + words[i] + " ", i == lit ? c.box_button_lit : c.box_text);
      col += static_cast<int>(words[i].size()) + 4;
    }
  };
  char chosen = ' ';
  for (;;) {
    draw();
    KeyPress k = ReadKey();
    if (k.key == Key::kEsc) break;
    if (k.key == Key::kEnter) {
      chosen = static_cast<char>(cp437::KeyUpper(static_cast<uint8_t>(words[lit][0])));
      break;
    }
    if (k.key == Key::kRight || k.key == Key::kTab || k.key == Key::kDown) {
      lit = (lit + 1) % words.size();
    } else if (k.key == Key::kLeft || k.key == Key::kShiftTab || k.key == Key::kUp) {
      // The size is added first because `lit` is unsigned: from 0 with three words, (0 + 3 - 1) %
      // 3 gives 2, the last.
      lit = (lit + words.size() - 1) % words.size();
    } else if (k.key == Key::kChar) {
      uint8_t want = cp437::KeyUpper(k.ch);
      // When two words share a first letter, the letter chooses the earlier; the later can still
      // be reached with the arrows and Enter. A letter that fits no word is ignored.
      auto it = std::find_if(words.begin(), words.end(), [&](const std::string& w) {
        return cp437::KeyUpper(static_cast<uint8_t>(w[0])) == want;
      });
      if (it != words.end()) {
        chosen = static_cast<char>(want);
        break;
      }
    }
  }
  CloseBox();
  return chosen;
}

char MessageBox(std::string_view text, std::string_view mode) {
  std::string upper = cp437::KeyUpper(mode);
  constexpr std::string_view kButtons = "BUTTONS=";
  // The prefix is matched in any case, but the words are cut from `mode` itself, so the buttons
  // keep their spelling.
  if (upper.starts_with(kButtons)) return AskBox(text, mode.substr(kButtons.size()));
  if (upper == "KEY") {
    WaitBox(text);
    return ' ';
  }
  // Any other mode leaves the box open and returns at once; the caller closes it with CloseBox.
  ShowBox(text);
  return ' ';
}

void CentredMessage(std::string_view text) {
  constexpr int kRow = 13;
  PushWindow(1, kRow, kScreenCols, kRow);
  // Text wider than the screen is cut, not wrapped, as there is only one row.
  int len = std::min(static_cast<int>(text.size()), kScreenCols);
  WriteAt((kScreenCols - len) / 2 + 1, kRow, text.substr(0, len), CurrentColors().box_text);
  ReadKey();
  PopWindow();
}

}  // namespace toolkit
