#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The manager's record variable for GTV.DBF: the deletion flag, then each
// field as a short string (length byte and slots), the entry date as text
// in the table's date order. 99 bytes, the size the table checks on open.
namespace table_record {

constexpr size_t kSize = 99;
constexpr size_t kDeletedOffset = 0;
constexpr size_t kNameOffset = 1, kNameSize = 35;
constexpr size_t kVoiceOffset = 37, kVoiceSize = 18;
constexpr size_t kMaidenOffset = 56, kMaidenSize = 15;
constexpr size_t kPasswordOffset = 72, kPasswordSize = 15;
constexpr size_t kDateOffset = 88, kDateSize = 10;

}  // namespace table_record

using TableRecord = std::array<uint8_t, table_record::kSize>;

// The text of one field of the record variable (as long as its length byte says).
std::string FieldText(const TableRecord& record, size_t offset, size_t capacity);
// Stores `text`, cut to `capacity`, as the field at `offset`.
void SetField(TableRecord& record, size_t offset, size_t capacity, std::string_view text);
