#pragma once
#include <string>
#include <string_view>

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
