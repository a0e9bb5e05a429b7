#pragma once

#include "shared/deposit_file.h"

// The main menu's Append: every deposit waiting in UPW.DAT is added to the
// table, then UPW.DAT is erased. The file is locked for the whole import,
// the same lock the door takes to append, so a deposit made meanwhile is
// either imported now or waits in a new UPW.DAT for the next import; and
// the table's header is on disk before the file is erased.
void ImportDeposits();

// The import itself, without boxes, for the menu command and the scripted
// one: every deposit of the open and locked `upw` appended to the table of
// work area 1, the table flushed, then UPW.DAT erased. 0 with `added` set,
// or the DOS error number of a failed read or erase.
int AppendWaitingDeposits(DepositFile& upw, long& added);
