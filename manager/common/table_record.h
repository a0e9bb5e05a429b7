#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "manager/dbf/dbf.h"

// GTV.DBF's fields and the manager's record variable for it: the deletion
// flag, then each field as a short string (length byte and slots), the
// entry date as text in the table's date order. The table's creation, the
// record form, the table view's columns and edits, and the import all read
// this one description.
namespace table_record {

enum FieldId : size_t { kName, kVoice, kMaiden, kPassword, kEntryDate, kFieldCount };

// How a field takes text, whichever way it comes in (typed in the record
// form, edited in the table view, imported from UPW.DAT): as it is; with
// its letters in capitals (the input field's picture "@!"); or as a date,
// which must be a real day of a real month in the table's date order, or
// blank.
enum class InputRule { kAsTyped, kCapitals, kDate };

struct FieldLayout {
  const char* name;  // the dBASE field name
  char type;         // 'C' text, 'D' date
  int length;        // bytes in the stored record, and the width shown
  InputRule rule;
  size_t offset;         // of the field's length byte in the record variable
  size_t capacity;       // characters the record variable holds
  size_t stored_offset;  // in the record as GTV.DBF stores it (deletion flag at 0)
};

// A field as the table is created with it.
struct FieldDefinition {
  const char* name;
  char type;
  int length;
  InputRule rule;
};
constexpr FieldDefinition kFieldDefinitions[kFieldCount] = {
    {"NAME", 'C', 35, InputRule::kAsTyped},    {"VOICE", 'C', 18, InputRule::kAsTyped},
    {"MAIDEN", 'C', 15, InputRule::kCapitals}, {"PASSWRD", 'C', 15, InputRule::kCapitals},
    {"ENTRYDATE", 'D', 8, InputRule::kDate},
};

// Each field follows the one before it in the record variable, after the
// deletion flag.
constexpr std::array<FieldLayout, kFieldCount> LayOut() {
  std::array<FieldLayout, kFieldCount> fields{};
  size_t offset = 1, stored_offset = 1;
  for (size_t i = 0; i < kFieldCount; ++i) {
    const FieldDefinition& field = kFieldDefinitions[i];
    size_t size = dbf::FieldVariableSize(field.type, field.length);
    fields[i] = {field.name, field.type, field.length, field.rule, offset, size - 1, stored_offset};
    offset += size;
    stored_offset += static_cast<size_t>(field.length);
  }
  return fields;
}
constexpr std::array<FieldLayout, kFieldCount> kFields = LayOut();

// The record variable's size, which the table checks on open.
constexpr size_t kSize = 99;
constexpr size_t kDeletedOffset = 0;
static_assert(kFields[kFieldCount - 1].offset + kFields[kFieldCount - 1].capacity + 1 == kSize,
              "GTV.DBF's fields do not fill the record variable");
// A stored record's length: the deletion flag, then the fields back to back.
constexpr size_t kStoredSize =
    kFields[kFieldCount - 1].stored_offset + static_cast<size_t>(kFields[kFieldCount - 1].length);

}  // namespace table_record

using TableRecord = std::array<uint8_t, table_record::kSize>;

// The text of one field of the record variable (as long as its length byte says).
std::string FieldText(const TableRecord& record, table_record::FieldId field);
// Stores `text`, cut to the field's capacity.
void SetField(TableRecord& record, table_record::FieldId field, std::string_view text);

// The picture of an input field for a field: "@!" for capitals, else "".
const char* FieldPicture(table_record::FieldId field);
// `text` as the field's rule takes it: letters in capitals for a capitals
// field; for a date field the text itself when it is a real date or blank,
// std::nullopt when it is not (the caller refuses it or blanks it). Dates
// are read in the table's date order, or in the order given.
std::optional<std::string> RuledFieldText(table_record::FieldId field, std::string_view text);
std::optional<std::string> RuledFieldText(table_record::FieldId field, std::string_view text,
                                          const DateOrder& order);
