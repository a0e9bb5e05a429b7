#include "manager/records/deposit_browse.h"

#include <optional>
#include <string>
#include <vector>

#include "manager/common/manager_state.h"
#include "manager/common/table_record.h"
#include "manager/dbf/dbf.h"
#include "manager/records/status_line.h"
#include "platform/toolkit/browse.h"
#include "platform/toolkit/colors.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/screen.h"

namespace {

// The table view's columns are the table's fields, in table order, as wide
// as each field's length.
const table_record::FieldLayout& Column(int field) { return table_record::kFields[field - 1]; }
table_record::FieldId ColumnField(int field) {
  return static_cast<table_record::FieldId>(field - 1);
}

// The table in its controlling order, one row per record. The order is
// taken once when the view opens, from the index in memory; an edit in
// place keeps each record on its row until the next view.
class DepositRows : public toolkit::BrowseSource {
 public:
  DepositRows() : records_(dbf::RecordOrder()), row_of_(dbf::RecCount() + 1, 0) {
    for (size_t i = 0; i < records_.size(); ++i)
      if (records_[i] >= 1 && records_[i] < static_cast<long>(row_of_.size()))
        row_of_[records_[i]] = static_cast<uint32_t>(i + 1);
  }

  uint32_t RowCount() override { return static_cast<uint32_t>(records_.size()); }
  int FieldCount() override { return table_record::kFieldCount; }
  std::string FieldName(int field) override { return Column(field).name; }
  int FieldWidth(int field) override { return Column(field).length; }
  uint32_t CurrentRow() override { return RowOfRecord(dbf::RecNo()); }
  void GoRow(uint32_t row) override {
    if (row >= 1 && row <= records_.size()) dbf::GO(records_[row - 1]);
  }
  std::string Cell(int field) override { return FieldText(Manager().record, ColumnField(field)); }
  std::string FieldPicture(int field) override { return ::FieldPicture(ColumnField(field)); }
  uint32_t RowOfRecord(long record) override {
    return record >= 1 && record < static_cast<long>(row_of_.size()) ? row_of_[record] : 0;
  }
  void SetCell(int field, std::string_view text) override {
    const table_record::FieldLayout& c = Column(field);
    TableRecord before = Manager().record;
    // The field's rule, as in the record form: capitals where it forces
    // them, and no impossible date (the table keeps dates as digits).
    std::optional<std::string> value = RuledFieldText(ColumnField(field), text);
    if (!value) {
      toolkit::Beep();
      return;
    }
    if (c.type != 'D') value->resize(c.capacity, ' ');
    SetField(Manager().record, ColumnField(field), *value);
    if (Manager().record != before) dbf::Replace();
  }
  bool RowFlagged() override { return dbf::Deleted(); }

 private:
  std::vector<long> records_;
  std::vector<uint32_t> row_of_;  // by record number; 0 for none
};

}  // namespace

void BrowseDeposits() {
  using namespace toolkit;
  if (dbf::RecCount() == 0) return TellDatabaseEmpty();
  PushScreen();
  PushColors();
  if (dbf::Eof()) dbf::GoBottom();

  BrowseOptions base;
  base.left = 1;
  base.top = 2;
  base.right = kScreenCols;
  base.bottom = 22;
  base.on_row_change = StatusLine;
  BrowseOptions options = ParseBrowseOptions(
      "Fields [uName,uMaiden,uPasswrd,uVoice,uEntryDate] Lock 1, NoStatus", base);
  ClearRow(1, Attr(kBlack, kCyan));
  PopLibMem("CmdKeys");
  DepositRows rows;
  Browse(rows, options);

  PopColors();
  PopWindow();
}
