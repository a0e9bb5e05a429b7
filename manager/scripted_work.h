#pragma once

// The sysop's work without the screen, for cron: "gtv --import" and
// "gtv --check". Each takes the locks the menu commands take (the program
// directory's single-manager lock, UPW.DAT's), makes the secret files
// private as a start of the manager does, and asks no access password:
// whoever can run them on the program directory can read its files anyway.
// Results go to standard output, errors to standard error; no password is
// ever written. Each returns the program's exit status.

// Exit statuses of the check besides 0 and the table layer's error numbers.
constexpr int kCheckRepaired = 1;  // something was wrong and was rebuilt
constexpr int kNoTable = 2;        // GTV.DBF not there: the manager was never set up

// UPW.DAT into the table, as the main menu's Append: "N record(s)
// added..."; 0 also when no UPW.DAT is waiting. A UPW.DAT that another
// program keeps locked past the door's lock wait (GTVD_LOCK_TIMEOUT) gives
// 162; any other failure its error number.
int ImportForCron();

// The table and both index files opened and checked against each other
// (every record's key in each index, in order, counts equal); what is wrong
// is rebuilt. 0 when all was well, kCheckRepaired after a rebuild, 222 when
// an index still disagrees after it; a table that cannot be opened gives
// the table's error number and nothing is changed.
int CheckForCron();
