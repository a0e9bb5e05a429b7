#include "manager/deposits/import_mapping.h"

#include "manager/dbf/dbf.h"
#include "manager/deposits/capitalize_name.h"
#include "platform/base/ascii.h"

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
