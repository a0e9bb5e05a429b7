#pragma once

#include "shared/deposit_file.h"

// The main menu's Append: every deposit waiting in UPW.DAT is added to the
// table, then UPW.DAT is erased. The file is locked for the whole import,
// the same lock the door takes to append, so a deposit made meanwhile is
// either imported now or waits in a new UPW.DAT for the next import; and
// the table's header is on disk before the file is erased.
//
// What a crash or a power cut at any moment leaves (the crash invariants):
//   1. Every deposit that was in UPW.DAT is in UPW.DAT or in GTV.DBF.
//   2. It is in both only inside one window: from the moment the new
//      records are written to the table until the directory sync that makes
//      the erasure of UPW.DAT durable. The next import then brings those
//      deposits in a second time.
void ImportDeposits();

// The import itself, without boxes, for the menu command and the scripted
// one: every deposit of the open and locked `upw` appended to the table of
// work area 1, the table flushed, then UPW.DAT erased. 0 with `added` set,
// or the DOS error number of a failed read or erase.
int AppendWaitingDeposits(DepositFile& upw, long& added);
