#pragma once
#include <string>

// GTV.DBF, the deposit table, with pname.ind (by user name) and pmaid.ind
// (by mother's maiden name) beside it, open in work area 1 from start-up to
// the exit.

// Opens GTV.DBF (creating it first when it is missing) and both index files
// (building both anew when either cannot be opened); the user-name order
// controls afterwards.
void OpenDepositTable();
// Writes "Creating <path>..." and creates the empty table.
void CreateDepositTable(const std::string& path);
// The utilities command: both index files built again from the table.
void RebuildIndexes();
// The utilities command: after a Yes, every record is removed.
void ZapDeposits();
