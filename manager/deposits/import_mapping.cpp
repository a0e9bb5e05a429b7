#include "manager/deposits/import_mapping.h"

#include <algorithm>
#include <cstring>

#include "manager/dbf/dbf.h"
#include "manager/deposits/capitalize_name.h"
#include "platform/base/ascii.h"
#include "platform/base/cp437_case.h"

namespace {

bool IsMmDdYy(std::string_view date) {
  if (date.size() != 8 || date[2] != '-' || date[5] != '-') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7}) {
    if (!ascii::IsDigit(date[i])) return false;
  }
  return true;
}

}  // namespace

std::string DepositDateInOrder(std::string_view mm_dd_yy, const DateOrder& order) {
  if (!IsMmDdYy(mm_dd_yy)) return "";
  // As stored, with a century the text does not show.
  const std::string stored = std::string("00") + std::string(mm_dd_yy.substr(6, 2)) +
                             std::string(mm_dd_yy.substr(0, 2)) +
                             std::string(mm_dd_yy.substr(3, 2));
  return order.Format(stored);
}

TableRecord MapDeposit(const DepositFields& deposit, const DateOrder& order) {
  using namespace table_record;
  TableRecord record{};
  record[kDeletedOffset] = 0;
  // Each field by the rule the record form and the table view apply too: a
  // date that is no real day (13-45-24) is stored blank, as a date that is
  // not MM-DD-YY digits at all.
  auto store = [&](FieldId field, std::string_view text) {
    SetField(record, field, RuledFieldText(field, text, order).value_or(""));
  };
  store(kName, CapitalizeName(deposit.name));
  store(kVoice, deposit.voice);
  store(kMaiden, deposit.maiden);
  store(kPassword, deposit.password);
  store(kEntryDate, DepositDateInOrder(deposit.date, order));
  return record;
}

DepositDates::DepositDates(const DateOrder& order) : order_(order), entries_(4096) {}

const char* DepositDates::Stored(std::string_view mm_dd_yy) {
  const std::string_view text = mm_dd_yy.substr(0, 8);
  uint64_t packed = 0;
  for (char c : text) packed = packed << 8 | static_cast<uint8_t>(c);
  Entry& entry = entries_[((packed + text.size()) * 0x9E3779B97F4A7C15ull) >> 52];
  if (entry.used && entry.text == packed && entry.length == text.size()) return entry.stored;
  // The record form's rule, then the table's store of the date text.
  const std::string stored = dbf::StoredDate(
      RuledFieldText(table_record::kEntryDate, DepositDateInOrder(text, order_), order_)
          .value_or(""));
  for (size_t i = 0; i < sizeof entry.stored; ++i)
    entry.stored[i] = i < stored.size() ? stored[i] : ' ';
  entry.text = packed;
  entry.length = text.size();
  entry.used = true;
  return entry.stored;
}

void StoreDeposit(const DepositRecord& deposit, DepositDates& dates, std::span<uint8_t> stored) {
  using namespace table_record;
  const uint8_t key = DepositScrambleKey();
  const uint8_t* from = deposit.data();
  std::memset(stored.data(), ' ', stored.size());  // not flagged, every field blank
  // A field's text unscrambled into its place, cut to the field.
  auto place = [&](size_t at, size_t capacity, FieldId field) {
    const size_t length =
        std::min<size_t>({from[at], capacity, static_cast<size_t>(kFields[field].length)});
    uint8_t* to = stored.data() + kFields[field].stored_offset;
    for (size_t i = 0; i < length; ++i) to[i] = static_cast<uint8_t>(from[at + 1 + i] - key);
    return std::span<uint8_t>(to, length);
  };
  auto capitals = [](std::span<uint8_t> text) { cp437::KeyUpperInPlace(text.data(), text.size()); };
  using namespace deposit_layout;
  const std::span<uint8_t> name = place(kNameOffset, kNameSize, kName);
  CapitalizeNameInPlace(name.data(), name.size());
  place(kVoiceOffset, kVoiceSize, kVoice);
  capitals(place(kMaidenOffset, kMaidenSize, kMaiden));
  capitals(place(kPasswordOffset, kPasswordSize, kPassword));
  const size_t date_length = std::min<size_t>(from[kDateOffset], kDateSize);
  const char* date = dates.Stored(
      std::string_view(reinterpret_cast<const char*>(from + kDateOffset + 1), date_length));
  std::memcpy(stored.data() + kFields[kEntryDate].stored_offset, date, 8);
}
