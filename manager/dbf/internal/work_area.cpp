// The work areas: one open table each with its index slots, the record
// variable and the position; selecting, opening and closing them.
#include <array>
#include <cstdio>
#include <cstring>

#include "manager/dbf/dbf.h"
#include "manager/dbf/internal/index_file.h"
#include "manager/dbf/internal/record_variable.h"
#include "manager/dbf/internal/table_file.h"
#include "manager/dbf/internal/work_area.h"
#include "platform/base/ascii.h"
#include "platform/base/cp437.h"
#include "platform/base/error_handler.h"

namespace dbf {

// The areas are built on the first call and live until the program ends; every caller shares the
// same ones, so a reference taken from here stays good.
WorkAreas& AllWorkAreas() {
  static WorkAreas areas;
  return areas;
}

// Areas are numbered from 1 but stored from 0, so area 1 is areas[0]. There is no range check
// here: Select refuses a number outside 1 to kWorkAreas before storing it.
WorkArea& CurrentWorkArea() {
  WorkAreas& all = AllWorkAreas();
  return all.areas[static_cast<size_t>(all.current - 1)];
}

// The result is false in every case, so that an operation can report and leave in one statement.
bool NoTable(const std::string& operation) {
  errors::ReportError(errors::kNoDatabase,
                      "No database open in current work area [" + operation + "]");
  return false;
}

std::string KeyLengthMessage(const IndexFile& index, const std::string& key,
                             const std::string& tail) {
  char expected[8];
  std::snprintf(expected, sizeof expected, "%3d", index.key_length());
  return std::string("Incorrect key length returned by user defined key maker.") + "\r\n" +
         "Expected Length= " + expected + "\r\n" + "Key= " + "[" + cp437::ToUtf8(key, true) + "] " +
         index.path() + tail;
}

// --- Loading and positioning ----------------------------------------------

bool WorkArea::RememberKeys(const std::string& tail) {
  // Stops at the first key of the wrong length; the slots before it already hold their new keys by
  // then.
  for (IndexSlot& slot : slots) {
    if (!slot.file.IsOpen()) continue;
    std::string key = slot.key();
    if (static_cast<int>(key.size()) != slot.file.key_length()) {
      errors::ReportError(errors::kInvalidSize, KeyLengthMessage(slot.file, key, tail));
      return false;
    }
    // Replace compares a new key with this one to decide whether the index changes, and removes
    // the old entry by it, so it must match what the index holds for the current record.
    slot.remembered = key;
  }
  return true;
}

// The variable is filled before the key makers run. `node` is not touched: LoadNode sets it
// afterwards, and PlaceOnCurrent looks it up.
bool WorkArea::Load(long r) {
  if (!table.Get(r)) return false;
  RecordToVariable(table.fields(), table.buffer(), variable);
  eof = bof = false;
  return RememberKeys(" [REPLACE/APPEND]");
}

// The position is one past the last record: with 5 records RecNo() gives 6, and with an empty
// table 1.
void WorkArea::SetEof() {
  table.set_current(table.count() + 1);
  ClearVariable(table.fields(), variable);
  std::memset(table.buffer(), ' ', table.record_length());
  eof = true;
  node = 0;
}

IndexSlot* WorkArea::Controlling() {
  if (order < 1 || order > kIndexSlots) return nullptr;
  IndexSlot& slot = slots[static_cast<size_t>(order - 1)];
  return slot.file.IsOpen() ? &slot : nullptr;
}

// The caller makes sure that a controlling index is open, as the slot is used unchecked. `node`
// moves only once the record has loaded.
bool WorkArea::LoadNode(int32_t n) {
  IndexSlot* slot = Controlling();
  if (!Load(slot->file.node(n).record)) return false;
  node = n;
  return true;
}

// Places the controlling index on the node of the current record.
bool WorkArea::PlaceOnCurrent() {
  // `node` is cleared first, so each early return and the failure below leave it at 0. Having no
  // controlling index or no current record is not an error.
  IndexSlot* slot = Controlling();
  node = 0;
  long r = table.current();
  if (slot == nullptr || eof || r < 1 || r > table.count()) return true;
  const std::string& key = slot->remembered;
  bool key_missing = false;
  // The search takes the record number as well as the key, since several records may share a key.
  int32_t n = slot->file.FindRecord(key, r, key_missing);
  if (n == 0) {
    std::string shown = ascii::TrimRight(key);
    errors::ReportError(errors::kBeyondRange, (key_missing ? "Key: \"" : "Record with key: \"") +
                                                  cp437::ToUtf8(shown, true) + "\" not in index: " +
                                                  slot->file.path() + ". [GO]");
    return false;
  }
  node = n;
  return true;
}

// --- Index upkeep -----------------------------------------------------------

bool WorkArea::InsertKeys(const std::vector<std::string>& keys, long r) {
  // `keys` runs parallel to the slots: keys[0] belongs to slots[0], and the entry of a closed slot
  // is ignored. Append has checked the lengths and marked the open indexes as changing before it
  // calls this.
  for (int s = 0; s < kIndexSlots; ++s) {
    IndexSlot& slot = slots[static_cast<size_t>(s)];
    if (!slot.file.IsOpen()) continue;
    if (!slot.file.Insert(keys[static_cast<size_t>(s)], r)) return false;
    slot.remembered = keys[static_cast<size_t>(s)];
    if (s + 1 == order) node = slot.file.last_inserted();
  }
  return true;
}

// A failure is remembered but does not stop the work: the remaining files are still closed and the
// area is reset before false is returned.
bool WorkArea::Close() {
  bool ok = true;
  // The table's records are on disk before the index headers that vouch
  // for them.
  if (table.IsOpen() && !table.Flush()) ok = false;
  for (IndexSlot& slot : slots) {
    if (slot.file.IsOpen() && !slot.file.Close()) ok = false;
    slot.key = nullptr;
    slot.remembered.clear();
  }
  if (table.IsOpen() && !table.Close()) ok = false;
  alias.clear();
  // The record variable is the caller's memory, so only the pointer is dropped.
  variable = nullptr;
  variable_size = 0;
  order = 0;
  node = 0;
  eof = bof = found = false;
  return ok;
}

// --- Work areas -------------------------------------------------------------

bool Select(int area) {
  if (area < 1 || area > kWorkAreas) {
    errors::ReportError(errors::kInvalidParameter,
                        "Work area out of range [Select(" + std::to_string(area) + ")]");
    return false;
  }
  AllWorkAreas().current = area;
  return true;
}

// The wanted name is trimmed and put in upper case, as USE stores aliases: "cust " finds CUST.
// Should two areas share an alias, the lower number wins. When nothing matches, the current area
// stays.
bool SelectAlias(const std::string& alias) {
  std::string wanted = ascii::Upper(ascii::TrimRight(alias));
  for (int a = 0; a < kWorkAreas; ++a) {
    if (AllWorkAreas().areas[static_cast<size_t>(a)].table.IsOpen() &&
        AllWorkAreas().areas[static_cast<size_t>(a)].alias == wanted) {
      AllWorkAreas().current = a + 1;
      return true;
    }
  }
  errors::ReportError(errors::kNoDatabase, "Alias not found: " + alias + " [SelectAlias]");
  return false;
}

int CurrentArea() { return AllWorkAreas().current; }
std::string Alias() { return CurrentWorkArea().alias; }
bool IsOpen() { return CurrentWorkArea().table.IsOpen(); }

std::vector<FieldDef> TableFields() {
  std::vector<FieldDef> defs;
  const WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return defs;
  for (const Field& f : area.table.fields()) defs.push_back({f.name, f.type, f.length, f.decimals});
  return defs;
}

// 0 stands for a slot number out of range as well as for a slot with no open index.
int IndexKeyLength(int slot) {
  if (slot < 1 || slot > kIndexSlots) return 0;
  const IndexFile& file = CurrentWorkArea().slots[static_cast<size_t>(slot - 1)].file;
  return file.IsOpen() ? file.key_length() : 0;
}

bool USE(const std::string& text, void* record, size_t size, RecordHook encode, RecordHook decode) {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  // The old table goes first, so a USE that fails later does not bring it back, and a USE with a
  // blank name just closes the area and succeeds.
  area.Close();
  // The table is the first word of the file name; the directory part is
  // taken whole, so a program directory with a blank in it still works.
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
  // The search for the blank starts at the last slash: "/my data/cust extra" has it at 8, the next
  // blank is at 13, and the name becomes "/my data/cust".
  size_t slash = trimmed.rfind('/');
  size_t blank = trimmed.find(' ', slash == std::string::npos ? 0 : slash);
  std::string name = trimmed.substr(0, blank);
  if (ascii::TrimRight(name).empty()) return true;
  // The absolute path lets the loop below recognise a table that another area opened under a
  // relative name.
  std::string path = TablePath(name, "DBF");
  for (int a = 0; a < kWorkAreas; ++a) {
    const WorkArea& other = AllWorkAreas().areas[static_cast<size_t>(a)];
    if (other.table.IsOpen() && other.table.path() == path) {
      errors::ReportError(errors::kFileInUse, "File: " + path + " is already in use.");
      return false;
    }
  }
  if (!area.table.Open(path, size, encode, decode)) return false;
  area.variable = static_cast<uint8_t*>(record);
  area.variable_size = size;
  std::string file = path.substr(path.rfind('/') + 1);
  // The alias ends at the first dot of the file name: "/data/cust.dbf" becomes CUST.
  area.alias = ascii::Upper(file.substr(0, file.find('.')));
  if (area.table.count() == 0) {
    area.SetEof();
    return true;
  }
  return area.Load(1);
}

bool CloseDbf() {
  ChangeUnderWay change;
  return CurrentWorkArea().Close();
}

void CloseAll() {
  ChangeUnderWay change;
  for (WorkArea& area : AllWorkAreas().areas) area.Close();
}

void CloseAllAtExit() {
  // The count is tested before CloseAll, whose own ChangeUnderWay would raise it.
  if (ChangeUnderWay::Count() > 0) return;
  CloseAll();
}

bool FlushFile() {
  ChangeUnderWay change;
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) return NoTable("FlushFile");
  // Only the table is flushed, not its indexes. AllOrNone calls this straight after its append and
  // takes the append back if it fails.
  return area.table.Flush();
}

bool Eof() { return CurrentWorkArea().eof; }
bool Bof() { return CurrentWorkArea().bof; }
long RecNo() { return CurrentWorkArea().table.IsOpen() ? CurrentWorkArea().table.current() : 0; }
long RecCount() { return CurrentWorkArea().table.count(); }
long HeaderRecCount() { return CurrentWorkArea().table.header_count(); }
// The flag byte of the record variable, as the caller sees it.
bool Deleted() {
  // Byte 0 of the variable is the one DeleteRec and RecallRec set to 1 or 0 once the table has
  // taken the flag.
  const WorkArea& area = CurrentWorkArea();
  return area.variable != nullptr && area.variable[0] != 0;
}
std::string DbfFileName() { return CurrentWorkArea().table.path(); }

std::string LUpdate() {
  const TableFile& t = CurrentWorkArea().table;
  char stored[16];
  // The remainders keep each part to two digits, so the text has eight: year 95, month 3, day 7
  // gives 19950307.
  std::snprintf(stored, sizeof stored, "%04d%02d%02d", 1900 + t.update_year() % 100,
                t.update_month() % 100, t.update_day() % 100);
  return DateText(stored);
}

void SetDeleted(bool skip_flagged) { AllWorkAreas().skip_deleted = skip_flagged; }

const EscapeCheck& EscapeCheckInUse() { return AllWorkAreas().escape; }

// Both hold for all areas. PACK asks `escape` first and `confirm_abort` only when that returns
// true; if either is empty, a pack is not aborted.
void SetEscapeCheck(EscapeCheck escape, std::function<bool(const std::string&)> confirm_abort) {
  AllWorkAreas().escape = std::move(escape);
  AllWorkAreas().confirm_abort = std::move(confirm_abort);
}

}  // namespace dbf
