#include "manager/deposits/deposit_keys.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/base/cp437_case.h"

namespace {

// The key's length is fixed by its index. Upper-casing never changes a
// character count (the sharp s stays one character, whatever the country),
// and a record number beyond five digits is cut rather than lengthening the key.
void WriteKey(const uint8_t* text, size_t length, size_t width, long record_number,
              std::span<char> key) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, record_number);
  const size_t count = static_cast<size_t>(end.ptr - digits);
  uint8_t* out = reinterpret_cast<uint8_t*>(key.data());
  const size_t size = key.size();
  std::memset(out, ' ', size);
  const size_t shown = std::min(std::min(length, width), size);
  std::memcpy(out, text, shown);
  cp437::KeyUpperInPlace(out, shown);
  // The number right-aligned in five places ("%5ld"), or from the field's
  // end when it is longer.
  const size_t number_at = count <= 5 ? width + 5 - count : width;
  if (number_at < size) std::memcpy(out + number_at, digits, std::min(count, size - number_at));
}

std::string VariableKey(const TableRecord& record, table_record::FieldId field, long record_number,
                        size_t key_length) {
  const size_t offset = table_record::kFields[field].offset;
  const size_t width = table_record::kFields[field].capacity;
  const size_t length = std::min<size_t>(record[offset], width);
  std::string key(key_length, ' ');
  WriteKey(record.data() + offset + 1, length, width, record_number, key);
  return key;
}

void StoredKey(const uint8_t* stored, table_record::FieldId field, long record_number,
               std::span<char> key) {
  const table_record::FieldLayout& f = table_record::kFields[field];
  const size_t width = static_cast<size_t>(f.length);
  WriteKey(stored + f.stored_offset, width, width, record_number, key);
}

}  // namespace

std::string NameKey(const TableRecord& record, long record_number) {
  return VariableKey(record, table_record::kName, record_number, kNameKeyLength);
}

std::string MaidenKey(const TableRecord& record, long record_number) {
  return VariableKey(record, table_record::kMaiden, record_number, kMaidenKeyLength);
}

void WriteNameKey(const uint8_t* stored, long record_number, std::span<char> key) {
  StoredKey(stored, table_record::kName, record_number, key);
}

void WriteMaidenKey(const uint8_t* stored, long record_number, std::span<char> key) {
  StoredKey(stored, table_record::kMaiden, record_number, key);
}
