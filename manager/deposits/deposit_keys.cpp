#include "manager/deposits/deposit_keys.h"

#include <algorithm>
#include <charconv>

#include "platform/base/cp437_case.h"

namespace {

// The key's length is fixed by its index. Upper-casing never changes a
// character count (the sharp s stays one character, whatever the country),
// and a record number beyond five digits is cut rather than lengthening the key.
std::string BuildKey(const TableRecord& record, table_record::FieldId field, long record_number,
                     size_t key_length) {
  const size_t offset = table_record::kFields[field].offset;
  const size_t width = table_record::kFields[field].capacity;
  const size_t length = std::min<size_t>(record[offset], width);
  std::string key = cp437::KeyUpper(
      std::string_view(reinterpret_cast<const char*>(record.data() + offset + 1), length));
  key.resize(width + 5, ' ');
  // The number right-aligned in five places ("%5ld").
  char digits[24];
  std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, record_number);
  const size_t count = static_cast<size_t>(end.ptr - digits);
  if (count <= 5) {
    key.replace(width + 5 - count, count, digits, count);
  } else {
    key.replace(width, 5, digits, count);
  }
  key.resize(key_length, ' ');
  return key;
}

}  // namespace

std::string NameKey(const TableRecord& record, long record_number) {
  using namespace table_record;
  return BuildKey(record, kName, record_number, kNameKeyLength);
}

std::string MaidenKey(const TableRecord& record, long record_number) {
  using namespace table_record;
  return BuildKey(record, kMaiden, record_number, kMaidenKeyLength);
}
