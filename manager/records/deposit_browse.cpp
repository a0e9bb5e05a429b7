#include "manager/records/deposit_browse.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "manager/common/manager_state.h"
#include "manager/common/table_record.h"
#include "manager/dbf/dbf.h"
#include "manager/records/status_line.h"
#include "platform/toolkit/browse.h"
#include "platform/toolkit/colors.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/input_field.h"
#include "platform/toolkit/screen.h"

namespace {

struct Column {
  const char* name;
  size_t offset, capacity;
  int width;
};

constexpr Column kColumns[] = {
    {"NAME", table_record::kNameOffset, table_record::kNameSize, 35},
    {"VOICE", table_record::kVoiceOffset, table_record::kVoiceSize, 18},
    {"MAIDEN", table_record::kMaidenOffset, table_record::kMaidenSize, 15},
    {"PASSWRD", table_record::kPasswordOffset, table_record::kPasswordSize, 15},
    {"ENTRYDATE", table_record::kDateOffset, table_record::kDateSize, 8},
};

// The table in its controlling order, one row per record. The order is
// taken once when the view opens; an edit in place keeps each record on its
// row until the next view.
class DepositRows : public toolkit::BrowseSource {
 public:
  DepositRows() {
    long current = dbf::RecNo();
    for (dbf::GoTop(); !dbf::Eof(); dbf::SKIP(1)) {
      row_of_[dbf::RecNo()] = static_cast<uint32_t>(records_.size() + 1);
      records_.push_back(dbf::RecNo());
    }
    if (current >= 1 && current <= dbf::RecCount()) dbf::GO(current);
  }

  uint32_t RowCount() override { return static_cast<uint32_t>(records_.size()); }
  int FieldCount() override { return 5; }
  std::string FieldName(int field) override { return kColumns[field - 1].name; }
  int FieldWidth(int field) override { return kColumns[field - 1].width; }
  uint32_t CurrentRow() override {
    auto it = row_of_.find(dbf::RecNo());
    return it == row_of_.end() ? 0 : it->second;
  }
  void GoRow(uint32_t row) override {
    if (row >= 1 && row <= records_.size()) dbf::GO(records_[row - 1]);
  }
  std::string Cell(int field) override {
    const Column& c = kColumns[field - 1];
    return FieldText(Manager().record, c.offset, c.capacity);
  }
  void SetCell(int field, std::string_view text) override {
    const Column& c = kColumns[field - 1];
    TableRecord before = Manager().record;
    std::string value(text);
    if (c.offset == table_record::kDateOffset && !toolkit::ValidDateText(value)) {
      toolkit::Beep();  // the table keeps dates as digits: no impossible date is written
      return;
    }
    if (c.offset != table_record::kDateOffset) value.resize(c.capacity, ' ');
    SetField(Manager().record, c.offset, c.capacity, value);
    if (Manager().record != before) dbf::Replace();
  }
  bool RowFlagged() override { return dbf::Deleted(); }

 private:
  std::vector<long> records_;
  std::unordered_map<long, uint32_t> row_of_;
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
