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

// Where DataWin shows each field of the table, in table order; the width
// is the field's length, the picture the field's input rule.
struct FormField {
  table_record::FieldId field;
  int col, row;
};

constexpr FormField kFormFields[] = {
    {table_record::kName, 34, 9},       {table_record::kVoice, 34, 10},
    {table_record::kMaiden, 34, 11},    {table_record::kPassword, 34, 12},
    {table_record::kEntryDate, 35, 13},
};
constexpr size_t kFieldCount = sizeof kFormFields / sizeof kFormFields[0];

toolkit::FieldType InputType(table_record::FieldId field) {
  return table_record::kFields[field].type == 'D' ? toolkit::FieldType::kDate
                                                  : toolkit::FieldType::kText;
}

std::string TodayInTableOrder() {
  return DepositDateInOrder(DateMmDdYy(Now()), dbf::CurrentDateOrder());
}

}  // namespace

void RecordForm(FormMode mode) {
  TableRecord& record = Manager().record;
  StatusLine();
  if (mode == FormMode::kAdd) {
    dbf::ClearRecord();
    SetField(record, table_record::kEntryDate, TodayInTableOrder());
  }
  // Taken after the entry date is filled in, so that date alone does not count as a change: a new
  // form accepted untouched adds no record.
  const TableRecord copy = record;

  toolkit::PopLibMem("DataWin");
  // The input fields hold pointers into this array, so it has to live until ReadGets or ShowGets
  // is done.
  std::string texts[kFieldCount];
  for (size_t i = 0; i < kFieldCount; ++i) {
    const FormField& f = kFormFields[i];
    texts[i] = FieldText(record, f.field);
    toolkit::SayGet(f.col, f.row, "", &texts[i], InputType(f.field),
                    table_record::kFields[f.field].length, FieldPicture(f.field));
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
      const table_record::FieldId field = kFormFields[i].field;
      // A text the rule gives no value for is passed on as typed.
      SetField(record, field, RuledFieldText(field, texts[i]).value_or(texts[i]));
    }
  }
  bool changed = accepted && record != copy;
  if (mode == FormMode::kEdit) {
    if (changed) {
      dbf::Replace();
      // An edited name or maiden name can move the record within its index.
      dbf::REINDEX();
    } else {
      record = copy;
    }
    return;
  }
  // An edit begun past the last record also ends here, since its mode was switched to adding.
  if (changed) {
    dbf::Append();
  } else if (dbf::RecCount() > 0) {
    // Nothing was added, so a move of zero records brings the current deposit back in place of the
    // abandoned entry.
    dbf::SKIP(0);
  } else {
    dbf::ClearRecord();
  }
}
