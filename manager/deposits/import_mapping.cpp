/*
 * Turns one waiting deposit into a table record. TableDatePattern gives the date order in force as
 * a pattern, DepositDateInOrder fills that pattern with the deposit's digits, and MapDeposit
 * passes each value through its field's rule before storing it.
 */
#include "manager/deposits/import_mapping.h"

#include "manager/dbf/dbf.h"
#include "manager/deposits/capitalize_name.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsMmDdYy(std::string_view date) {
  // The length is tested first, which keeps the fixed positions read here and below in range.
  if (date.size() != 8 || date[2] != '-' || date[5] != '-') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7}) {
    if (!IsDigit(date[i])) return false;
  }
  return true;
}

}  // namespace

std::string DepositDateInOrder(std::string_view mm_dd_yy, std::string_view order_pattern) {
  if (!IsMmDdYy(mm_dd_yy)) return "";
  std::string out(order_pattern);
  // "12-31-99" under "DD/MM/YY": DD takes the digits at 3, MM those at 0 and YY those at 6, giving
  // "31/12/99". Separators match no pair and stay; the extra ++i steps past a pair just filled.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    std::string_view part = std::string_view(out).substr(i, 2);
    size_t from = part == "MM" ? 0 : part == "DD" ? 3 : part == "YY" ? 6 : std::string_view::npos;
    if (from == std::string_view::npos) continue;
    out[i] = mm_dd_yy[from];
    out[i + 1] = mm_dd_yy[from + 1];
    ++i;
  }
  return out;
}

std::string TableDatePattern() {
  switch (dbf::CurrentDateOrder()) {
    case dbf::DateOrder::kDmySlash: return "DD/MM/YY";
    case dbf::DateOrder::kDmyDash: return "DD-MM-YY";
    case dbf::DateOrder::kDmyDot: return "DD.MM.YY";
    case dbf::DateOrder::kMdy: break;
  }
  return "MM/DD/YY";
}

TableRecord MapDeposit(const DepositFields& deposit, std::string_view date_order_pattern) {
  using namespace table_record;
  TableRecord record{};
  record[kDeletedOffset] = 0;
  // Each field by the rule the record form and the table view apply too: a
  // date that is no real day (13-45-24) is stored blank, as a date that is
  // not MM-DD-YY digits at all.
  const bool day_first = date_order_pattern.starts_with("DD");
  // A text the field's rule refuses comes back without a value and is stored empty, so one bad
  // field does not stop the deposit.
  auto store = [&](FieldId field, std::string_view text) {
    SetField(record, field, RuledFieldText(field, text, day_first).value_or(""));
  };
  store(kName, CapitalizeName(deposit.name));
  store(kVoice, deposit.voice);
  store(kMaiden, deposit.maiden);
  store(kPassword, deposit.password);
  store(kEntryDate, DepositDateInOrder(deposit.date, date_order_pattern));
  return record;
}
