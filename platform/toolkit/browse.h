#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The table view: rows of records, columns of fields, scrolled in both
// directions, edited in place. It knows nothing of tables; the caller hands
// it a BrowseSource.
namespace toolkit {

class BrowseSource {
 public:
  virtual ~BrowseSource() = default;
  virtual uint32_t RowCount() = 0;  // rows 1..RowCount in the view's order
  virtual int FieldCount() = 0;
  virtual std::string FieldName(int field) = 0;  // field 1..FieldCount
  virtual int FieldWidth(int field) = 0;
  virtual uint32_t CurrentRow() = 0;  // 0 when there is none
  virtual void GoRow(uint32_t row) = 0;
  // The text of a field of the current row, and its change (after an edit
  // in place accepted by the user).
  virtual std::string Cell(int field) = 0;
  virtual void SetCell(int field, std::string_view text) = 0;
  // Shown as a '*' in the status line; default: never.
  virtual bool RowFlagged() { return false; }
  // The picture of a field's edit in place ("@!": letters in capitals).
  virtual std::string FieldPicture(int /*field*/) { return ""; }
  // The row that shows a record number (what "Go to Record" asks for), 0
  // when no row does; default: rows are record numbers.
  virtual uint32_t RowOfRecord(long record) {
    return record >= 1 && record <= static_cast<long>(RowCount()) ? static_cast<uint32_t>(record)
                                                                  : 0;
  }
};

struct BrowseOptions {
  // Screen area of the view: a row of field names, a line under it, the
  // rows, and at the bottom the view's status line (unless no_status).
  int left = 1, top = 2, right = 80, bottom = 22;
  // Names of the fields to show, in order; names the source does not have
  // are skipped, and with none left every field is shown in source order.
  std::vector<std::string> fields;
  int lock = 0;            // leading columns that stay when scrolling sideways
  bool no_status = false;  // no status line of the view's own
  bool allow_edit = true;
  // Runs at the start and whenever the current row changes.
  std::function<void()> on_row_change;
};

// Reads an option text as the manager writes it:
// "Fields [a,b,c] Lock 1, NoStatus" (words in any case, commas optional).
BrowseOptions ParseBrowseOptions(std::string_view text, BrowseOptions base = {});

// Runs the view until Escape or Enter (Enter: "select and return").
// Keys: arrows, PgUp/PgDn, Home/End (first/last row), Tab/Shift-Tab and
// Ctrl-Right/Ctrl-Left (one column / a page sideways), a printable key or
// F10's "Edit" edits the current cell in place (Ctrl-W or Enter keep the
// change, Escape drops it), F10 a menu of the view's commands. The source is
// left on the row where the view ended.
void Browse(BrowseSource& source, const BrowseOptions& options);

}  // namespace toolkit
