/*
 * Moves a highlighted cell over a table and edits it in place, one key at a time. Each pass of Run
 * scrolls until the current cell is in view, redraws the area, reports a changed row and hands the
 * next key to Act, which mostly just changes the row or column and leaves the scrolling to the
 * next pass. The source has one current row, shared by drawing, editing and the callback, so GoRow
 * has to come before a cell is read or written. Row 0 stands for an empty table.
 */
#include "platform/toolkit/browse.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/base/ascii.h"
#include "platform/toolkit/colors.h"
#include "platform/toolkit/input_field.h"
#include "platform/toolkit/internal/backend.h"
#include "platform/toolkit/internal/box_drawing.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/menu.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"

namespace toolkit {
namespace {

// Cuts or pads to exactly `width` characters, so "AB" at width 4 gets two blanks. The width must
// not be negative.
std::string Fit(std::string_view text, int width) {
  std::string s(text.substr(0, std::min<size_t>(text.size(), width)));
  s.resize(width, ' ');
  return s;
}

struct Column {
  int field;  // in the source
  int width;  // shown width: the field's or its name's, whichever is wider
};

class BrowseView {
 public:
  BrowseView(BrowseSource& source, const BrowseOptions& options) : src_(source), opt_(options) {
    // The outer loop runs over the wanted names, so columns keep the order of the options, and a
    // name given twice is shown twice.
    for (const std::string& name : opt_.fields)
      for (int f = 1; f <= src_.FieldCount(); ++f)
        if (ascii::EqualIgnoringCase(src_.FieldName(f), name)) AddColumn(f);
    if (columns_.empty())
      for (int f = 1; f <= src_.FieldCount(); ++f) AddColumn(f);
    // At least one column stays free to scroll: with three columns, a lock of 5 becomes 2.
    lock_ = std::clamp(opt_.lock, 0, static_cast<int>(columns_.size()) - 1);
    first_free_ = lock_;
    first_data_row_ = opt_.top + 2;
    last_data_row_ = opt_.no_status ? opt_.bottom : opt_.bottom - 1;
    row_ = src_.CurrentRow();
    if (row_ < 1 || row_ > src_.RowCount()) row_ = src_.RowCount() ? 1 : 0;
  }

  void Run() {
    if (columns_.empty()) return;
    PushWindow(opt_.left, opt_.top, opt_.right, opt_.bottom);
    // No row has number 0, so a table with rows reports its first row on the first pass.
    uint32_t reported = 0;
    for (;;) {
      KeepInView();
      Draw();
      if (row_ != reported) {
        reported = row_;
        if (row_) src_.GoRow(row_);
        if (opt_.on_row_change) opt_.on_row_change();
      }
      KeyPress k = ReadKey();
      if (k.key == Key::kEsc || k.key == Key::kEnter) break;
      if (!Act(k)) break;
    }
    PopWindow();
    if (row_) src_.GoRow(row_);
  }

 private:
  void AddColumn(int f) {
    int w = std::max(src_.FieldWidth(f), static_cast<int>(src_.FieldName(f).size()));
    columns_.push_back({f, std::min(w, opt_.right - opt_.left - 1)});
  }

  int VisibleRows() const { return last_data_row_ - first_data_row_ + 1; }

  // Columns shown, left to right: the locked ones, then from first_free_ on
  // while they fit.
  std::vector<int> Shown() const {
    std::vector<int> shown;
    int col = opt_.left;
    // Only the column itself must fit, not the separator after it. In an area from 1 to 80, a
    // column of 40 leaves room for one of 39, at 42 to 80.
    auto fits = [&](int i) { return col + columns_[i].width - 1 <= opt_.right; };
    // A locked column that is too wide is passed over and the next one tried; the scrolling
    // columns below stop at the first that does not fit.
    for (int i = 0; i < lock_; ++i)
      if (fits(i)) {
        shown.push_back(i);
        col += columns_[i].width + 1;
      }
    for (int i = first_free_; i < static_cast<int>(columns_.size()) && fits(i); ++i) {
      shown.push_back(i);
      col += columns_[i].width + 1;
    }
    return shown;
  }

  void KeepInView() {
    uint32_t rows = static_cast<uint32_t>(VisibleRows());
    if (row_ && row_ < top_row_) top_row_ = row_;
    // Scrolls just far enough to put the row on the last line: with 18 lines and row 25, the top
    // row becomes 8.
    if (row_ && row_ >= top_row_ + rows) top_row_ = row_ - rows + 1;
    if (top_row_ < 1) top_row_ = 1;
    if (column_ < lock_) return;
    if (column_ < first_free_) first_free_ = column_;
    // Drops columns from the left until the current one appears. The second test ends the loop
    // when the column does not fit even as the first after the locked ones.
    for (;;) {
      std::vector<int> shown = Shown();
      if (std::find(shown.begin(), shown.end(), column_) != shown.end() || first_free_ >= column_)
        break;
      ++first_free_;
    }
  }

  void Draw() {
    const Colors& c = CurrentColors();
    FillRect(opt_.left, opt_.top, opt_.right, opt_.bottom, ' ', c.browse_text);
    std::vector<int> shown = Shown();
    int col = opt_.left;
    uint32_t saved = src_.CurrentRow();
    for (int i : shown) {
      const Column& column = columns_[i];
      WriteAt(col, opt_.top, Fit(src_.FieldName(column.field), column.width), c.browse_header);
      for (int x = col; x < col + column.width; ++x)
        PutCell(x, opt_.top + 1, kBoxHorizontal, c.browse_header);
      col += column.width + 1;
      if (col - 1 <= opt_.right) {
        PutCell(col - 1, opt_.top, kBoxVertical, c.browse_header);
        PutCell(col - 1, opt_.top + 1, 0xC5, c.browse_header);
      }
    }
    for (int r = 0; r < VisibleRows(); ++r) {
      uint32_t row = top_row_ + r;
      if (row > src_.RowCount()) break;
      src_.GoRow(row);
      int x = opt_.left;
      for (int i : shown) {
        const Column& column = columns_[i];
        uint8_t attr = row == row_ && i == column_ ? c.browse_lit : c.browse_text;
        WriteAt(x, first_data_row_ + r, Fit(src_.Cell(column.field), column.width), attr);
        x += column.width + 1;
        if (x - 1 <= opt_.right) PutCell(x - 1, first_data_row_ + r, kBoxVertical, c.browse_text);
      }
    }
    if (saved) src_.GoRow(saved);
    // The loop above moved the source through the visible rows. RowFlagged takes no row number, so
    // the source must be back on the current row before the status line is built.
    if (row_) src_.GoRow(row_);
    if (!opt_.no_status) {
      std::string status =
          " Record " + std::to_string(row_) + "/" + std::to_string(src_.RowCount());
      if (row_ && src_.RowFlagged()) status += "  *Del*";
      status += "   Field: " + src_.FieldName(columns_[column_].field);
      WriteAt(opt_.left, opt_.bottom, Fit(status, opt_.right - opt_.left + 1), c.browse_header);
    }
    HideCursor();
  }

  // Screen column where a shown column starts; the left edge if it is not shown.
  int CellColumn(int index) const {
    int x = opt_.left;
    for (int i : Shown()) {
      if (i == index) return x;
      x += columns_[i].width + 1;
    }
    return opt_.left;
  }

  void EditCell() {
    if (!opt_.allow_edit || !row_) return;
    src_.GoRow(row_);
    const Column& column = columns_[column_];
    int width = src_.FieldWidth(column.field);
    std::string text = src_.Cell(column.field);
    // Both texts are brought to the field's width before they are compared, so added or lost
    // trailing blanks do not count as a change.
    std::string before = Fit(text, width);
    int screen_row = first_data_row_ + static_cast<int>(row_ - top_row_);
    SayGet(CellColumn(column_), screen_row, "", &text, FieldType::kText,
           std::min(width, opt_.right - CellColumn(column_) + 1), src_.FieldPicture(column.field));
    if (ReadGets() && Fit(text, width) != before) src_.SetCell(column.field, text);
  }

  void GoToRow() {
    std::string number;
    BoxRect r = ShowBox("Go to record:        ");
    SayGet(r.left + 16, r.top + 1, "", &number, FieldType::kNumber, 6);
    bool ok = ReadGets();
    CloseBox();
    if (!ok || number.empty()) return;
    long n = std::strtol(number.c_str(), nullptr, 10);
    // A number that no row shows leaves the view where it was.
    if (uint32_t row = src_.RowOfRecord(n)) row_ = row;
  }

  // Returns false when the view should end.
  bool Act(const KeyPress& k) {
    const uint32_t count = src_.RowCount();
    // One row less than a full page, so that a row of the old page stays visible; at least 1, so
    // that the keys still move in a very low view.
    const int page = std::max(VisibleRows() - 1, 1);
    const int last_column = static_cast<int>(columns_.size()) - 1;
    switch (k.key) {
      case Key::kUp:
        if (row_ > 1) --row_;
        break;
      case Key::kDown:
        if (row_ < count) ++row_;
        break;
      case Key::kPgUp:
        // Compared before subtracting because rows are unsigned: row 10 less a page of 17 would
        // wrap around.
        row_ = row_ > static_cast<uint32_t>(page) ? row_ - page : (count ? 1 : 0);
        break;
      case Key::kPgDn: row_ = std::min<uint32_t>(row_ + page, count); break;
      case Key::kHome: row_ = count ? 1 : 0; break;
      case Key::kEnd: row_ = count; break;
      case Key::kLeft:
      case Key::kShiftTab: column_ = std::max(column_ - 1, 0); break;
      case Key::kRight:
      case Key::kTab: column_ = std::min(column_ + 1, last_column); break;
      case Key::kCtrlRight: {
        std::vector<int> shown = Shown();
        // Goes to the first column past the right edge; KeepInView then scrolls it into view.
        column_ = std::min(shown.empty() ? column_ : shown.back() + 1, last_column);
        break;
      }
      case Key::kCtrlLeft: {
        int width = 0;
        int c = column_;
        // Steps back over as many columns as fill the view's width. With no lock, columns 20 wide
        // and an area from 1 to 80, index 9 goes to 6.
        while (c > lock_ && width + columns_[c - 1].width < opt_.right - opt_.left) {
          width += columns_[c - 1].width + 1;
          --c;
        }
        column_ = c == column_ ? std::max(column_ - 1, 0) : c;
        if (column_ >= lock_) first_free_ = std::min(first_free_, column_);
        break;
      }
      case Key::kChar:
        if (opt_.allow_edit) {
          // Put back so that the key which started the edit is also its first input.
          PushBackKey(k);
          EditCell();
        }
        break;
      case Key::kF10: {
        // The cases below go by the letters in brackets, so change both together.
        MenuChoice choice =
            Menu(opt_.left + 2, opt_.top + 1,
                 "[E]dit Field;[T]op Record;[B]ottom Record;[G]o to Record;[Q]uit View");
        switch (choice.letter) {
          case 'E': EditCell(); break;
          case 'T': row_ = count ? 1 : 0; break;
          case 'B': row_ = count; break;
          case 'G': GoToRow(); break;
          case 'Q': return false;
          default: break;
        }
        break;
      }
      default: break;
    }
    return true;
  }

  BrowseSource& src_;
  const BrowseOptions& opt_;
  std::vector<Column> columns_;
  // Also the index of the first column that scrolls; first_free_ never goes below it.
  int lock_ = 0;
  int first_free_ = 0;  // first unlocked column shown
  int column_ = 0;      // current column (index into columns_)
  uint32_t row_ = 0;    // current row
  uint32_t top_row_ = 1;
  int first_data_row_ = 0, last_data_row_ = 0;
};

}  // namespace

BrowseOptions ParseBrowseOptions(std::string_view text, BrowseOptions base) {
  // Keywords are sought in the capitals copy, but names are cut from the original text, so
  // positions must agree in both.
  std::string upper = ascii::Upper(text);
  size_t fields = upper.find("FIELDS");
  if (fields != std::string::npos) {
    size_t open = upper.find('[', fields), close = upper.find(']', fields);
    if (open != std::string::npos && close != std::string::npos && close > open) {
      base.fields.clear();
      std::string list(text.substr(open + 1, close - open - 1));
      size_t start = 0;
      for (;;) {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
        // A name of blanks only is erased whole here and then skipped, so "[a, ,b]" gives two
        // names.
        name.erase(0, name.find_first_not_of(' '));
        name = ascii::TrimRight(name);
        if (!name.empty()) base.fields.push_back(name);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      // Blanks out the list, so that a field called LOCKED is not taken for the word Lock. The
      // length stays the same.
      upper.replace(open, close - open + 1, close - open + 1, ' ');
    }
  }
  size_t lock = upper.find("LOCK");
  if (lock != std::string::npos) base.lock = std::atoi(upper.c_str() + lock + 4);
  if (upper.find("NOSTATUS") != std::string::npos) base.no_status = true;
  return base;
}

void Browse(BrowseSource& source, const BrowseOptions& options) {
  BrowseView view(source, options);
  view.Run();
}

}  // namespace toolkit
