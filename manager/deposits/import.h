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

//
// A failed import (a full disk, say) is not a crash: it takes its records
// back from the table and keeps UPW.DAT, so the next one adds them once.

// What an import did.
struct ImportResult {
  enum class Failure {
    kNone,         // the deposits added, UPW.DAT erased
    kRead,         // UPW.DAT could not be read: nothing added, file kept
    kNotErasable,  // UPW.DAT could not be erased: nothing added, file kept
    kTable,        // (quiet errors only) a table write failed: nothing added
    kEmptied,      // added, but the erasure failed: UPW.DAT emptied instead
    kNotErased,    // added, and UPW.DAT neither erased nor emptied
  };
  Failure failure = Failure::kNone;
  int error = 0;             // the DOS error number of the failure
  int empty_error = 0;       // kNotErased: why UPW.DAT could not be emptied
  long added = 0;            // records added to the table
  size_t dropped_bytes = 0;  // a torn record at the end of UPW.DAT, not imported
  size_t zero_records = 0;   // records of zeros a power cut left, no deposits
};

// The import itself, without boxes, for the menu command and the scripted
// one: every deposit of the open and locked `upw` appended to the table of
// work area 1 and the table flushed (AppendAllOrNone: a failed write takes
// the records back and goes to the error handler), then UPW.DAT erased.
// Whether UPW.DAT may be erased is found out before anything is added; an
// erasure that fails all the same empties the file, so that its deposits
// are not imported a second time.
ImportResult AppendWaitingDeposits(DepositFile& upw);

// Whether an import into the table of work area 1, as it is open now,
// writes each record and its keys straight from the deposit's bytes in
// UPW.DAT: GTV.DBF as this program creates it, with no index open but its
// own two. Into any other table each deposit goes through the record
// variable. Both ways give the same bytes.
bool ImportStoresDepositsDirectly();
