#include "manager/common/table_record.h"

#include "platform/base/little_endian.h"

std::string FieldText(const TableRecord& record, size_t offset, size_t capacity) {
  return le::ShortString(record.data(), offset, capacity);
}

void SetField(TableRecord& record, size_t offset, size_t capacity, std::string_view text) {
  le::PutShortString(record.data(), offset, capacity, text);
}
