#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manager/common/table_record.h"
#include "shared/deposit_record.h"

// How one deposit from UPW.DAT becomes a record of the table: the name
// capitalised, then each field taken by its input rule (table_record.h:
// maiden name and password upper-cased, a date that is no real day blank),
// each cut to its field.

// The deposit date (MM-DD-YY) rewritten in the table's date order, so that
// day and month stay right under a day-first country. A date that is not
// MM-DD-YY digits gives the empty text (a blank date) rather than a field
// no dBASE reader takes.
std::string DepositDateInOrder(std::string_view mm_dd_yy, const DateOrder& order);

// The record variable for one deposit, not flagged deleted.
TableRecord MapDeposit(const DepositFields& deposit, const DateOrder& order);

// The stored dates (YYYYMMDD, or eight blanks) of deposit dates, as
// MapDeposit and the table's store of its date text make them, remembered:
// the deposits of a day share one, and going through the date texts costs
// more than all the rest of a record.
class DepositDates {
 public:
  explicit DepositDates(const DateOrder& order);
  // The eight bytes for a deposit's date text.
  const char* Stored(std::string_view mm_dd_yy);

 private:
  struct Entry {
    uint64_t text = 0;  // the date text's bytes
    size_t length = 0;
    bool used = false;
    char stored[8] = {};
  };
  DateOrder order_;
  std::vector<Entry> entries_;
};

// A deposit record of UPW.DAT straight into the record as GTV.DBF stores
// it (`stored`: table_record::kStoredSize bytes, plain): the same bytes as
// MapDeposit of its plain fields, stored by the table, give.
void StoreDeposit(const DepositRecord& deposit, DepositDates& dates, std::span<uint8_t> stored);
