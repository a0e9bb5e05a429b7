#include "manager/common/table_record.h"

#include "platform/base/little_endian.h"

std::string FieldText(const TableRecord& record, table_record::FieldId field) {
  const table_record::FieldLayout& f = table_record::kFields[field];
  return le::ShortString(record.data(), f.offset, f.capacity);
}

void SetField(TableRecord& record, table_record::FieldId field, std::string_view text) {
  const table_record::FieldLayout& f = table_record::kFields[field];
  le::PutShortString(record.data(), f.offset, f.capacity, text);
}
