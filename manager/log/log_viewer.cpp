#include "manager/log/log_viewer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "manager/common/manager_exit.h"
#include "manager/common/message_boxes.h"
#include "manager/log/log_lines.h"
#include "manager/log/log_view_state.h"
#include "platform/base/ascii.h"
#include "platform/base/cp437.h"
#include "platform/base/dos_file.h"
#include "platform/base/settings.h"
#include "platform/toolkit/colors.h"
#include "platform/toolkit/input_field.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/line_store.h"
#include "platform/toolkit/message_box.h"

namespace {

using toolkit::Attr;

// Each LogWindow keeps a reference to these settings, not a copy.
LogViewerSettings viewer_settings;
std::string search_text;  // upper-cased after its first use
// Holds the last number entered, even one outside the log, and is offered at the next prompt.
long goto_number = 0;

constexpr uint8_t kStatusAttr = Attr(toolkit::kLightGray, toolkit::kBlue);
constexpr uint8_t kFoundAttr = Attr(toolkit::kBlack, toolkit::kCyan);
constexpr uint8_t kFindPromptAttr = Attr(toolkit::kYellow, toolkit::kLightGray);
constexpr uint8_t kFindEditAttr = Attr(toolkit::kWhite, toolkit::kLightGray);
constexpr int kGotoClearWidth = 73;
constexpr int kFindClearWidth = 67;
constexpr int kFindFieldWidth = 65;
constexpr int kGotoFieldWidth = 6;

// Room for every line number of the log: six places, more for a log of a
// million lines or more.
int GotoFieldWidth(uint32_t total) {
  // A total of 1234567 has seven digits and widens the field to 7.
  return std::max(kGotoFieldWidth, static_cast<int>(std::to_string(total).size()));
}

// Double-line frame pieces (code page 437).
constexpr uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr uint8_t kHorizontal = 0xCD, kVertical = 0xBA;

struct LogRequest {
  std::string path;
  bool status = true;
};

// The name as the menu hands it over: trimmed, the file's own name
// upper-cased (the directory part keeps its case, which matters here),
// options after the first blank of the file's own name.
LogRequest ReadRequest(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  LogRequest request;
  request.status = ascii::Upper(text).find(" NOSTATUS ") == std::string::npos;
  const size_t slash = text.rfind('/');
  const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t blank = text.find(' ', name_start);
  request.path =
      std::string(text.substr(0, name_start)) +
      ascii::Upper(text.substr(name_start, blank == std::string_view::npos ? std::string_view::npos
                                                                           : blank - name_start));
  return request;
}

bool IsLogFile(const std::string& path) {
  // With an error code given, is_regular_file reports a failed lookup as false instead of
  // throwing. The empty test must come before back(), which needs at least one character.
  std::error_code error;
  return !path.empty() && path.back() != '/' &&
         std::filesystem::is_regular_file(dos::ResolvePath(path), error);
}

void DrawFrame(const LogViewerSettings& s) {
  const uint8_t attr = s.text_attr;
  toolkit::PutCell(s.left, s.top, kTopLeft, attr);
  toolkit::PutCell(s.right, s.top, kTopRight, attr);
  toolkit::PutCell(s.left, s.bottom, kBottomLeft, attr);
  toolkit::PutCell(s.right, s.bottom, kBottomRight, attr);
  toolkit::FillRect(s.left + 1, s.top, s.right - 1, s.top, kHorizontal, attr);
  toolkit::FillRect(s.left + 1, s.bottom, s.right - 1, s.bottom, kHorizontal, attr);
  toolkit::FillRect(s.left, s.top + 1, s.left, s.bottom - 1, kVertical, attr);
  toolkit::FillRect(s.right, s.top + 1, s.right, s.bottom - 1, kVertical, attr);
  toolkit::FillRect(s.left + 1, s.top + 1, s.right - 1, s.bottom - 1, ' ', attr);
  const std::string title = " " + s.title + " ";
  // The title is centred between the corners: 10 characters in a window 76 wide start 33 columns
  // from the left edge. One that would cover a corner is left out.
  const int width = s.right - s.left + 1;
  if (static_cast<int>(title.size()) <= width - 2)
    toolkit::WriteAt(s.left + (width - static_cast<int>(title.size())) / 2, s.top, title, attr);
}

// One viewing: the window, the loaded lines and where the sysop stands.
class LogWindow {
 public:
  LogWindow(const LogViewerSettings& s, bool status)
      : s_(s), status_(status), store_(s.memory_limit) {}

  // The order matters: the status line is shown before the slow indexing, a load error is dealt
  // with before the lines are used, and the screen is put back last.
  void Run(const std::string& path) {
    path_ = path;
    PushScreenState();
    status_text_ = " Reading " + cp437::FromUtf8(path) + "...";
    ShowStatus();
    toolkit::Refresh();  // a big log takes a moment
    LogLoad load = LoadLogLines(path, store_, [] {
      toolkit::CentredMessage(
          "Insufficient memory to read entire file.  Press any key to continue...");
    });
    if (load.error) EndOnFileError(load.error, "Cannot read " + path + " [ViewLog]");
    AddFillerLines(store_);
    // Taken after the filler lines are added, so paging and line numbers may reach them. The
    // status line gives lines_read instead, the lines that came from the file.
    view_.total = store_.Count();
    view_.longest = load.longest;
    status_text_ = "GTVDUSE.LOG   Total Lines= " + std::to_string(load.lines_read) +
                   "  Memory Avail= " + std::to_string(store_.BytesFree()) + "  ESC to exit";
    ShowStatus();
    CommandLoop();
    store_.Clear();
    PopScreenState();
  }

 private:
  int AreaLeft() const { return s_.left + 1; }
  int AreaRight() const { return s_.right - 1; }
  int StatusRow() const { return s_.top + 1; }
  // Text row r (from 1) on the screen.
  int ScreenRow(int r) const { return s_.top + (status_ ? 1 : 0) + r; }

  // Colours and window are saved before the first change to either, and PopScreenState restores
  // them in the reverse order. Each call needs its matching pop.
  void PushScreenState() {
    toolkit::PushColors();
    toolkit::PushWindow(s_.left, s_.top, s_.right, s_.bottom);
    toolkit::SetTextAttr(s_.text_attr);
    DrawFrame(s_);
  }

  void PopScreenState() {
    toolkit::PopWindow();
    toolkit::PopColors();
  }

  void ShowStatus() {
    if (!status_) return;
    // Cut and then padded to a fixed width, so a shorter text wipes out the longer one or the
    // prompt that stood there.
    std::string shown = status_text_.substr(0, kLogWidth);
    shown.resize(kLogWidth, ' ');
    toolkit::WriteAt(AreaLeft(), StatusRow(), shown, kStatusAttr);
  }

  void DrawLine(int r, uint32_t line, uint8_t attr) {
    // VisiblePart returns a full-width text, so the old row is overwritten without being cleared
    // first.
    toolkit::WriteAt(AreaLeft(), ScreenRow(r), VisiblePart(ShownLine(store_, line), view_.offset),
                     attr);
  }

  // Draws the rows from the top and may stop early for a key. The last row stands outside the loop
  // because no key check is wanted after it: the drawing is then complete. An interrupted drawing
  // keeps found, so the match is still highlighted by the next full one.
  void DrawAll() {
    for (int r = 1; r < kLogRows; ++r) {
      const uint32_t line = static_cast<uint32_t>(view_.top + r - 1);
      DrawLine(r, line, line == view_.found ? kFoundAttr : s_.text_attr);
      // A waiting cursor or page key (one held down above all) comes
      // first; the redraw flag makes the next pass draw again.
      if (SpecialKeyWaiting()) {
        view_.redraw = true;
        return;
      }
    }
    DrawLine(kLogRows, static_cast<uint32_t>(view_.top + kLogRows - 1), s_.text_attr);
    view_.redraw = false;
    view_.found = 0;
  }

  // Looks at the key waiting, if any: it is kept for the next NextKey.
  bool SpecialKeyWaiting() {
    // One key at most is held. A plain character is held too, but does not interrupt the drawing.
    if (!waiting_ && toolkit::KeyWaiting()) waiting_ = toolkit::ReadKey();
    return waiting_ && toolkit::IsSpecialKey(*waiting_);
  }

  toolkit::KeyPress NextKey() {
    // The held key goes out before a new one is read, which keeps the keys in the order typed.
    if (!waiting_) return toolkit::ReadKey();
    toolkit::KeyPress key = *waiting_;
    waiting_.reset();
    return key;
  }

  // Moves the text area's rows up (down) one row, blanking the row uncovered.
  void ScrollArea(bool up) {
    const int first = ScreenRow(1), last = ScreenRow(kLogRows);
    const int step = up ? 1 : -1;
    // Each row is copied from its neighbour before that neighbour is overwritten: from the top
    // down when scrolling up, from the bottom up when scrolling down. The reverse order would
    // repeat one row over the whole area.
    for (int row = up ? first : last; row != (up ? last : first); row += step)
      for (int col = AreaLeft(); col <= AreaRight(); ++col) {
        toolkit::Cell c = toolkit::CellAt(col, row + step);
        // The attribute moves with the character, so a highlighted match stays highlighted while
        // it scrolls.
        toolkit::PutCell(col, row, c.ch, c.attr);
      }
    toolkit::FillRect(AreaLeft(), up ? last : first, AreaRight(), up ? last : first, ' ',
                      s_.text_attr);
  }

  // A move of one row scrolls and draws just the uncovered row; larger moves draw everything.
  void UpdateArea() {
    switch (PlanUpdate(view_)) {
      case AreaUpdate::kFull: DrawAll(); break;
      case AreaUpdate::kScrollUp:
        ScrollArea(true);
        DrawLine(kLogRows, static_cast<uint32_t>(view_.top + kLogRows - 1), s_.text_attr);
        break;
      case AreaUpdate::kScrollDown:
        ScrollArea(false);
        DrawLine(1, static_cast<uint32_t>(view_.top), s_.text_attr);
        break;
      case AreaUpdate::kNone: break;
    }
    // Recorded even when DrawAll stopped early; the redraw flag it left set still forces a full
    // drawing.
    view_.previous_top = view_.top;
  }

  void CommandLoop() {
    for (;;) {
      BoundTop(view_);
      UpdateArea();
      if (FileLost()) return;
      const toolkit::KeyPress key = NextKey();
      if (key.key == toolkit::Key::kEsc) return;
      if (MoveByKey(view_, key.key) || key.key != toolkit::Key::kChar) continue;
      switch (ascii::Upper(std::string(1, static_cast<char>(key.ch)))[0]) {
        case 'G':
        case 'L': GoToLine(); break;
        case 'F': Find(true); break;
        case 'A': Find(false); break;
        default: break;
      }
    }
  }

  // The lines are read from the file as they are shown: a read error ends
  // the manager as any other; a file cut short or rewritten meanwhile is
  // told, and the viewing ends.
  bool FileLost() {
    if (store_.error() != 0) EndOnFileError(store_.error(), "Cannot read " + path_ + " [ViewLog]");
    if (!store_.Changed()) return false;
    ErrorBox("Log file changed while viewed!");
    return true;
  }

  // Changes the current colours in place, so the caller must push them before and pop them after.
  void UseFieldColors(uint8_t prompt, uint8_t rest, uint8_t edit) {
    toolkit::Colors& c = toolkit::CurrentColors();
    c.prompt = prompt;
    c.field = rest;
    c.field_edit = edit;
  }

  // The prompt borrows the status row, so without a status line the command does nothing.
  // ShowStatus puts the row back at the end.
  void GoToLine() {
    if (!status_) return;
    toolkit::PushColors();
    toolkit::WriteAt(AreaLeft(), StatusRow(), std::string(kGotoClearWidth, ' '), s_.text_attr);
    UseFieldColors(s_.text_attr, s_.text_attr, s_.text_attr);
    std::string number = std::to_string(goto_number);
    toolkit::SayGet(AreaLeft(), StatusRow(), " Line number: ", &number, toolkit::FieldType::kNumber,
                    GotoFieldWidth(view_.total));
    if (toolkit::ReadGets()) {
      // Text without a number gives 0, which the range test refuses.
      goto_number = std::strtol(number.c_str(), nullptr, 10);
      if (goto_number >= 1 && goto_number <= static_cast<long>(view_.total)) {
        // BoundTop may still pull this back: with 46 lines, asking for 40 shows the page from 31
        // on, the last full one.
        view_.top = static_cast<int32_t>(goto_number);
        view_.redraw = true;
      }
    }
    toolkit::PopColors();
    ShowStatus();
  }

  void Find(bool ask) {
    if (!status_) return;
    toolkit::PushColors();
    toolkit::WriteAt(AreaLeft(), StatusRow(), std::string(kFindClearWidth, ' '), s_.text_attr);
    bool search = true;
    if (ask) {
      UseFieldColors(kFindPromptAttr, kFindPromptAttr, kFindEditAttr);
      std::string text = search_text;
      toolkit::SayGet(AreaLeft(), StatusRow(), " Find: ", &text, toolkit::FieldType::kText,
                      kFindFieldWidth);
      search = toolkit::ReadGets();
      // The field hands its text back blank-padded to its width.
      if (search) search_text = ascii::TrimRight(text);
    } else {
      toolkit::WriteAt(AreaLeft(), StatusRow(), " Find: " + search_text, kFindPromptAttr);
    }
    if (search) {
      search_text = ascii::Upper(search_text);
      const uint32_t at = FindLine(store_, static_cast<uint32_t>(view_.top), search_text);
      if (at != 0) {
        view_.top = static_cast<int32_t>(at);
        view_.found = at;
        view_.redraw = true;
      } else if (!store_.Changed() && store_.error() == 0) {
        ErrorBox(search_text + " Not Found!");
      }
    }
    toolkit::PopColors();
    ShowStatus();
  }

  const LogViewerSettings& s_;
  bool status_;
  std::string path_;  // the log shown, for the error that ends a viewing
  toolkit::LineStore store_;
  LogViewState view_;
  std::string status_text_;
  std::optional<toolkit::KeyPress> waiting_;  // taken by SpecialKeyWaiting, not yet acted on
};

}  // namespace

void SetUpLogViewer() {
  // Puts every setting back to its default before the memory limit is read in.
  viewer_settings = LogViewerSettings{};
  viewer_settings.memory_limit = static_cast<size_t>(settings::ViewerMemoryBytes());
}

void ViewLog(std::string_view file_name) {
  const LogRequest request = ReadRequest(file_name);
  if (!IsLogFile(request.path)) {
    ErrorBox(toolkit::BoxText("\"").SystemText(request.path).Markup("\" Not Found!"));
    return;
  }
  LogWindow window(viewer_settings, request.status);
  window.Run(request.path);
}

const std::string& LogSearchText() { return search_text; }
