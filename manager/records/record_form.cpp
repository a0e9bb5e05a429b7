#include "manager/records/record_form.h"

#include <string>

#include "manager/common/manager_state.h"
#include "manager/common/table_record.h"
#include "manager/dbf/dbf.h"
#include "manager/deposits/import_mapping.h"
#include "manager/records/status_line.h"
#include "platform/base/clock.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/input_field.h"

namespace {

struct FormField {
  size_t offset, capacity;
  int col, row, width;
  toolkit::FieldType type;
  const char* picture;
};

constexpr FormField kFields[] = {
    {table_record::kNameOffset, table_record::kNameSize, 34, 9, 35, toolkit::FieldType::kText, ""},
    {table_record::kVoiceOffset, table_record::kVoiceSize, 34, 10, 18, toolkit::FieldType::kText,
     ""},
    {table_record::kMaidenOffset, table_record::kMaidenSize, 34, 11, 15, toolkit::FieldType::kText,
     "@!"},
    {table_record::kPasswordOffset, table_record::kPasswordSize, 34, 12, 15,
     toolkit::FieldType::kText, "@!"},
    {table_record::kDateOffset, table_record::kDateSize, 35, 13, 8, toolkit::FieldType::kDate, ""},
};
constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];

std::string TodayInTableOrder() {
  return DepositDateInOrder(DateMmDdYy(Now()), TableDatePattern());
}

}  // namespace

void RecordForm(FormMode mode) {
  TableRecord& record = Manager().record;
  StatusLine();
  if (mode == FormMode::kAdd) {
    dbf::ClearRecord();
    SetField(record, table_record::kDateOffset, table_record::kDateSize, TodayInTableOrder());
  }
  const TableRecord copy = record;

  toolkit::PopLibMem("DataWin");
  std::string texts[kFieldCount];
  for (size_t i = 0; i < kFieldCount; ++i) {
    const FormField& f = kFields[i];
    texts[i] = FieldText(record, f.offset, f.capacity);
    toolkit::SayGet(f.col, f.row, "", &texts[i], f.type, f.width, f.picture);
  }
  // With no current record (past the last one) an edit adds instead.
  if (mode == FormMode::kEdit && dbf::Eof()) mode = FormMode::kAdd;
  if (mode == FormMode::kShow) {
    toolkit::ShowGets();
    return;
  }

  bool accepted = toolkit::ReadGets();
  if (accepted) {
    for (size_t i = 0; i < kFieldCount; ++i) {
      SetField(record, kFields[i].offset, kFields[i].capacity, texts[i]);
    }
  }
  bool changed = accepted && record != copy;
  if (mode == FormMode::kEdit) {
    if (changed) {
      dbf::Replace();
      dbf::REINDEX();
    } else {
      record = copy;
    }
    return;
  }
  if (changed) {
    dbf::Append();
  } else if (dbf::RecCount() > 0) {
    dbf::SKIP(0);
  } else {
    dbf::ClearRecord();
  }
}
