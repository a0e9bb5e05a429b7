#include "manager/deposit_keys.h"

#include <cstdio>

#include "platform/base/cp437_case.h"

namespace {

// The key's length is fixed by its index. Upper-casing never changes a
// character count (the sharp s stays one character, whatever the country),
// and a record number beyond five digits is cut rather than lengthening the key.
std::string BuildKey(const TableRecord& record, size_t offset, size_t width, long record_number,
                     size_t key_length) {
  std::string key = cp437::KeyUpper(FieldText(record, offset, width));
  key.resize(width, ' ');
  char number[24];
  std::snprintf(number, sizeof number, "%5ld", record_number);
  key += number;
  key.resize(key_length, ' ');
  return key;
}

}  // namespace

std::string NameKey(const TableRecord& record, long record_number) {
  using namespace table_record;
  return BuildKey(record, kNameOffset, kNameSize, record_number, kNameKeyLength);
}

std::string MaidenKey(const TableRecord& record, long record_number) {
  using namespace table_record;
  return BuildKey(record, kMaidenOffset, kMaidenSize, record_number, kMaidenKeyLength);
}
