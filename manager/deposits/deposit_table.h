#pragma once
#include <string>
#include <vector>

// GTV.DBF, the deposit table, with pname.ind (by user name) and pmaid.ind
// (by mother's maiden name) beside it, open in work area 1 from start-up to
// the exit.

// Opens GTV.DBF (creating it first when it is missing) and both index files
// (building both anew when either cannot be opened or holds a key that is
// not its record's); the user-name order controls afterwards.
void OpenDepositTable();
// The steps of that open, for the scripted commands: GTV.DBF opened as it
// is in work area 1; both index files opened quietly (false, with the
// toolkit's last error, when either cannot be); both built anew and opened.
void UseDepositTable();
bool OpenDepositIndexes();
// The same open, telling which index failed and how, without the toolkit's
// message (which may quote a key: a name or a maiden name): the file name
// ("PNAME.IND", "PMAID.IND"), the error number and the record the table
// stood on. Empty when both opened.
struct IndexOpenFailure {
  std::string file;
  int code;
  long record;
};
std::vector<IndexOpenFailure> TryOpenDepositIndexes();
// Whether every key of both open indexes is its record's (dbf::CheckIndex).
bool DepositIndexesAgree();
void BuildDepositIndexes();
// Writes "Creating <path>..." and creates the empty table.
void CreateDepositTable(const std::string& path);
// The utilities command: both index files built again from the table.
void RebuildIndexes();
// The utilities command: after a Yes, every record is removed.
void ZapDeposits();
