#pragma once

// The main menu's Append: every deposit waiting in UPW.DAT is added to the
// table, then UPW.DAT is erased. The file is locked for the whole import,
// the same lock the door takes to append, so a deposit made meanwhile is
// either imported now or waits in a new UPW.DAT for the next import; and
// the table's header is on disk before the file is erased.
void ImportDeposits();
