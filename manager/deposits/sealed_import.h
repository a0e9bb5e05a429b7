#pragma once
#include <cstddef>
#include <string>

#include "shared/deposit_file.h"

// The import while the bank is sealed. The door seals deposits into UPW.SEA
// (vault/sealed_deposit.h); only the unlocked manager can open them. A
// record that is not a deposit sealed to this vault's key (altered, cut,
// sealed to another key, made up) is never shown: it is kept in REFUSED.SEA
// in the sysop's key directory and counted.
//
// The cron import has no password: it moves UPW.SEA's records under the
// file's lock to PENDING.SEA in the key directory, so that they leave the
// shared directory at once, and erases UPW.SEA; the next unlocked import
// takes PENDING.SEA's records in first. Every file is read a piece at a
// time, and a move or an import that fails leaves the files it was writing
// as they were.
//
// What a crash or a power cut at any moment leaves (the crash invariants):
//   1. Every sealed deposit that was in UPW.SEA is in UPW.SEA, PENDING.SEA,
//      REFUSED.SEA or the sealed table (a move or an import writes and syncs
//      its copy before it erases the one it came from).
//   2. It is in two of them only inside the window between those two steps,
//      and then the next run takes it a second time.

struct SealedImportResult {
  int error = 0;  // a DOS error number; the table is as it was (or, after it, see erased)
  std::string problem;
  long added = 0;            // deposits added to the table
  long refused = 0;          // records kept in REFUSED.SEA
  long moved = 0;            // (cron) records moved to PENDING.SEA
  long plain = 0;            // (cron) of them, deposits of a plain UPW.DAT sealed
  size_t zero_records = 0;   // records of zeros a power cut left
  size_t dropped_bytes = 0;  // a torn record at the end of UPW.SEA
};

// Without the password: UPW.SEA's records to PENDING.SEA, UPW.SEA erased.
// No UPW.SEA is no error (nothing moved).
SealedImportResult MoveSealedDeposits(long wait_ms);

// Without the password: the deposits of a plain UPW.DAT beside the sealed
// bank (a door of before the vault, a restored backup) sealed to the
// vault's public key (only as the door trusts it, and only when it is the
// key of GTV.VLT) into PENDING.SEA, UPW.DAT erased, so that no plain copy
// stays where the BBS's group can read it. No UPW.DAT is no error.
SealedImportResult SealPlainDeposits(long wait_ms);

// Unlocked: PENDING.SEA's and UPW.SEA's deposits opened and appended to the
// table of work area 1 in one go, the refused ones kept; then UPW.SEA is
// erased and PENDING.SEA removed. `wait_ms` as for the lock of UPW.DAT.
SealedImportResult AppendSealedDeposits(long wait_ms);

// The main menu's Append while the bank is sealed, its sealed part: the
// wait for UPW.SEA's lock and its box, then "Appending Data...." and the
// sealed deposits added. False when the Append ends here (its error box
// shown); otherwise the box stays up for the plain UPW.DAT that may lie
// beside the bank (see ImportDeposits).
bool AppendSealedDepositsShown(SealedImportResult& result);

// The result box's second line, empty when nothing was refused.
std::string RefusedLine(long refused);
