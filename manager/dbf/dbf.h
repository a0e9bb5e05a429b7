#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/date_order.h"

// The database toolkit's tables and indexes, dBASE style: numbered work
// areas, each holding one open dBASE III table with up to 16 index files.
// Every operation works on the table of the current work area. Failures go
// to the one error handler (platform/base/error_handler.h): loud,
// it ends the program; quiet, the operation returns false (or 0) and the
// code stays in errors::LastError().
//
// The record variable is the caller's memory, given to USE: the deletion
// flag byte (1 flagged, 0 not), then per field in table order: C a short
// string (length byte + field length characters, blank-padded to full
// length on every read), D a short string of 10 (date text in the date
// order, see below), N without decimals a 32-bit little-endian integer,
// N and F with decimals a 6-byte real, L one byte (1 true), M a 32-bit
// block number. Every read (GO, SKIP, FIND, ...) fills it; Append and
// Replace store it.
//
// Records appended since the last flush lie behind the counted records
// until FlushFile or CloseDbf writes the header. A run that ends without
// either loses none of them: the next open counts every whole record that
// follows the counted ones and starts with a deletion flag (" " or "*") and
// writes the corrected header at its next flush. (So an import killed
// before it erased its source finds the records it had appended already in
// the table when it runs again; an import that fails takes its records
// back, see AppendAllOrNone.) A file that ends inside the counted records
// opens with the whole ones it holds; a torn one after them is not counted.
namespace dbf {

constexpr int kIndexSlots = 16;  // index files open at once beside a table

// --- Hooks the caller gives -------------------------------------------

// Runs in place over the record bytes that follow the deletion flag
// (record length - 1 bytes): decode after every read, encode before every
// write (and decode again after it).
using RecordHook = void (*)(uint8_t* bytes, size_t count);

// Returns the key of the record now in the record variable (RecNo() is its
// number). All keys of one index must have the same length, 1 to 100.
using KeyMaker = std::function<std::string()>;

// --- Table files --------------------------------------------------------

struct FieldDef {
  std::string name;  // up to 10 characters, stored upper-cased
  char type;         // C D F L M N
  int length;        // D, L and M get 8, 1 and 10 whatever is given
  int decimals = 0;  // N and F only
};

// What a field of a type takes in the caller's record variable: a short
// string (length byte and `length` slots) for C, a length byte and 10 slots
// for the date text of D, a 4-byte integer or a 6-byte real for N and F, a
// 4-byte block number for M, one byte for L. The table checks the record
// variable it is given against the sum of these on open.
constexpr size_t FieldVariableSize(char type, int length, int decimals = 0) {
  switch (type) {
    case 'C': return static_cast<size_t>(length) + 1;
    case 'D': return 11;
    case 'N':
    case 'F': return decimals == 0 ? 4 : 6;
    case 'M': return 4;
    case 'L': return 1;
    default: return 0;
  }
}

// Writes a new empty table ("DBF" added when the path has none) and closes
// it; with a memo field also the 513-byte .DBT file. Does not touch the
// work areas.
bool CreateDBF(const std::string& path, const std::vector<FieldDef>& fields);

// --- Work areas ---------------------------------------------------------

constexpr int kWorkAreas = 10;
bool Select(int area);                       // 1 .. kWorkAreas
bool SelectAlias(const std::string& alias);  // case ignored
int CurrentArea();
std::string Alias();  // alias of the current area's table, "" when none

// Opens the table named by the first word of `text` in the current work
// area ("DBF" added when missing; "GTV EXCLUSIVE" opens GTV.DBF) and checks
// it; the alias is its base name in capitals. A table already open in the
// area is closed first. `record`/`size`: the record variable and its size,
// checked against the table's fields. The table stands on record 1 (or at
// end of file when empty) and the record variable holds it.
bool USE(const std::string& text, void* record, size_t size, RecordHook encode = nullptr,
         RecordHook decode = nullptr);

// FlushFile, then close the area's indexes (headers written back when they
// changed) and its table.
bool CloseDbf();
void CloseAll();  // every work area
// CloseAll for a program's last step on a way out that is not Quit (a halt
// on an error, a signal, a hang-up), so that the next open finds nothing to
// mend. When that way out cut a change to a table or an index short (the
// error was reported inside it), the files are left as they are, as after a
// crash: the next open counts the records in and rebuilds a changed index.
void CloseAllAtExit();
bool IsOpen();  // a table is open in the current area
// The fields of the current area's table as its file describes them (D, L
// and M with their fixed lengths); empty when no table is open.
std::vector<FieldDef> TableFields();
// The key length of the index open in `slot` (1 .. 16), 0 when none is.
int IndexKeyLength(int slot);

// Writes the header and end-of-file byte when anything changed, and has
// the file committed to disk (fsync). An import flushes before it erases
// what it imported, so the count on disk already holds the new records.
bool FlushFile();

// --- Position and state -------------------------------------------------

// In the controlling index's key order when one is set (SET_ORDER_TO),
// else in record-number order. GO n positions on record n in either case.
bool GO(long n);
bool GoTop();
bool GoBottom();
bool SKIP(long n = 1);  // SKIP(0) re-reads the current record
// The record numbers in the order SKIP walks them from GoTop to the end,
// taken from the controlling index in memory (record-number order without
// one); no record is read unless flagged ones are skipped (SetDeleted).
// The position does not change.
std::vector<long> RecordOrder();

bool Eof();  // past the last record (RecNo() is RecCount() + 1)
bool Bof();  // moved before the first record
long RecNo();
long RecCount();
// The count the header on disk holds. It differs from RecCount until the
// next flush when the open found records behind the counted ones (a run
// that did not flush) or fewer whole records than counted (a file cut
// short: only the whole records are the table).
long HeaderRecCount();
bool Deleted();             // the current record is flagged
std::string DbfFileName();  // the table's full path
std::string LUpdate();      // last-update date text in the date order

// --- Changing records ---------------------------------------------------

// Empties the record variable: deletion flag 0, C fields all blanks (full
// length), dates the blank template of the date order, numbers zero.
void ClearRecord();
// Stores the record variable as a new record at the end, which becomes the
// current record; every open index gets its key.
bool Append();
// Appends `n` records as n calls of Append would, with the same records,
// the same key order in every index and the last one current: for each,
// the record variable is emptied and `fill(i)` (i from 0) sets it. The
// records go to the table in one write; the indexes take all keys at once,
// rewritten in the balanced form of a build when they are many.
bool AppendMany(long n, const std::function<void(long i)>& fill);
// AppendMany and FlushFile as one step that holds whole or is taken back:
// when any of it fails (a full disk), the table file is cut back to its
// old end with its old header, the open indexes are closed as they stand
// (one that was changed is rebuilt at the next open), and then the failure
// is reported. So a failed import leaves the table as it was. `fill` gets
// the emptied record variable to set; it may fail: it then reports its
// failure to the error handler and returns false, and the append stops and
// is taken back.
using RecordFill = std::function<bool(long i, std::span<uint8_t> record)>;
bool AppendAllOrNone(long n, const RecordFill& fill);
// AppendAllOrNone for a caller that makes the stored bytes itself, for many
// records at a time without a record variable in between: `fill` writes
// every byte of `record` as the table keeps it (the deletion flag " " first,
// then each field blank-padded at its place in the record, plain: the
// encode hook runs on it after) and, for each slot of `keys` that is not
// empty (the open indexes, each as long as its key), exactly the key that
// the slot's KeyMaker makes for that record. `record_number` is the new
// record's. Afterwards the table stands on the last record, as after
// AppendAllOrNone.
struct StoredRecord {
  long record_number;
  std::span<uint8_t> record;
  std::array<std::span<char>, kIndexSlots> keys;  // slot 1's at [0]
};
using StoredRecordFill = std::function<bool(long i, const StoredRecord& slots)>;
bool AppendStoredAllOrNone(long n, const StoredRecordFill& fill);
// Stores the record variable over the current record; open indexes whose
// key for it changed are brought up to date.
bool Replace();
bool DeleteRec();  // flag the current record: one byte written
bool RecallRec();  // unflag it
// Removes the flagged records, keeping the others in order, then rebuilds
// the open indexes. Escape (see SetEscapeCheck) asks "Abort Pack? [y/n] ";
// Y leaves the table exactly as it was before the pack.
bool PACK();
bool Zap();  // removes every record, then rebuilds the open indexes

// Record-level access below the navigation (no index upkeep).
bool GetDbfRecord(long r);
bool PutDbfRecord(long r);

// --- Indexes ------------------------------------------------------------

// Builds an index file ("IND" added when missing) from every record of the
// current table with `key`; an existing file is replaced. Leaves it closed.
bool IndexOn(const std::string& file, const KeyMaker& key);
// Opens an existing index file in slot 1 .. 16 (a blank name only closes
// the slot) and checks it against the table.
bool Set_Index_To(const std::string& file, const KeyMaker& key, int slot);
// Builds every open index of the current area anew and reopens it; the
// table stays on its record.
bool REINDEX();
// Checks the open index in `slot` against the table, for a sysop's check
// of the files: the index counts as many records as the table, holds every
// record once under the key its KeyMaker makes for it now, and walks in key
// order. Returns "" when all agrees, else what it found first. Leaves the
// table unpositioned: GoTop (or GO) after it.
std::string CheckIndex(int slot);
// Chooses the controlling index; 0 returns to record-number order.
bool SET_ORDER_TO(int slot);
int CurrentOrder();  // 0 when none controls

// Positions on the first record, in the controlling order, whose key
// begins with `text`; not found: end of file. Sets Found().
bool FIND(const std::string& text);
bool Found();

// Whether FIND, SKIP, GoTop and GoBottom pass over flagged records (off).
void SetDeleted(bool skip_flagged);

// --- Search ---------------------------------------------------------------

// Goes through every record from the first in record-number order and
// calls `on_match` for each record that holds `text` within one of its
// fields, letter case ignored (code page 437 letters too), with that record
// current. The routine sets `stop` to end the search there. `escape` (may
// be empty) is asked between records; true ends the search. When not
// stopped by the match routine, the table returns to the record it stood on.
enum class SearchEnd { kFinished, kStopped, kEscaped };
using MatchRoutine = std::function<void(bool& stop)>;
using EscapeCheck = std::function<bool()>;
SearchEnd Search(const std::string& text, const MatchRoutine& on_match,
                 const EscapeCheck& escape = {});

// Asked between records during PACK (and Search when given no routine of
// its own): true when the user pressed Escape. `confirm_abort` asks
// "Abort Pack? [y/n] " and returns true for Y. Both unset: no abort offered.
void SetEscapeCheck(EscapeCheck escape,
                    std::function<bool(const std::string& prompt)> confirm_abort);

// --- Dates ----------------------------------------------------------------

// The order of the date texts: the program's start-up hands it in
// (month first until then). The century of two-digit years is fixed at
// the first use from the year of the clock then; tests set both.
void SetDateOrder(DateOrder order);
DateOrder CurrentDateOrder();
void SetStartYear(int year);

// Stored YYYYMMDD (8 bytes) -> date text; eight blanks give the template.
std::string DateText(const std::string& stored);
// Date text -> stored YYYYMMDD; empty and blank templates give 8 blanks.
std::string StoredDate(const std::string& text);

}  // namespace dbf
