/*
 * Reads and writes the record variable's fields through the one layout, kFields, and applies each
 * field's input rule to incoming text. A FieldId indexes that layout directly, so kFieldCount is
 * not a valid argument.
 */
#include "manager/common/table_record.h"

#include "platform/base/cp437_case.h"
#include "platform/base/little_endian.h"

std::string FieldText(const TableRecord& record, table_record::FieldId field) {
  // For kVoice the offset is 37: one deletion flag byte, then the 36 bytes of NAME.
  const table_record::FieldLayout& f = table_record::kFields[field];
  return le::ShortString(record.data(), f.offset, f.capacity);
}

void SetField(TableRecord& record, table_record::FieldId field, std::string_view text) {
  const table_record::FieldLayout& f = table_record::kFields[field];
  le::PutShortString(record.data(), f.offset, f.capacity, text);
}

const char* FieldPicture(table_record::FieldId field) {
  return table_record::kFields[field].rule == table_record::InputRule::kCapitals ? "@!" : "";
}

std::optional<std::string> RuledFieldText(table_record::FieldId field, std::string_view text) {
  return RuledFieldText(field, text, dbf::CurrentDateOrder());
}

std::optional<std::string> RuledFieldText(table_record::FieldId field, std::string_view text,
                                          const DateOrder& order) {
  switch (table_record::kFields[field].rule) {
    case table_record::InputRule::kAsTyped: break;
    case table_record::InputRule::kCapitals: return cp437::KeyUpper(text);
    case table_record::InputRule::kDate:
      // The date is only tested; an accepted one goes back as it was given, not reformatted.
      if (!order.Valid(text)) return std::nullopt;
      break;
  }
  return std::string(text);
}
